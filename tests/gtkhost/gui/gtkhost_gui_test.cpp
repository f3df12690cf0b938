// The shell in one process on a real display (tests/gtkhost/run starts it under Xvfb): calls
// from the pages through WebKit, the announcement and the served headers in both views, the
// one event, and the Desktop port's window work and native dialogs.

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <spdlog/sinks/ostream_sink.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <future>
#include <sstream>
#include <thread>

#include "app/app.hpp"
#include "assets/assets.hpp"
#include "gtkhost/asset_scheme.hpp"
#include "gtkhost/gtk_desktop.hpp"
#include "gtkhost/script_bridge.hpp"
#include "gtkhost/shell_log.hpp"
#include "gtkhost/ui_thread.hpp"
#include "gtkhost/web_engine.hpp"
#include "gtkhost/windows.hpp"
#include "gtkhost/worker_pool.hpp"
#include "../main_loop.hpp"

namespace hb::shell {
namespace {

using testing::runUntil;
using testing::onWorker;
namespace fs = std::filesystem;

// What an async JS function body returns in the view, as JSON (objects compare by content).
using JsValue = nlohmann::json;

// Runs the body as an async JavaScript function and spins the main loop until WebKit's callback
// fires. A script error or rejection comes back as {"scriptError": message}, and an empty result
// is read as null.
JsValue evaluate(WebKitWebView* view, const std::string& body) {
  struct Outcome {
    bool done = false;
    std::string json;
  } outcome;
  webkit_web_view_call_async_javascript_function(
      view, body.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        auto* out = static_cast<Outcome*>(data);
        GError* error = nullptr;
        JSCValue* value = webkit_web_view_call_async_javascript_function_finish(
            WEBKIT_WEB_VIEW(source), result, &error);
        if (value) {
          // jsc_value_to_json may return nothing (e.g. for undefined), which is recorded as
          // "null".
          char* json = jsc_value_to_json(value, 0);
          out->json = json ? json : "null";
          g_free(json);
          g_object_unref(value);
        } else {
          out->json = JsValue{{"scriptError", error ? error->message : "?"}}.dump();
          g_clear_error(&error);
        }
        out->done = true;
      },
      &outcome);
  EXPECT_TRUE(runUntil([&] { return outcome.done; }));
  return JsValue::parse(outcome.json.empty() ? "null" : outcome.json);
}

// A call from the page: the resolved value, or {"rejected": <Error class>, "message": ...}.
JsValue callFromPage(WebKitWebView* view, const std::string& message) {
  // postMessage on a handler that replies returns a promise. The wrapper turns its outcome into
  // {resolved} or {rejected, message}, so both paths compare as plain JSON.
  return evaluate(view,
                  "try { return { resolved: await window.webkit.messageHandlers.rpc"
                  ".postMessage(" +
                      message +
                      ") }; } catch (e) {"
                      " return { rejected: e.constructor.name, message: e.message }; }");
}

// Returns the last visible file chooser among the toplevels. Only the list is freed; the windows
// stay owned by GTK.
GtkFileChooserDialog* openFileChooser() {
  GtkFileChooserDialog* found = nullptr;
  GList* windows = gtk_window_list_toplevels();
  for (GList* w = windows; w; w = w->next)
    if (GTK_IS_FILE_CHOOSER_DIALOG(w->data) && gtk_widget_get_visible(GTK_WIDGET(w->data)))
      found = GTK_FILE_CHOOSER_DIALOG(w->data);
  g_list_free(windows);
  return found;
}

// One app, engine, bridge and pair of windows is shared by the whole suite, so page loads happen
// once; tests must leave that shared state as they found it.
class Shell : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The folder name includes the process id, so concurrent runs do not share a database.
    dir_ =
        new fs::path(fs::temp_directory_path() / ("hourbeacon-gui-" + std::to_string(::getpid())));
    fs::create_directories(*dir_);
    // The log goes to a string, so tests can search what the bridge logged.
    logText_ = new std::ostringstream;
    log_ = new Log(std::make_shared<spdlog::sinks::ostream_sink_mt>(*logText_));
    auto app = NewApp((*dir_ / "tockly.sqlite").string());
    ASSERT_TRUE(app) << app.error().message;
    app_ = app->release();
    ui_ = new UiThread;
    pool_ = new WorkerPool(4);
    engine_ = new WebEngine;
    // The bridge is attached to the engine's content manager before either view is created.
    bridge_ = new ScriptBridge(*app_, *pool_, *ui_, *log_);
    bridge_->attach(engine_->contentManager());
    main_ =
        new WebWindow({.name = "main", .title = "main", .width = 800, .height = 600, .page = "/"},
                      engine_->createView(), *log_);
    // The timer window starts hidden and its page is loaded explicitly.
    timer_ = new WebWindow({.name = "timer",
                            .title = "timer",
                            .width = 320,
                            .height = 140,
                            .page = "/?window=timer",
                            .alwaysOnTop = true,
                            .frameless = true,
                            .resizable = false,
                            .shown = false},
                           engine_->createView(), *log_);
    timer_->loadPage();
    // The desktop's quit hook closes the shared UI hand-off.
    desktop_ = new GtkDesktop(*ui_, *log_, *main_, *timer_, [] { ui_->close(); });
    app_->attachDesktop(desktop_);
    // Waits until neither view is loading. The timer view must also have a URI, since before its
    // load begins it also reads as not loading.
    ASSERT_TRUE(runUntil([] {
      return !webkit_web_view_is_loading(main_->view()) &&
             !webkit_web_view_is_loading(timer_->view()) && webkit_web_view_get_uri(timer_->view());
    }));
  }

  // The pool stops first so no worker still calls into the desktop, and the UI queue is drained
  // before the desktop is detached. Objects are deleted in the reverse order of their
  // dependencies.
  static void TearDownTestSuite() {
    pool_->stop();
    ui_->drain();
    app_->attachDesktop(nullptr);
    (void)app_->ServiceShutdown();
    delete desktop_;
    delete timer_;
    delete main_;
    delete bridge_;
    delete engine_;
    delete pool_;
    delete ui_;
    delete app_;
    delete log_;
    delete logText_;
    std::error_code ec;
    fs::remove_all(*dir_, ec);
    delete dir_;
  }

  static inline fs::path* dir_;
  static inline std::ostringstream* logText_;
  static inline Log* log_;
  static inline App* app_;
  static inline UiThread* ui_;
  static inline WorkerPool* pool_;
  static inline WebEngine* engine_;
  static inline ScriptBridge* bridge_;
  static inline WebWindow* main_;
  static inline WebWindow* timer_;
  static inline GtkDesktop* desktop_;
};

TEST_F(Shell, BothViewsAnnounceTheDesktopHost) {
  for (WebWindow* w : {main_, timer_})
    EXPECT_EQ(evaluate(w->view(), "return window.__HOURBEACON__;"),
              (JsValue{{"host", "desktop"}, {"platform", "linux"}}))
        << w->name();
}

TEST_F(Shell, CallsFromEitherPageAreAnswered) {
  for (WebWindow* w : {main_, timer_}) {
    // A fresh database has these default settings and no projects, archived or not.
    JsValue settings = callFromPage(w->view(), R"({method: "GetSettings", args: []})");
    EXPECT_EQ(settings["resolved"]["currency"], "USD") << w->name() << settings.dump();
    EXPECT_EQ(settings["resolved"]["globalRateCents"], 7500) << w->name();
    // Omitting "args" is accepted and treated as no arguments.
    EXPECT_EQ(callFromPage(w->view(), R"({method: "GetActiveTimer"})"),
              (JsValue{{"resolved", nullptr}}))
        << w->name();
    EXPECT_EQ(callFromPage(w->view(), R"({method: "ListProjects", args: [true]})"),
              (JsValue{{"resolved", JsValue::array()}}))
        << w->name();
  }
}

TEST_F(Shell, FailuresRejectWithExactlyTheServiceText) {
  WebKitWebView* view = timer_->view();
  // Rejections carry the service's message verbatim in a plain Error. ServiceShutdown is not
  // offered to pages, and a bare string is not a call.
  EXPECT_EQ(callFromPage(view, R"({method: "Nope", args: []})"),
            (JsValue{{"rejected", "Error"}, {"message", "unknown method \"Nope\""}}));
  EXPECT_EQ(
      callFromPage(view, R"({method: "UpdateSettings", args: ["USD"]})"),
      (JsValue{{"rejected", "Error"}, {"message", "UpdateSettings expects 2 arguments, got 1"}}));
  EXPECT_EQ(callFromPage(view, R"({method: "ServiceShutdown", args: []})"),
            (JsValue{{"rejected", "Error"}, {"message", "unknown method \"ServiceShutdown\""}}));
  EXPECT_EQ(
      callFromPage(view, R"("GetSettings")"),
      (JsValue{{"rejected", "Error"}, {"message", "bridge: a call is an object {method, args}"}}));
  JsValue saved = callFromPage(view, R"({method: "SaveProject", args: [{name: "  "}]})");
  EXPECT_EQ(saved["rejected"], "Error");
  EXPECT_EQ(saved["message"], "Enter a project name.");
}

TEST_F(Shell, OverlappingCallsAllComeBack) {
  // 24 calls are posted before any is awaited, alternating ListProjects (even i) and GetSettings
  // (odd i). Each result must land in its own slot: "list" at even indexes and "USD" at odd ones.
  JsValue out = evaluate(main_->view(), R"(
    const rpc = window.webkit.messageHandlers.rpc;
    const calls = [];
    for (let i = 0; i < 24; i++)
      calls.push(rpc.postMessage({ method: i % 2 ? "GetSettings" : "ListProjects", args: i % 2 ? [] : [false] }));
    const results = await Promise.all(calls);
    return results.map((r) => Array.isArray(r) ? "list" : r.currency);)");
  ASSERT_TRUE(out.is_array()) << out.dump();
  ASSERT_EQ(out.size(), 24u);
  for (size_t i = 0; i < out.size(); ++i) EXPECT_EQ(out[i], i % 2 ? "USD" : "list") << i;
}

// What a child frame finds of the bridge, reported to the top page: its own handlers (and the
// answer when one is there), its own document's relay events, and for the sandboxed frame the
// top page's document.
std::string childFrame(const std::string& name, const std::string& method) {
  // The child reports whether window.webkit and the rpc handler exist, calling it if so. It then
  // fires the hourbeacon:rpc relay event on its own document, and the sandboxed one also tries its
  // parent's document. The result goes to the parent by postMessage.
  return R"(<script>
(async () => {
  const report = { frame: ")" + name + R"(", webkit: typeof window.webkit };
  const call = { method: ")" + method + R"(", args: [] };
  try {
    const rpc = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.rpc;
    report.rpc = typeof rpc;
    if (rpc) report.answer = await rpc.postMessage(call).then(() => "resolved", (e) => e.message);
  } catch (e) {
    report.rpcError = e.name;
  }
  document.dispatchEvent(new CustomEvent("hourbeacon:rpc",
      { detail: JSON.stringify({ id: 1, message: call }) }));
  if (report.frame === "sandboxed") {
    try {
      parent.document.dispatchEvent(new CustomEvent("hourbeacon:rpc",
          { detail: JSON.stringify({ id: 2, message: call }) }));
      report.parentDocument = "reached";
    } catch (e) {
      report.parentDocument = e.name;
    }
  }
  parent.postMessage(report, "*");
})();
</script>)";
}

// Escapes text for a double-quoted attribute value. Each character is handled once, so an inserted
// "&amp;" is never escaped again.
std::string attribute(std::string text) {
  std::string out;
  for (char c : text) {
    if (c == '&') out += "&amp;";
    else if (c == '"') out += "&quot;";
    else if (c == '<') out += "&lt;";
    else out += c;
  }
  return out;
}

TEST_F(Shell, OnlyTheTopFrameOfAnAppPageReachesTheBridge) {
  const std::string page =
      "<!doctype html><html><body><script>window.reports = {};"
      "window.addEventListener('message', (e) => { window.reports[e.data.frame] = e.data; });"
      "</script><iframe sandbox=\"allow-scripts\" srcdoc=\"" +
      attribute(childFrame("sandboxed", "FromSandboxedFrame")) + "\"></iframe><iframe srcdoc=\"" +
      attribute(childFrame("same-origin", "FromSameOriginFrame")) + "\"></iframe></body></html>";
  // An offscreen window gives the extra view a real widget tree without showing anything.
  GtkWidget* window = gtk_offscreen_window_new();
  WebKitWebView* view = engine_->createView();
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  gtk_widget_show_all(window);
  // The base URI is an app page, so the top frame counts as the app's own and is answered.
  webkit_web_view_load_html(view, page.c_str(), "app://localhost/frames");
  ASSERT_TRUE(runUntil([&] { return !webkit_web_view_is_loading(view); }));

  // Polls every 10 ms until both children have posted their reports.
  JsValue reports = evaluate(view, R"(
    return await new Promise((resolve) => {
      const check = () => Object.keys(window.reports).length === 2
          ? resolve(window.reports) : setTimeout(check, 10);
      check();
    });)");
  // The sandbox lacks allow-same-origin, so the frame has an opaque origin and touching
  // parent.document throws SecurityError.
  EXPECT_EQ(reports["sandboxed"],
            (JsValue{{"frame", "sandboxed"}, {"webkit", "undefined"}, {"rpc", "undefined"},
                     {"parentDocument", "SecurityError"}}))
      << reports.dump();
  EXPECT_EQ(reports["same-origin"],
            (JsValue{{"frame", "same-origin"}, {"webkit", "undefined"}, {"rpc", "undefined"}}))
      << reports.dump();

  // The top frame of the same page is answered; its failed call marks the point in the log by
  // which a child's message, had one been taken, would have been logged first.
  JsValue settings = callFromPage(view, R"({method: "GetSettings", args: []})");
  EXPECT_EQ(settings["resolved"]["currency"], "USD") << settings.dump();
  // An unknown method is logged, so its name in the log marks that the bridge has handled
  // everything sent before it.
  EXPECT_EQ(callFromPage(view, R"({method: "AfterChildFrames", args: []})"),
            (JsValue{{"rejected", "Error"}, {"message", "unknown method \"AfterChildFrames\""}}));
  ASSERT_TRUE(runUntil([] { return logText_->str().find("AfterChildFrames") != std::string::npos; }));
  const std::string log = logText_->str();
  EXPECT_EQ(log.find("FromSandboxedFrame"), std::string::npos) << log;
  EXPECT_EQ(log.find("FromSameOriginFrame"), std::string::npos) << log;
  gtk_widget_destroy(window);
}

TEST_F(Shell, TheTopPageAsksToMoveItsWindow) {
  int drags = 0;
  // The bridge is shared, so the drag hook is cleared again at the end of the test.
  bridge_->onDrag([&] { ++drags; });
  EXPECT_EQ(evaluate(timer_->view(), "window.webkit.messageHandlers.drag.postMessage(null); "
                                     "return true;"),
            true);
  EXPECT_TRUE(runUntil([&] { return drags == 1; }));
  bridge_->onDrag(nullptr);
}

TEST_F(Shell, PagesAreServedWithTheirPolicyAndTypes) {
  // A custom scheme page still reports a secure context, which the check on isSecureContext
  // confirms.
  JsValue out = evaluate(main_->view(), R"(
    const page = await fetch("/");
    const missing = await fetch("/no-such-file.js");
    return { status: page.status, type: page.headers.get("content-type"),
             csp: page.headers.get("content-security-policy"),
             missing: missing.status, origin: location.origin, secure: isSecureContext };)");
  EXPECT_EQ(out["status"], 200);
  EXPECT_EQ(out["type"], "text/html; charset=utf-8");
  EXPECT_EQ(out["csp"], std::string(kContentSecurityPolicy));
  EXPECT_EQ(out["missing"], 404);
  EXPECT_EQ(out["origin"], "app://localhost");
  EXPECT_EQ(out["secure"], true);
}

TEST_F(Shell, TheEventReachesBothWindowsHiddenOrNot) {
  // A counter per view, so each window must see the event exactly once.
  for (WebWindow* w : {main_, timer_})
    evaluate(w->view(),
             "window.__seen = 0; window.addEventListener('timer:changed', () => "
             "window.__seen++); return true;");
  // Emitted from a worker, as the service would, to show the event crosses to the UI thread and
  // reaches the hidden timer view too.
  onWorker([] { desktop_->emitEvent("timer:changed"); });
  for (WebWindow* w : {main_, timer_})
    EXPECT_TRUE(runUntil([&] { return evaluate(w->view(), "return window.__seen;") == 1; }))
        << w->name();
}

// The report dialog draws the service's PDF with pdf.js, whose worker is one of the embedded
// files: under the app's own policy the worker must start as a real worker (pdf.js would
// otherwise fall back to parsing on the page's thread and hide a refused worker).
TEST_F(Shell, TheReportDialogDrawsAPdfPageWithItsWorker) {
  // Builds without embedded pages have no report dialog to open.
  if (assets::find("/index.html") == nullptr) GTEST_SKIP() << "no pages embedded in this build";
  // until polls every 50 ms for up to 25 s. A page counts as drawn once more than 50 pixels have
  // red below 100 and nonzero alpha. The chunk search is breadth-first over at most 60 scripts.
  // Any early exit returns a "step" naming where it stopped.
  JsValue out = evaluate(main_->view(), R"(
    const until = async (fn, ms = 25000) => {
      const end = Date.now() + ms;
      for (;;) {
        const v = fn();
        if (v) return v;
        if (Date.now() > end) return null;
        await new Promise((r) => setTimeout(r, 50));
      }
    };
    const button = (text, root = document) =>
      [...root.querySelectorAll("button")].find((b) => b.textContent.trim().startsWith(text) && !b.disabled);
    const reports = await until(() => button("Reports", document.querySelector("nav") ?? document));
    if (!reports) return { step: "no Reports item" };
    reports.click();
    const preview = await until(() => button("Preview PDF"));
    if (!preview) return { step: "no Preview PDF button" };
    preview.click();
    const drawn = await until(() => {
      const dialog = document.querySelector("[role=dialog]");
      const canvas = dialog?.querySelector(".pdf-page canvas");
      const status = dialog?.querySelector(".pdf-status")?.textContent ?? "";
      if (/Could not/.test(status)) return { failed: status };
      if (!canvas || status || canvas.width === 0) return null;
      const data = canvas.getContext("2d").getImageData(0, 0, canvas.width, canvas.height).data;
      let ink = 0;
      for (let i = 0; i < data.length; i += 4) if (data[i] < 100 && data[i + 3] > 0) ink++;
      return ink > 50 ? { line: dialog.querySelector(".pdf-page-line").textContent, ink } : null;
    });
    if (!drawn || drawn.failed) return { step: "drawing", drawn, notice: document.querySelector(".notice-text")?.textContent ?? "" };
    // The worker's address is written into the dialog's chunk, which is named by the main
    // script or by a chunk it loads: followed from the main script.
    const text = async (url) => (await fetch(url)).text();
    const seen = new Set();
    const queue = [new URL(document.querySelector("script[type=module]").src).pathname.slice(1)];
    let chunk = null;
    while (queue.length > 0 && !chunk && seen.size < 60) {
      const name = queue.shift();
      if (seen.has(name)) continue;
      seen.add(name);
      if (/^assets\/ReportDialog-[\w-]+\.js$/.test(name)) chunk = name;
      // Chunks name each other beside themselves ("./X.js") or from the root ("assets/X.js").
      else for (const m of (await text("/" + name)).matchAll(/(?:assets\/|\.\/)([\w.-]+\.js)/g))
        queue.push("assets/" + m[1]);
    }
    const worker = chunk && (await text("/" + chunk)).match(/assets\/pdf\.worker[\w.-]*\.mjs/)?.[0];
    if (!worker) return { step: "no worker named in " + chunk };
    const workerUrl = new URL("/" + worker, location.href).href;
    const started = await new Promise((resolve) => {
      try {
        const w = new Worker(workerUrl, { type: "module" });
        const timer = setTimeout(() => resolve("no message"), 10000);
        w.addEventListener("message", () => { clearTimeout(timer); w.terminate(); resolve("started"); });
        w.addEventListener("error", (e) => { clearTimeout(timer); resolve("error: " + (e.message || "refused")); });
      } catch (e) {
        resolve("threw: " + e.message);
      }
    });
    button("Close", document.querySelector("[role=dialog]")).click();
    await until(() => !document.querySelector("[role=dialog]"));
    button("Overview", document.querySelector("nav") ?? document)?.click();
    return { line: drawn.line, inked: drawn.ink > 50, worker: workerUrl, started };)");
  // An absent "step" together with a string line and worker means every stage of the script got
  // through.
  ASSERT_TRUE(out.is_object() && !out.contains("step") && out.value("line", JsValue()).is_string() &&
              out.value("worker", JsValue()).is_string())
      << out.dump();
  EXPECT_TRUE(out["line"].get<std::string>().starts_with("Page 1 of ")) << out.dump();
  EXPECT_EQ(out["inked"], true);
  EXPECT_TRUE(out["worker"].get<std::string>().starts_with("app://localhost/assets/")) << out.dump();
  EXPECT_EQ(out["started"], "started") << out.dump();
}

TEST_F(Shell, TimerWindowWorkIsDoneWhenTheCallReturns) {
  // onWorker returns only after the hand-off has run on the UI thread, so visibility is checked at
  // once. The size is polled, since the window manager applies it later.
  onWorker([] {
    desktop_->setTimerWindowSize(440, 96);
    desktop_->showTimerWindow();
  });
  GtkWidget* window = GTK_WIDGET(timer_->gtkWindow());
  EXPECT_TRUE(gtk_widget_get_visible(window));
  int w = 0, h = 0;
  EXPECT_TRUE(runUntil([&] {
    gtk_window_get_size(timer_->gtkWindow(), &w, &h);
    return w == 440 && h == 96;
  })) << w
      << " x " << h;

  onWorker([] { desktop_->hideTimerWindow(); });
  EXPECT_FALSE(gtk_widget_get_visible(window));

  // The service's own path: no timer, so the start form's size, and shown.
  // The page inside was laid out at 440 x 96 and the window still shrinks.
  onWorker([] { app_->ShowFloatingTimer(); });
  EXPECT_TRUE(gtk_widget_get_visible(window));
  EXPECT_TRUE(runUntil([&] {
    gtk_window_get_size(timer_->gtkWindow(), &w, &h);
    return w == 320 && h == 140;
  })) << w
      << " x " << h;
  EXPECT_TRUE(runUntil([&] {
    return gtk_widget_get_allocated_width(GTK_WIDGET(timer_->view())) == 320 &&
           gtk_widget_get_allocated_height(GTK_WIDGET(timer_->view())) == 140;
  }));
  // The closing hook's path runs on the UI thread itself.
  app_->HideFloatingTimer();
  EXPECT_FALSE(gtk_widget_get_visible(window));
}

TEST_F(Shell, SaveDialogBelongsToTheMainWindowAndReturnsThePath) {
  // The dialog call blocks until answered, so it runs on its own thread while runUntil pumps GTK
  // here.
  auto chosen = std::async(std::launch::async, [] {
    return desktop_->saveFileDialog({.title = "Export time entries",
                                     .defaultName = "tockly-entries.csv",
                                     .filter = {.name = "*.csv", .patterns = {"*.csv"}}});
  });
  GtkFileChooserDialog* dialog = nullptr;
  ASSERT_TRUE(runUntil([&] { return (dialog = openFileChooser()) != nullptr; }));
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
  EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(dialog)), "Export time entries");
  EXPECT_EQ(gtk_window_get_transient_for(GTK_WINDOW(dialog)), main_->gtkWindow());
  EXPECT_TRUE(gtk_window_get_modal(GTK_WINDOW(dialog)));
  EXPECT_EQ(gtk_file_chooser_get_action(chooser), GTK_FILE_CHOOSER_ACTION_SAVE);
  char* name = gtk_file_chooser_get_current_name(chooser);
  EXPECT_STREQ(name, "tockly-entries.csv");
  g_free(name);
  EXPECT_TRUE(gtk_file_chooser_get_do_overwrite_confirmation(chooser));
  EXPECT_TRUE(gtk_file_chooser_get_create_folders(chooser));
  GSList* filters = gtk_file_chooser_list_filters(chooser);
  ASSERT_EQ(g_slist_length(filters), 1u);
  EXPECT_STREQ(gtk_file_filter_get_name(GTK_FILE_FILTER(filters->data)), "*.csv");
  g_slist_free(filters);

  // The user picks the folder, waits for it to show, names the file and presses Save.
  gtk_file_chooser_set_current_folder(chooser, dir_->c_str());
  ASSERT_TRUE(runUntil([&] {
    char* folder = gtk_file_chooser_get_current_folder(chooser);
    bool there = folder && *dir_ == folder;
    g_free(folder);
    return there;
  }));
  gtk_file_chooser_set_current_name(chooser, "entries.csv");
  gtk_button_clicked(
      GTK_BUTTON(gtk_dialog_get_widget_for_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT)));
  bool answered = runUntil(
      [&] { return chosen.wait_for(std::chrono::seconds(0)) == std::future_status::ready; });
  if (!answered) {
    // Name what is still open, to tell a dialog that did not answer from one that vanished.
    GList* windows = gtk_window_list_toplevels();
    for (GList* w = windows; w; w = w->next)
      if (gtk_widget_get_visible(GTK_WIDGET(w->data)))
        ADD_FAILURE() << "still open: " << G_OBJECT_TYPE_NAME(w->data) << " "
                      << (gtk_window_get_title(GTK_WINDOW(w->data)) ?: "");
    g_list_free(windows);
  }
  ASSERT_TRUE(answered);
  auto path = chosen.get();
  ASSERT_TRUE(path) << path.error().message;
  EXPECT_EQ(*path, (*dir_ / "entries.csv").string());
}

TEST_F(Shell, CancelledDialogsGiveAnEmptyPathAndNoError) {
  auto save = std::async(std::launch::async, [] {
    return desktop_->saveFileDialog({.title = "Save report",
                                     .defaultName = "tockly-report.pdf",
                                     .filter = {.name = "*.pdf", .patterns = {"*.pdf"}}});
  });
  GtkFileChooserDialog* dialog = nullptr;
  ASSERT_TRUE(runUntil([&] { return (dialog = openFileChooser()) != nullptr; }));
  // Cancel must give an empty path with no error, not a failure.
  gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_CANCEL);
  ASSERT_TRUE(runUntil(
      [&] { return save.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
  auto saved = save.get();
  ASSERT_TRUE(saved);
  EXPECT_EQ(*saved, "");

  auto open = std::async(std::launch::async, [] {
    return desktop_->openFileDialog(
        {.title = "Choose report logo",
         .filters = {{.name = "PNG or JPEG logo", .patterns = {"*.png;*.jpg;*.jpeg"}}}});
  });
  // The title is checked, so the save dialog still closing is not taken for the open dialog.
  ASSERT_TRUE(runUntil([&] {
    dialog = openFileChooser();
    return dialog &&
           std::string_view(gtk_window_get_title(GTK_WINDOW(dialog))) == "Choose report logo";
  }));
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
  EXPECT_EQ(gtk_file_chooser_get_action(chooser), GTK_FILE_CHOOSER_ACTION_OPEN);
  EXPECT_FALSE(gtk_file_chooser_get_select_multiple(chooser));
  EXPECT_EQ(gtk_window_get_transient_for(GTK_WINDOW(dialog)), main_->gtkWindow());
  GSList* filters = gtk_file_chooser_list_filters(chooser);
  ASSERT_EQ(g_slist_length(filters), 1u);
  EXPECT_STREQ(gtk_file_filter_get_name(GTK_FILE_FILTER(filters->data)), "PNG or JPEG logo");
  g_slist_free(filters);
  gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_CANCEL);
  ASSERT_TRUE(runUntil(
      [&] { return open.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
  auto opened = open.get();
  ASSERT_TRUE(opened);
  EXPECT_EQ(*opened, "");
}

TEST_F(Shell, QuittingWhileADialogIsOpenReleasesTheCall) {
  // A port of its own, so that closing its hand-off leaves the other tests' one open.
  UiThread ui;
  GtkDesktop desktop(ui, *log_, *main_, *timer_, [&] { ui.close(); });
  auto call = std::async(std::launch::async, [&] {
    return desktop.saveFileDialog({.title = "Export Hourbeacon backup",
                                   .defaultName = "hourbeacon-backup.json",
                                   .filter = {.name = "*.json", .patterns = {"*.json"}}});
  });
  GtkFileChooserDialog* dialog = nullptr;
  ASSERT_TRUE(runUntil([&] { return (dialog = openFileChooser()) != nullptr; }));
  // quit must release the blocked dialog call with an empty path while the dialog is still on
  // screen.
  desktop.quit();  // on the UI thread, as the main window's closing hook does
  ASSERT_EQ(call.wait_for(std::chrono::seconds(20)), std::future_status::ready);
  auto path = call.get();
  ASSERT_TRUE(path);
  EXPECT_EQ(*path, "");
  // Work handed over after quitting is refused without waiting.
  auto later = std::async(std::launch::async, [&] {
    desktop.showTimerWindow();
    return desktop.openURL("https://example.com/");
  });
  ASSERT_EQ(later.wait_for(std::chrono::seconds(20)), std::future_status::ready);
  EXPECT_FALSE(later.get());
  // The dialog is closed here so openFileChooser in a later test does not find it.
  gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_CANCEL);
  runUntil([&] { return openFileChooser() == nullptr; });
}

TEST_F(Shell, OnlyWebAddressesAreOpened) {
  // Only web addresses are opened; a file URL is refused with this message.
  auto r = onWorker([] { return desktop_->openURL("file:///etc/passwd"); });
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message, "open URL \"file:///etc/passwd\": not a web address");
}

}  // namespace
}  // namespace hb::shell

int main(int argc, char** argv) {
  // GTK is initialised before gtest so a missing display ends the run with one clear message
  // instead of failing every test.
  if (!gtk_init_check(&argc, &argv)) {
    std::fprintf(stderr, "shell GUI tests need a display\n");
    return 1;
  }
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
