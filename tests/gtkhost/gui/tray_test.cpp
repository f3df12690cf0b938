// The tray item on a private session bus (tests/gtkhost/run starts it under Xvfb and
// dbus-run-session): with a stand-in org.kde.StatusNotifierWatcher it registers, and its menu,
// read through com.canonical.dbusmenu as a panel reads it, follows timer:changed and carries
// out its entries through the App.

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <spdlog/sinks/ostream_sink.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <regex>
#include <sstream>
#include <thread>

#include "app/app.hpp"
#include "gtkhost/shell_log.hpp"
#include "gtkhost/tray.hpp"
#include "gtkhost/ui_thread.hpp"
#include "gtkhost/worker_pool.hpp"
#include "../bus/stand_in_bus.hpp"
#include "../main_loop.hpp"

namespace hb::shell {
namespace {

using testing::runUntil;
using testing::onWorker;
namespace fs = std::filesystem;
using testing::StandInService;

constexpr const char* kWatcherXml = R"(<node><interface name="org.kde.StatusNotifierWatcher">
  <method name="RegisterStatusNotifierItem"><arg type="s" direction="in"/></method>
  <method name="RegisterStatusNotifierHost"><arg type="s" direction="in"/></method>
  <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
  <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
  <property name="ProtocolVersion" type="i" access="read"/>
  <signal name="StatusNotifierItemRegistered"><arg type="s"/></signal>
  <signal name="StatusNotifierHostRegistered"/>
</interface></node>)";

// The service that forwards the service's events to the tray, as the GTK desktop does.
class FollowingDesktop final : public Desktop {
 public:
  // Stores a reference to the caller's Tray pointer rather than its value. The test can then point
  // it at the Tray after both exist, and null it before the Tray goes away; while it is null,
  // events are dropped.
  explicit FollowingDesktop(Tray*& tray) : tray_(tray) {}
  void setTimerWindowSize(int, int) override {}
  void showTimerWindow() override {}
  void hideTimerWindow() override {}
  // Only timer:changed makes the tray re-read the App; every other event name is ignored. So a
  // timer started straight through the App, as a page would, still shows in the menu.
  void emitEvent(const std::string& name) override {
    if (name == "timer:changed" && tray_) tray_->refresh();
  }
  Result<std::string> saveFileDialog(const SaveDialogOptions&) override { return std::string(); }
  Result<std::string> openFileDialog(const OpenDialogOptions&) override { return std::string(); }
  Status openURL(const std::string&) override { return {}; }
  void quit() override {}

 private:
  Tray*& tray_;
};

// One top-level menu item as GetLayout reports it. The id is what Event clicks name. enabled
// starts true because a missing "enabled" property means an enabled item.
struct MenuEntry {
  int id = 0;
  std::string label;
  bool enabled = true;
};

// Blocking call on the session bus with a 5-second timeout, whose reply must match replyType. On
// failure it adds a non-fatal gtest failure and returns null; otherwise the caller owns the reply
// and must unref it.
GVariant* callSync(const std::string& dest, const std::string& path, const char* iface,
                   const char* method, GVariant* args, const char* replyType) {
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (!bus) return nullptr;
  GError* error = nullptr;
  GVariant* reply = g_dbus_connection_call_sync(bus, dest.c_str(), path.c_str(), iface, method,
                                                args, G_VARIANT_TYPE(replyType),
                                                G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &error);
  if (!reply) ADD_FAILURE() << method << ": " << (error ? error->message : "?");
  g_clear_error(&error);
  // g_bus_get_sync handed back a reference to the shared session connection; only that reference
  // is dropped here.
  g_object_unref(bus);
  return reply;
}

// Reads one org.kde.StatusNotifierItem property through Properties.Get. It returns the text only
// for a string or object path (Menu is an object path, IconName a string); a failed call or any
// other type gives "".
std::string itemProperty(const std::string& dest, const std::string& path, const char* name) {
  GVariant* reply =
      callSync(dest, path, "org.freedesktop.DBus.Properties", "Get",
               g_variant_new("(ss)", "org.kde.StatusNotifierItem", name), "(v)");
  if (!reply) return "";
  GVariant* value = nullptr;
  g_variant_get(reply, "(v)", &value);
  std::string text = g_variant_is_of_type(value, G_VARIANT_TYPE_STRING) ||
                             g_variant_is_of_type(value, G_VARIANT_TYPE_OBJECT_PATH)
                         ? g_variant_get_string(value, nullptr)
                         : "";
  g_variant_unref(value);
  g_variant_unref(reply);
  return text;
}

// The visible top-level entries of the menu, separators left out.
std::vector<MenuEntry> readMenu(const std::string& dest, const std::string& menuPath) {
  std::vector<MenuEntry> entries;
  // Root item 0, depth -1 (whole tree) and an empty property list (all properties). The reply is
  // (revision, (id, properties, children)).
  GVariant* reply = callSync(dest, menuPath, "com.canonical.dbusmenu", "GetLayout",
                             g_variant_new("(ii@as)", 0, -1, g_variant_new_strv(nullptr, 0)),
                             "(u(ia{sv}av))");
  if (!reply) return entries;
  // Child 1 of the reply is the root item; child 2 of the root is its array of children, each
  // boxed in a variant.
  GVariant* layout = g_variant_get_child_value(reply, 1);
  GVariant* children = g_variant_get_child_value(layout, 2);
  for (gsize i = 0; i < g_variant_n_children(children); ++i) {
    GVariant* boxed = g_variant_get_child_value(children, i);
    GVariant* child = g_variant_get_variant(boxed);
    MenuEntry entry;
    GVariant* props = nullptr;
    // A null target for @av skips the grandchildren: only the top level is read.
    g_variant_get(child, "(i@a{sv}@av)", &entry.id, &props, nullptr);
    const char* text = nullptr;
    const char* type = nullptr;
    // flag is shared by the enabled and visible lookups. visible changes only when its own lookup
    // succeeds, so a missing "visible" keeps the item even after enabled was false.
    gboolean flag = TRUE;
    bool visible = true;
    if (g_variant_lookup(props, "label", "&s", &text)) entry.label = text;
    if (g_variant_lookup(props, "enabled", "b", &flag)) entry.enabled = flag;
    if (g_variant_lookup(props, "visible", "b", &flag)) visible = flag;
    // Separators are dropped from the result, so the label lists below never contain them.
    bool separator = g_variant_lookup(props, "type", "&s", &type) && std::string(type) == "separator";
    if (visible && !separator) entries.push_back(entry);
    g_variant_unref(props);
    g_variant_unref(child);
    g_variant_unref(boxed);
  }
  g_variant_unref(children);
  g_variant_unref(layout);
  g_variant_unref(reply);
  return entries;
}

// The labels, "[off]" after an insensitive one, the elapsed time (which moves on by itself
// every second) as "hh:mm:ss".
std::vector<std::string> labels(const std::vector<MenuEntry>& menu) {
  // Compiled once. With it, "Beta — 0:00:03" becomes "Beta — hh:mm:ss", so expected labels don't
  // depend on when they are read.
  static const std::regex clock(R"(\d+:\d\d:\d\d)");
  std::vector<std::string> out;
  for (const auto& e : menu)
    out.push_back(std::regex_replace(e.label, clock, "hh:mm:ss") + (e.enabled ? "" : " [off]"));
  return out;
}

// First entry whose raw label matches exactly, or nullopt. A label that carries the clock can't be
// found this way.
std::optional<MenuEntry> entryLabelled(const std::vector<MenuEntry>& menu, const std::string& l) {
  for (const auto& e : menu)
    if (e.label == l) return e;
  return std::nullopt;
}

// Sends dbusmenu's "clicked" event with int32 0 as data and timestamp 0. A failed call has already
// been recorded by callSync.
void click(const std::string& dest, const std::string& menuPath, int id) {
  GVariant* reply = callSync(dest, menuPath, "com.canonical.dbusmenu", "Event",
                             g_variant_new("(isvu)", id, "clicked", g_variant_new_int32(0), 0u),
                             "()");
  if (reply) g_variant_unref(reply);
}

TEST(TrayOnBus, RegistersAndItsMenuFollowsTheTimerAndActs) {
  // Without a display, GTK can't start and the test is skipped.
  if (!gtk_init_check(nullptr, nullptr)) GTEST_SKIP() << "no display; run under tests/gtkhost/run";
  // The watcher answers every method with an empty tuple and reports a registered host. Unknown
  // properties get null. Each call is recorded, so the item's registration can be read back below.
  StandInService watcher(
      "org.kde.StatusNotifierWatcher", "/StatusNotifierWatcher", kWatcherXml,
      [](const std::string&, GVariant*) { return g_variant_new("()"); },
      [](const std::string& property) -> GVariant* {
        if (property == "IsStatusNotifierHostRegistered") return g_variant_new_boolean(TRUE);
        if (property == "ProtocolVersion") return g_variant_new_int32(0);
        if (property == "RegisteredStatusNotifierItems") return g_variant_new_strv(nullptr, 0);
        return nullptr;
      });
  ASSERT_TRUE(watcher.ok());

  // Named after the process id, so runs side by side don't share a database.
  fs::path dir = fs::temp_directory_path() / ("hourbeacon-tray-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  std::ostringstream logText;
  // The shell log goes to a string stream, not the console.
  Log log(std::make_shared<spdlog::sinks::ostream_sink_mt>(logText));
  auto made = NewApp((dir / "tockly.sqlite").string());
  ASSERT_TRUE(made) << made.error().message;
  std::unique_ptr<App> app = std::move(*made);
  Project alpha;
  alpha.name = "Alpha";
  auto saved = app->SaveProject(alpha);
  ASSERT_TRUE(saved);
  Project beta;
  beta.name = "Beta";
  auto savedBeta = app->SaveProject(beta);
  ASSERT_TRUE(savedBeta);
  // One earlier entry on Alpha: the last project.
  ASSERT_TRUE(app->StartTimer(saved->id, ""));
  // Stopping leaves a finished Alpha entry. That is what offers "Start Alpha" and lists Alpha in
  // the first menu.
  ASSERT_TRUE(app->StopTimer(""));

  {
    UiThread ui;
    WorkerPool pool(2);
    // Null until the Tray exists, so the desktop ignores timer:changed while the App is set up.
    Tray* following = nullptr;
    FollowingDesktop desktop(following);
    app->attachDesktop(&desktop);
    bool shown = false, quit = false;
    {
      // The show and quit callbacks only set flags, which are checked after the last two clicks.
      Tray tray(*app, pool, ui, log, [&] { shown = true; }, [&] { quit = true; });
      following = &tray;
      // Builds the menu once before any event arrives.
      tray.refresh();

      ASSERT_TRUE(runUntil([&] { return !watcher.calls().empty(); }))
          << "the item did not register with the watcher";
      auto registered = watcher.calls().front();
      EXPECT_EQ(registered.method, "RegisterStatusNotifierItem");
      std::string sender = registered.sender;
      // The argument is the item's object path ('/...') or its bus name.
      std::string arg = registered.parameters.substr(2, registered.parameters.size() - 5);
      // An argument starting with '/' is the path itself; a bus name means the item sits at
      // /StatusNotifierItem.
      std::string path = arg.rfind('/', 0) == 0 ? arg : "/StatusNotifierItem";
      std::string menuPath =
          onWorker([&] { return itemProperty(sender, path, "Menu"); });
      ASSERT_FALSE(menuPath.empty()) << "the item has no menu";

      // Re-reads the menu until its normalised labels equal want. On timeout it reports the last
      // labels seen and returns false, so the ASSERT stops the test.
      auto menuIs = [&](std::vector<std::string> want) {
        std::vector<std::string> got;
        bool same = runUntil([&] {
          got = labels(onWorker([&] { return readMenu(sender, menuPath); }));
          return got == want;
        });
        if (!same) {
          std::string text;
          for (const auto& l : got) text += "\n  " + l;
          ADD_FAILURE() << "menu:" << text;
        }
        return same;
      };
      // Idle state: the status line, Pause and Stop are insensitive. "Start Alpha" names the last
      // project, and Alpha is also listed on its own.
      ASSERT_TRUE(menuIs({"No timer running [off]", "Pause [off]", "Stop [off]", "Start Alpha",
                          "Alpha", "Show Hourbeacon", "Quit"}));
      EXPECT_EQ(onWorker([&] { return itemProperty(sender, path, "IconName"); }), kTrayIconIdle);

      // A timer started elsewhere (a page): the menu follows its timer:changed.
      ASSERT_TRUE(onWorker([&] { return app->StartTimer(savedBeta->id, "").has_value(); }));
      // With Beta running, the status line shows its clock, Pause and Stop become sensitive, and
      // both starting entries turn insensitive.
      ASSERT_TRUE(menuIs({"Beta — hh:mm:ss [off]", "Pause", "Stop", "Start Alpha [off]", "Alpha [off]",
                          "Show Hourbeacon", "Quit"}));
      // The menu as a panel reads it, for tests/gtkhost/run to draw (one entry a line, an
      // insensitive one marked).
      if (const char* out = std::getenv("HOURBEACON_TRAY_MENU_OUT")) {
        // Writes one entry per line, prefixed by "· " when insensitive and two spaces otherwise.
        std::ofstream file(out);
        for (const auto& e : onWorker([&] { return readMenu(sender, menuPath); }))
          file << (e.enabled ? "  " : "· ") << e.label << "\n";
      }
      EXPECT_EQ(onWorker([&] { return itemProperty(sender, path, "IconName"); }),
                kTrayIconRunning);

      // Pause from the menu goes through the App, and the menu follows.
      auto menu = onWorker([&] { return readMenu(sender, menuPath); });
      // Found by exact label; "Pause" has no clock, so this works.
      auto pause = entryLabelled(menu, "Pause");
      ASSERT_TRUE(pause);
      onWorker([&] { click(sender, menuPath, pause->id); return 0; });
      // Waits on the App's own state, not the menu, to show the click went through the App. The
      // outer test on t checks that the call succeeded; the inner one checks that a timer is
      // active.
      ASSERT_TRUE(runUntil([&] {
        return onWorker([&] {
          auto t = app->GetActiveTimer();
          return t && *t && (*t)->paused;
        });
      })) << "Pause did not pause the timer";
      // Paused: the status line gains "(paused)" and Resume takes Pause's place.
      ASSERT_TRUE(menuIs({"Beta — hh:mm:ss (paused) [off]", "Resume", "Stop",
                          "Start Alpha [off]", "Alpha [off]", "Show Hourbeacon", "Quit"}));
      EXPECT_EQ(onWorker([&] { return itemProperty(sender, path, "IconName"); }),
                kTrayIconPaused);

      // Stop, then "Start Alpha" starts the last project again.
      menu = onWorker([&] { return readMenu(sender, menuPath); });
      onWorker([&] { click(sender, menuPath, entryLabelled(menu, "Stop")->id); return 0; });
      // After the stop, Beta is the last project: "Start Beta" leads, and Beta is listed before
      // Alpha.
      ASSERT_TRUE(menuIs({"No timer running [off]", "Pause [off]", "Stop [off]", "Start Beta",
                          "Beta", "Alpha", "Show Hourbeacon", "Quit"}));
      menu = onWorker([&] { return readMenu(sender, menuPath); });
      // Clicking a listed project, not the "Start" entry, also starts that project.
      onWorker([&] { click(sender, menuPath, entryLabelled(menu, "Alpha")->id); return 0; });
      ASSERT_TRUE(runUntil([&] {
        return onWorker([&] {
          auto t = app->GetActiveTimer();
          return t && *t && (*t)->projectName == "Alpha";
        });
      })) << "the recent project was not started";

      menu = onWorker([&] { return readMenu(sender, menuPath); });
      // Both clicks use the menu read before them; Show and Quit run the callbacks given to the
      // Tray.
      onWorker([&] { click(sender, menuPath, entryLabelled(menu, "Show Hourbeacon")->id); return 0; });
      onWorker([&] { click(sender, menuPath, entryLabelled(menu, "Quit")->id); return 0; });
      EXPECT_TRUE(runUntil([&] { return shown && quit; }));

      // Detaches the desktop and nulls the pointer first, so no timer:changed reaches the Tray as
      // it leaves scope. Then the UI thread is closed, the pool stopped and the UI drained.
      app->attachDesktop(nullptr);
      following = nullptr;
      ui.close();
      pool.stop();
      ui.drain();
    }
  }
  (void)app->ServiceShutdown();
  // Destroys the App before its directory is removed.
  app.reset();
  std::error_code ec;
  // The error_code overload keeps a failed removal from throwing.
  fs::remove_all(dir, ec);
}

}  // namespace
}  // namespace hb::shell
