// The floating timer window follows the timer; timer:changed after every change.

#include "support/support.hpp"

namespace hb::test {
namespace {

using std::chrono::seconds;
using Calls = std::vector<std::string>;

// Every test attaches a RecordingDesktop, which records each call the service makes to the window
// as a line of text.
class TimerWindow : public ServiceTest {
 protected:
  void SetUp() override {
    ServiceTest::SetUp();
    app->attachDesktop(&desktop);
    project = makeProject("Alpha");
  }
  RecordingDesktop desktop;
  Project project;
};

// A show sizes the window for a live timer, then shows it, then sends the event; a hide hides
// first, then restores the idle size, then sends the event.
const Calls kShown{"size 440x96", "show", "event timer:changed"};
const Calls kHidden{"hide", "size 320x140", "event timer:changed"};

// A hide by the user lasts only until the next change, since every successful change shows the
// window again.
TEST_F(TimerWindow, EachSuccessfulChangeSyncsTheWindow) {
  must(app->StartTimer(project.id, ""));
  EXPECT_EQ(desktop.calls(), kShown);
  desktop.clear();
  app->HideFloatingTimer();  // the user hid it; a pause brings it back
  EXPECT_EQ(desktop.calls(), Calls{"hide"});
  desktop.clear();
  clock.advance(seconds(5));
  must(app->PauseTimer());
  EXPECT_EQ(desktop.calls(), kShown);
  desktop.clear();
  must(app->ResumeTimer());
  EXPECT_EQ(desktop.calls(), kShown);
  desktop.clear();
  clock.advance(seconds(5));
  must(app->StopTimer(""));
  EXPECT_EQ(desktop.calls(), kHidden);
  EXPECT_EQ(desktop.timer().width, 320);
  EXPECT_FALSE(desktop.timer().visible);
}

// Failed calls and no-op calls must not touch the window; StopTimer fails here because no time has
// passed since the start.
TEST_F(TimerWindow, FailuresAndNoOpsLeaveItAlone) {
  EXPECT_FALSE(app->StartTimer("missing", ""));
  EXPECT_FALSE(app->PauseTimer());
  EXPECT_FALSE(app->StopTimer(""));
  must(app->StartTimer(project.id, ""));
  desktop.clear();
  must(app->ResumeTimer());  // already running
  EXPECT_FALSE(app->StartTimer(project.id, ""));
  EXPECT_FALSE(app->StopTimer(""));  // clock has not moved
  clock.advance(seconds(1));
  must(app->PauseTimer());
  desktop.clear();
  must(app->PauseTimer());  // already paused
  EXPECT_TRUE(desktop.calls().empty());
}

// ShowFloatingTimer sizes by whether a timer exists, idle 320x140 or live 440x96, and shows even
// when there is no timer.
TEST_F(TimerWindow, ShowSizesByStateAndAlwaysShows) {
  app->ShowFloatingTimer();
  EXPECT_EQ(desktop.calls(), (Calls{"size 320x140", "show", "event timer:changed"}));
  must(app->StartTimer(project.id, ""));
  clock.advance(seconds(1));
  must(app->PauseTimer());
  desktop.clear();
  app->ShowFloatingTimer();
  EXPECT_EQ(desktop.calls(), kShown);
}

// Closing keeps the live size, and the timer itself is untouched.
TEST_F(TimerWindow, ClosingOnlyHides) {
  must(app->StartTimer(project.id, ""));
  desktop.clear();
  app->onTimerWindowClosing();
  EXPECT_EQ(desktop.calls(), Calls{"hide"});
  EXPECT_EQ(desktop.timer().width, 440);
  EXPECT_TRUE(must(app->GetActiveTimer()).has_value());
}

// With no desktop attached the start makes no calls, so onApplicationStarted alone must bring the
// window in line with the stored timer.
TEST_F(TimerWindow, ApplicationStartFollowsTheStoredTimer) {
  app->onApplicationStarted();
  EXPECT_EQ(desktop.calls(), kHidden);
  desktop.clear();
  app->attachDesktop(nullptr);
  must(app->StartTimer(project.id, ""));  // started by an earlier run
  app->attachDesktop(&desktop);
  app->onApplicationStarted();
  EXPECT_EQ(desktop.calls(), kShown);
}

// Without the segments table the timer cannot be read; both paths log their error under their own
// prefix and make no window call.
TEST_F(TimerWindow, ReadErrorsAreLoggedNotPassedOn) {
  must(stateOf(*app).conn()->exec("DROP TABLE active_timer_segments"));
  clearLog();
  stateOf(*app).syncTimerWindow();
  app->ShowFloatingTimer();
  EXPECT_TRUE(desktop.calls().empty());
  auto lines = logLines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_TRUE(lines[0].starts_with("timer window sync: no such table")) << lines[0];
  EXPECT_TRUE(lines[1].starts_with("timer window open: no such table")) << lines[1];
}

// noteTimerWindow hands out tokens in decision order; followTimerWindow ignores a token older than
// one it has already told.
TEST_F(TimerWindow, AChangeOvertakenByALaterOneIsNotTold) {
  // Two changes decided in this order under the timer lock whose calls reach the window in
  // the other order: the later change's state stays.
  auto& state = stateOf(*app);
  const auto started = state.noteTimerWindow(true);
  const auto stopped = state.noteTimerWindow(false);
  state.followTimerWindow(stopped);
  state.followTimerWindow(started);
  EXPECT_EQ(desktop.calls(), kHidden);
  EXPECT_FALSE(desktop.timer().visible);
  // The user's request still opens the window, sized for the latest state told.
  desktop.clear();
  // openTimerWindow with an old token still shows, but sizes for the stopped state, 320x140.
  state.openTimerWindow(started);
  EXPECT_EQ(desktop.calls(), (Calls{"size 320x140", "show", "event timer:changed"}));
  // A newer note is told.
  desktop.clear();
  state.followTimerWindow(state.noteTimerWindow(true));
  EXPECT_EQ(desktop.calls(), kShown);
}

TEST_F(TimerWindow, WithoutADesktopTheTimerStillWorks) {
  app->attachDesktop(nullptr);
  must(app->StartTimer(project.id, ""));
  clock.advance(seconds(2));
  must(app->PauseTimer());
  must(app->ResumeTimer());
  clock.advance(seconds(2));
  must(app->StopTimer(""));
  app->ShowFloatingTimer();
  app->HideFloatingTimer();
  EXPECT_TRUE(desktop.calls().empty());
  EXPECT_EQ(count("entries"), 2);
}

// An id longer than 128 characters is logged as invalid-id; one of exactly 128 is written in full.
TEST_F(TimerWindow, SelectionLogLine) {
  app->LogTimerSelection(project.id, 3, true);
  app->LogTimerSelection("", 0, false);
  app->LogTimerSelection(std::string(129, 'x'), 1, false);
  app->LogTimerSelection(std::string(128, 'x'), 1, false);
  EXPECT_EQ(
      logLines(),
      (Calls{
          "timer.selection project_id=\"" + project.id + "\" active_projects=3 start_pending=true",
          "timer.selection project_id=\"\" active_projects=0 start_pending=false",
          "timer.selection project_id=\"invalid-id\" active_projects=1 start_pending=false",
          "timer.selection project_id=\"" + std::string(128, 'x') +
              "\" active_projects=1 start_pending=false"}));
  EXPECT_TRUE(desktop.calls().empty());
}

// Only http, https and mailto with text after the colon are opened, the scheme in any case;
// leading spaces, empty text and other schemes give an Invalid error and no desktop call.
TEST_F(TimerWindow, OnlyWebAndMailAddressesReachTheBrowser) {
  struct Case {
    std::string url;
    bool opened;
  };
  const std::vector<Case> cases{
      {"https://pay.example.com/invoice?id=7", true},
      {"HTTP://Example.com/", true},
      {"mailto:billing@example.com", true},
      {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},
      {"https:", false},
      {"  https://example.com", false},
      {"", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    desktop.clear();
    auto r = app->BrowserOpenURL(c.url);
    EXPECT_EQ(r.has_value(), c.opened);
    if (c.opened) {
      EXPECT_EQ(desktop.calls(), Calls{"open-url " + c.url});
    } else {
      EXPECT_EQ(r.error().message, "Only web and mail addresses can be opened.");
      EXPECT_TRUE(r.error().is(ErrorKind::Invalid));
      EXPECT_TRUE(desktop.calls().empty());
    }
  }
  // Without a desktop even a valid address fails, with its own message.
  app->attachDesktop(nullptr);
  EXPECT_EQ(errorOf(app->BrowserOpenURL("https://example.com")), "No desktop browser is available.");
}

}  // namespace
}  // namespace hb::test
