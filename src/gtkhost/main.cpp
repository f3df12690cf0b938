// The desktop app: the service's start-up, then the shell around it — one instance per user,
// the two windows, their closing hooks, the page bridge — and the GTK main loop.

#include <glib-unix.h>
#include <gtk/gtk.h>
#include <spdlog/spdlog.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <memory>
#include <stop_token>
#include <thread>

#include "cli/channel.hpp"
#include "cli/run.hpp"
#include "startup/startup.hpp"
#include "gtkhost/gtk_desktop.hpp"
#include "gtkhost/notifier.hpp"
#include "gtkhost/script_bridge.hpp"
#include "gtkhost/session.hpp"
#include "gtkhost/shell_log.hpp"
#include "gtkhost/single_instance.hpp"
#include "gtkhost/tray.hpp"
#include "gtkhost/ui_thread.hpp"
#include "gtkhost/web_engine.hpp"
#include "gtkhost/windows.hpp"
#include "gtkhost/worker_pool.hpp"

namespace {

using namespace hb::shell;

// A command line run holds the instance lock for its one call while no app runs; a start
// meanwhile waits this long for it (the lock or an app's answer) before it gives up.
constexpr auto kWaitForInstance = std::chrono::seconds(3);
constexpr auto kInstanceRetryPause = std::chrono::milliseconds(100);

// Threads for the pages' calls: enough that a dialog waiting for the user and a slow report
// leave room for the timer polls of both windows.
constexpr size_t kCallThreads = 4;

const WindowOptions kMainWindow{
    .name = "main",
    .title = "HourBeacon",
    .width = 1400,
    .height = 800,
    .minWidth = 1400,
    .minHeight = 800,
    .page = "/",
    .alwaysOnTop = false,
    .frameless = false,
    .resizable = true,
    .shown = true,
};

const WindowOptions kTimerWindow{
    .name = "timer",
    .title = "HourBeacon timer",
    .width = 320,
    .height = 140,
    .page = "/?window=timer",
    .alwaysOnTop = true,
    .frameless = true,
    .resizable = false,
    .shown = false,
};

// When the hidden floating page loads (see main()): after the main page's first answer, its
// first render and the rest of its first calls are through; after the main page is in, only if
// it never calls.
constexpr guint kTimerPageAfterFirstAnswerMs = 500;
constexpr guint kTimerPageAfterMainPageMs = 3000;

// A start-up failure after the log is open: one line through the service's log, exit 1.
[[noreturn]] void fatal(const std::string& message) {
  spdlog::default_logger()->info("{}", message);
  std::exit(1);
}

}  // namespace

int main(int argc, char** argv) {
  // A command (hourbeacon status, start, ...) needs no display: it runs before GTK and ends.
  if (argc > 1)
    return hb::cli::runCommandLine(std::vector<std::string>(argv + 1, argv + argc), {},
                                   std::cout, std::cerr);

  // Before any thread or WebKit reads the environment.
  const std::vector<std::string> inspectorVariables = removeInspectorVariables();

  // WebKit keeps its data under the program's name (~/.local/share/hourbeacon).
  g_set_prgname("hourbeacon");

  // Data folder and log file; the database only once this is the one running instance.
  hb::Started started = hb::openDataFolderOrExit();

  // The shell's key=value lines go into the same log file.
  Log log(started.logSink);
  for (const auto& name : inspectorVariables)
    log.warn("ignored remote inspector variable", {{"name", name}});

  // The shell application: one instance per user, the display, the hand-off to the UI thread,
  // the threads for calls and the web engine.
  auto paths = hb::cli::instancePaths(started.dataDir);
  if (!paths) fatal("single instance: " + paths.error().message);
  auto instance = SingleInstance::acquire(*paths);
  if (!instance) fatal("single instance: " + instance.error().message);
  const auto giveUp = std::chrono::steady_clock::now() + kWaitForInstance;
  while (!(*instance)->retry()) {
    // The lock is held: by a running app, which is asked to show itself, or by a command
    // line run for a moment, which lets it go.
    bool presented = (*instance)->askToPresent();
    if (presented || std::chrono::steady_clock::now() >= giveUp) {
      log.info("already running", {{"presented", presented}});
      return 0;
    }
    std::this_thread::sleep_for(kInstanceRetryPause);
  }
  // "Hourbeacon starting", the database and its migrations.
  hb::openServiceOrExit(started);
  hb::App& app = *started.app;
  // X11 first (through XWayland on a Wayland session, where keep-above is honoured), native
  // Wayland only when there is no X server.
  const bool preferredX11 = preferX11Backend();
  if (!gtk_init_check(nullptr, nullptr)) fatal("gtk: cannot open the display");
  const bool keepsAbove = displayKeepsAbove();
  log.info("display", {{"backend", keepsAbove ? "x11" : "wayland"},
                       {"session", detectSession() == SessionKind::Wayland ? "wayland" : "x11"},
                       {"chosen_by_user", !preferredX11}});
  gtk_window_set_default_icon_name("hourbeacon");  // the installed theme icon, for both windows

  UiThread ui;
  WorkerPool pool(kCallThreads);
  WebEngine engine;
  std::stop_source ctx;

  // The bridge goes into the views' content manager before any page loads.
  ScriptBridge bridge(app, pool, ui, log);
  bridge.attach(engine.contentManager());
  // On native Wayland no window can ask to stay on top: the floating page says so once.
  if (!keepsAbove) engine.addPageScript(kNoKeepAboveScript);

  WebWindow mainWindow(kMainWindow, engine.createView(), log);
  WebWindow timerWindow(kTimerWindow, engine.createView(), log);
  // The hidden floating page shares the main page's one web process (a single thread): loaded
  // as soon as the main page is in, its parse and first render ran beside the main page's and
  // held back the main page's first calls. It loads a moment after the main page's first answer
  // instead (its first render then has the process), or a while after the main page is in if
  // that page makes no call; showing the window loads it at once.
  std::function<void()> loadTimerPage = [&] { timerWindow.loadPage(); };
  auto loadTimerPageIn = [&](guint ms) {
    g_timeout_add_once(
        ms, [](gpointer f) { (*static_cast<std::function<void()>*>(f))(); }, &loadTimerPage);
  };
  bool answered = false;
  bridge.onReplied([&] {
    if (answered) return;
    answered = true;
    loadTimerPageIn(kTimerPageAfterFirstAnswerMs);
  });
  mainWindow.onPageLoaded([&] { loadTimerPageIn(kTimerPageAfterMainPageMs); });
  bridge.onDrag([&] {
    log.debug("window drag",
              {{"window", timerWindow.name()}, {"started", timerWindow.beginDrag()}});
  });

  bool quitting = false;
  auto beginQuit = [&] {
    if (quitting) return;
    quitting = true;
    log.info("quitting");
    ui.close();          // nobody waits for the UI thread from here on
    ctx.request_stop();  // database calls made from now on fail as cancelled
    gtk_main_quit();
  };
  GtkDesktop desktop(ui, log, mainWindow, timerWindow, beginQuit);
  // The tray item follows every timer change; without a tray on the desktop it shows nothing.
  Tray tray(app, pool, ui, log, [&] { mainWindow.present(); }, [&] { desktop.quit(); });
  // The away question and failed backups reach a user who is not looking at the main window.
  Notifier notifier(
      app, pool, ui, log,
      [&] { return mainWindow.visible() && gtk_window_is_active(mainWindow.gtkWindow()); },
      [&] { mainWindow.present(); });
  desktop.onEvent([&](const std::string& name) {
    if (name == "timer:changed") tray.refresh();
    if (name == "timer:away") notifier.awayChanged();
  });
  desktop.onBackupFailed([&](const std::string& message) { notifier.backupFailed(message); });
  desktop.onRemind([&](const std::string& message) { notifier.remind(message); });
  app.attachDesktop(&desktop);

  // A command line's call runs on a call thread, as a page's does; its answer goes back on
  // the loop. The windows follow through the service's own events.
  auto runCall = [&](std::string message, SingleInstance::Answer answer) {
    pool.submit([&app, message = std::move(message), answer = std::move(answer)] {
      answer(hb::cli::channelReply(app, message));
    });
  };
  if (auto r = (*instance)->listen([&] { mainWindow.present(); }, runCall); !r)
    log.warn("single instance", {{"err", r.error().message}});

  // Closing the main window quits the app; closing the floating one only hides it.
  mainWindow.onClosing([&](CloseEvent& event) {
    event.cancel();
    desktop.quit();
  });
  timerWindow.onClosing([&](CloseEvent& event) {
    event.cancel();
    app.onTimerWindowClosing();
  });
  // Once the loop runs: the floating window follows the stored timer. That waits for window
  // work on the UI thread, so it runs on a call thread.
  std::function<void()> applicationStarted = [&] {
    pool.submit([&app] { app.onApplicationStarted(); });
    tray.refresh();
  };
  g_idle_add_once([](gpointer f) { (*static_cast<std::function<void()>*>(f))(); },
                  &applicationStarted);

  // The session's end and ^C quit like closing the main window.
  for (int sig : {SIGTERM, SIGINT, SIGHUP})
    g_unix_signal_add(
        sig,
        [](gpointer quit) -> gboolean {
          static_cast<GtkDesktop*>(quit)->quit();
          return G_SOURCE_CONTINUE;
        },
        &desktop);

  // The day's first copy reads the whole file on the one connection (over a second at 100k
  // entries): the windows' first calls go before it.
  app.delayFirstBackup(std::chrono::seconds(3));
  (void)app.ServiceStartup(ctx.get_token());
  log.info("started", {{"webkit", std::to_string(webkit_get_major_version()) + "." +
                                      std::to_string(webkit_get_minor_version()) + "." +
                                      std::to_string(webkit_get_micro_version())}});
  gtk_main();

  // Quitting: calls still running end (their waits on the UI thread are released, their
  // database work is cancelled), queued ones are dropped; then the service shuts down.
  pool.stop();
  ui.drain();
  if (auto r = app.ServiceShutdown(); !r)
    log.error("service shutdown", {{"err", r.error().message}});
  app.attachDesktop(nullptr);
  log.info("stopped");
  return 0;
}
