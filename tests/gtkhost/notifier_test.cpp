// Desktop notifications against a stand-in org.freedesktop.Notifications on a private bus
// (GTestDBus): the away-time guard's question with its three answers while the main window
// is not looked at, an answer chosen in the notification carried out through the App, and
// each failed automatic backup told once with its message.

#include <gtest/gtest.h>

#include <cstdlib>
#include <algorithm>
#include <atomic>
#include <sstream>
#include <thread>

#include "bus/stand_in_bus.hpp"
#include "gtkhost/notifier.hpp"
#include "gtkhost/shell_log.hpp"
#include "gtkhost/ui_thread.hpp"
#include "gtkhost/worker_pool.hpp"
#include "support/support.hpp"
#include "main_loop.hpp"

namespace hb::shell {
namespace {

using testing::runUntil;
using std::chrono::milliseconds;
using std::chrono::minutes;
using testing::StandInService;

// The times below read as the pages would show them in UTC.
const bool kUtc = [] {
  ::setenv("TZ", "UTC", 1);
  ::tzset();
  return true;
}();

AwaySpan span(std::string kind, std::string from, std::string to) {
  AwaySpan s;
  s.id = "span-1";
  s.kind = std::move(kind);
  s.startedAt = std::move(from);
  s.endedAt = std::move(to);
  return s;
}

TEST(AwayNotice, SaysWhatThePagesSayAboutTheSpan) {
  ASSERT_TRUE(kUtc);
  struct Case {
    const char* name;
    AwaySpan span;
    std::string now;
    int64_t hours;
    const char* summary;
    const char* body;
    const char* stop;
  };
  const Case cases[] = {
      {"an absence", span("away", "2025-03-03T09:21:00.5Z", "2025-03-03T10:03:00.5Z"),
       "2025-03-03T10:03:01Z", 10, "Away time", "You were away from 9:21 AM to 10:03 AM (42 min).",
       "Stop at 9:21 AM"},
      {"an absence past an hour", span("away", "2025-03-03T13:00:00Z", "2025-03-03T14:05:00Z"),
       "2025-03-03T14:05:00Z", 10, "Away time", "You were away from 1:00 PM to 2:05 PM (1 h 5 min).",
       "Stop at 1:00 PM"},
      {"a long run", span("long", "2025-03-03T19:00:00Z", ""), "2025-03-03T19:42:10Z", 10,
       "Long-running timer", "The timer passed 10 hours at 7:00 PM (42 min ago).", "Stop at 7:00 PM"},
      {"a long run just now, one hour", span("long", "2025-03-03T19:00:00Z", ""),
       "2025-03-03T19:00:30Z", 1, "Long-running timer",
       "The timer passed 1 hour at 7:00 PM (just now).", "Stop at 7:00 PM"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AwayNotice notice = awayNotice(c.span, c.now, c.hours);
    EXPECT_EQ(notice.summary, c.summary);
    EXPECT_EQ(notice.body, c.body);
    EXPECT_EQ(notice.keepLabel, "Keep the time");
    EXPECT_EQ(notice.stopLabel, c.stop);
    EXPECT_EQ(notice.removeLabel, "Remove the time");
  }
}

constexpr const char* kNotificationsXml = R"(<node><interface name="org.freedesktop.Notifications">
  <method name="Notify">
    <arg type="s" direction="in"/><arg type="u" direction="in"/><arg type="s" direction="in"/>
    <arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="as" direction="in"/>
    <arg type="a{sv}" direction="in"/><arg type="i" direction="in"/>
    <arg type="u" direction="out"/>
  </method>
  <method name="CloseNotification"><arg type="u" direction="in"/></method>
  <method name="GetCapabilities"><arg type="as" direction="out"/></method>
  <method name="GetServerInformation">
    <arg type="s" direction="out"/><arg type="s" direction="out"/>
    <arg type="s" direction="out"/><arg type="s" direction="out"/>
  </method>
  <signal name="ActionInvoked"><arg type="u"/><arg type="s"/></signal>
  <signal name="NotificationClosed"><arg type="u"/><arg type="u"/></signal>
</interface></node>)";

// The service's desktop in the app: idle samples scripted by the test, events forwarded to
// the notifier as the GTK desktop forwards them.
class NotifyingDesktop : public test::RecordingDesktop {
 public:
  std::optional<IdleSample> sampleIdle() override { return sample; }
  void emitEvent(const std::string& name) override {
    RecordingDesktop::emitEvent(name);
    if (name == "timer:away" && notifier) notifier->awayChanged();
  }
  std::optional<IdleSample> sample = IdleSample{milliseconds{0}, milliseconds{0}};
  Notifier* notifier = nullptr;
};

class NotifierOnBus : public test::ServiceTest {
 protected:
  static void SetUpTestSuite() { bus_.up(); }
  static void TearDownTestSuite() { bus_.down(); }

  void SetUp() override {
    ServiceTest::SetUp();
    server = std::make_unique<StandInService>(
        "org.freedesktop.Notifications", "/org/freedesktop/Notifications", kNotificationsXml,
        [this](const std::string& method, GVariant* args) -> GVariant* {
          if (method == "Notify") {
            guint32 replaces = 0;
            g_variant_get_child(args, 1, "u", &replaces);
            return g_variant_new("(u)", replaces ? replaces : ++lastId);
          }
          if (method == "GetCapabilities") {
            const char* caps[] = {"actions", "body", nullptr};
            return g_variant_new("(^as)", caps);
          }
          if (method == "GetServerInformation")
            return g_variant_new("(ssss)", "stand-in", "test", "1", "1.2");
          return g_variant_new("()");
        });
    ASSERT_TRUE(server->ok());
    log = std::make_unique<Log>(std::make_shared<spdlog::sinks::ostream_sink_mt>(shellLog));
    clock.set("2025-03-03T09:00:00Z");
    StateDoor::desktop(*app) = &desk;
    notifier = std::make_unique<Notifier>(*app, pool, ui, *log, [this] {
      ++attendedAsked;
      return attended;
    },
                                          [this] { shown = true; });
    desk.notifier = notifier.get();
    alpha = makeProject("Alpha", 7500);
  }

  void TearDown() override {
    desk.notifier = nullptr;
    // As the app quits: no worker waits for the UI thread once the hand-off is closed.
    ui.close();
    pool.stop();
    ui.drain();
    notifier.reset();
    StateDoor::desktop(*app) = nullptr;
    server.reset();
    ServiceTest::TearDown();
  }

  // The user works until now, then is away for `away` and comes back; the guard looks as its
  // task would.
  void awayFor(std::chrono::nanoseconds away) {
    look(std::chrono::seconds(0));
    clock.advance(away);
    look(away);
    look(std::chrono::seconds(0));
  }
  void look(std::chrono::nanoseconds idle) {
    desk.sample->idle = std::chrono::duration_cast<milliseconds>(idle);
    app->checkAway();
  }

  std::vector<StandInService::Call> notifies() {
    std::vector<StandInService::Call> out;
    for (auto& c : server->calls())
      if (c.method == "Notify") out.push_back(c);
    return out;
  }
  bool notifiedTimes(size_t n) {
    return runUntil([&] { return notifies().size() >= n; }) && notifies().size() == n;
  }
  // Answers notification id as the desktop would once the user clicks. The notifier learns its
  // id from the reply to Notify, which may come after the stand-in has recorded the call; an
  // answer that arrives first is ignored, as the desktop's would be, so wait for the reply.
  void invoke(guint32 id, const char* action) {
    EXPECT_TRUE(runUntil([&] {
      return shellLog.str().find("msg=\"away notification shown\"") != std::string::npos;
    })) << shellLog.str();
    g_dbus_connection_emit_signal(server->connection(), nullptr, "/org/freedesktop/Notifications",
                                  "org.freedesktop.Notifications", "ActionInvoked",
                                  g_variant_new("(us)", id, action), nullptr);
  }

  static inline testing::PrivateBus bus_;
  std::unique_ptr<StandInService> server;
  std::atomic<guint32> lastId{0};
  std::ostringstream shellLog;
  std::unique_ptr<Log> log;
  UiThread ui;
  WorkerPool pool{2};
  NotifyingDesktop desk;
  std::unique_ptr<Notifier> notifier;
  bool attended = false;
  std::atomic<int> attendedAsked{0};
  bool shown = false;
  Project alpha;
};

TEST_F(NotifierOnBus, AnAbsenceIsAskedInANotificationAndItsAnswerIsCarriedOut) {
  test::must(app->StartTimer(alpha.id, "docs"));
  clock.advance(minutes(21));
  awayFor(minutes(42));
  ASSERT_TRUE(notifiedTimes(1));
  auto call = notifies().front();
  // app name, replaces id, icon, summary, body, actions (id, label pairs), ...
  EXPECT_TRUE(call.parameters.starts_with("('Hourbeacon', 0, 'hourbeacon', 'Away time', "
                                          "'You were away from 9:21 AM to 10:03 AM (42 min).', "
                                          "['keep', 'Keep the time', 'stop', 'Stop at 9:21 AM', "
                                          "'remove', 'Remove the time', 'default', 'Show Hourbeacon'],"))
      << call.parameters;

  // The same span is not asked twice.
  app->checkAway();
  look(std::chrono::seconds(0));
  EXPECT_TRUE(notifiedTimes(1));

  // Clicking the notification itself shows the main window and answers nothing.
  invoke(1, "default");
  EXPECT_TRUE(runUntil([&] { return shown; }));
  EXPECT_TRUE(test::must(app->GetPendingAway()).has_value());

  invoke(1, "remove");
  ASSERT_TRUE(runUntil([&] {
    return shellLog.str().find("msg=\"away answered from a notification\"") != std::string::npos;
  })) << shellLog.str();
  EXPECT_NE(shellLog.str().find("choice=remove"), std::string::npos) << shellLog.str();
  EXPECT_FALSE(test::must(app->GetPendingAway()).has_value());
  auto timer = test::must(app->GetActiveTimer());
  ASSERT_TRUE(timer);
  // The 42 minutes are cut out of the timer: 21 worked minutes remain.
  EXPECT_EQ(timer->elapsedSeconds, 21 * 60);
}

TEST_F(NotifierOnBus, ALongRunStoppedFromTheNotification) {
  test::must(app->UpdateAwaySettings(0, 1));
  test::must(app->StartTimer(alpha.id, "docs"));
  for (int i = 0; i < 62; ++i) {
    clock.advance(minutes(1));
    look(std::chrono::seconds(0));
  }
  ASSERT_TRUE(notifiedTimes(1));
  EXPECT_NE(notifies().front().parameters.find("'Long-running timer', 'The timer passed 1 hour at "
                                               "10:00 AM"),
            std::string::npos)
      << notifies().front().parameters;
  invoke(1, "stop");
  ASSERT_TRUE(runUntil([&] { return !test::must(app->GetActiveTimer()).has_value(); }));
  auto entries = test::must(app->ListEntries("", 0));
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].durationSeconds, 3600);
}

TEST_F(NotifierOnBus, NoNotificationWhileTheMainWindowIsLookedAt) {
  attended = true;
  test::must(app->StartTimer(alpha.id, "docs"));
  clock.advance(minutes(5));
  awayFor(minutes(30));
  ASSERT_TRUE(test::must(app->GetPendingAway()).has_value());
  // Every timer:away was looked at (the window asked on the UI thread); then the workers can
  // be joined without one of them waiting for this thread.
  auto events = [&] {
    auto calls = desk.calls();
    return static_cast<int>(std::count(calls.begin(), calls.end(), "event timer:away"));
  };
  ASSERT_GE(events(), 1);
  ASSERT_TRUE(runUntil([&] { return attendedAsked.load() == events(); }));
  pool.stop();
  EXPECT_EQ(notifies().size(), 0u);
}

TEST_F(NotifierOnBus, EachFailedBackupIsToldOnceWithItsMessage) {
  notifier->backupFailed("mkdir /x/backups: Not a directory");
  ASSERT_TRUE(notifiedTimes(1));
  notifier->backupFailed("disk full");
  ASSERT_TRUE(notifiedTimes(2));
  auto calls = notifies();
  EXPECT_TRUE(calls[0].parameters.starts_with(
      "('Hourbeacon', 0, 'hourbeacon', 'Automatic backup failed', "
      "'mkdir /x/backups: Not a directory', [],"))
      << calls[0].parameters;
  // The second failure replaces the first notification instead of piling up.
  EXPECT_TRUE(calls[1].parameters.starts_with(
      "('Hourbeacon', 1, 'hourbeacon', 'Automatic backup failed', 'disk full',"))
      << calls[1].parameters;
}

TEST_F(NotifierOnBus, TheDailyReminderSaysNoTimerIsRunning) {
  notifier->remind("No timer is running");
  ASSERT_TRUE(notifiedTimes(1));
  EXPECT_TRUE(notifies()[0].parameters.starts_with(
      "('Hourbeacon', 0, 'hourbeacon', 'No timer is running', '', [],"))
      << notifies()[0].parameters;
}

}  // namespace
}  // namespace hb::shell
