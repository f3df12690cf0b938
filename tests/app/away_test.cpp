// The away-time guard: detection through a scripted idle source and the fixed clock, the
// recorded spans and the three answers' effect on the timer, its entries and their values.

#include "app/away.hpp"
#include "bridge/codec.hpp"
#include "support/support.hpp"
#include "core/quoting.hpp"

namespace hb::test {
namespace {

using std::chrono::hours;
using std::chrono::milliseconds;
using std::chrono::minutes;
using std::chrono::seconds;

// Whole milliseconds of an instant difference (which gtest cannot print as it is).
template <typename D>
int64_t msOf(D d) {
  // duration_cast truncates toward zero, so 2.9999 s reads as 2999.
  return std::chrono::duration_cast<milliseconds>(d).count();
}

// A recording desktop whose idle source the test sets before each look.
class IdleDesktop : public RecordingDesktop {
 public:
  // Returns whatever the test last stored. A reset sample makes the desktop report that it has no
  // idle source.
  std::optional<IdleSample> sampleIdle() override { return sample; }
  // Both values start at zero. look() changes only `idle`, so the second value stays zero in the
  // service tests.
  std::optional<IdleSample> sample = IdleSample{milliseconds{0}, milliseconds{0}};
};

// ---- The detector alone

TEST(AwayDetectorTest, ReportsTheGapBetweenTwoInputs) {
  AwayDetector d;
  Instant t0 = at("2025-03-03T09:00:00Z");
  // Each minute m the idle count is m minutes, so the last input stays at t0 and no gap is
  // reported yet.
  EXPECT_FALSE(d.observe(t0, {milliseconds{0}, {}}));
  // Idle for 42 minutes: the last input stays at t0.
  for (int m = 1; m <= 42; ++m) EXPECT_FALSE(d.observe(t0 + minutes(m), {minutes(m), {}}));
  // Back: the last input was 400 ms before this look.
  auto gap = d.observe(t0 + minutes(42) + seconds(1), {milliseconds{400}, {}});
  // The return is the look at 09:42:01 minus 400 ms of idle, which is 09:42:00.6.
  ASSERT_TRUE(gap);
  EXPECT_EQ(timestamp(gap->from), "2025-03-03T09:00:00Z");
  EXPECT_EQ(timestamp(gap->to), "2025-03-03T09:42:00.6Z");
}

// Input arrives at most 900 ms before each of 600 one-second looks. Whatever gaps the detector
// reports, none may exceed 3 s.
TEST(AwayDetectorTest, SteadyInputMakesNoLongGap) {
  AwayDetector d;
  Instant t0 = at("2025-03-03T09:00:00Z");
  for (int i = 0; i < 600; ++i) {
    auto gap = d.observe(t0 + seconds(i), {milliseconds{(i * 137) % 900}, {}});
    if (gap) {
      EXPECT_LE(msOf(gap->to - gap->from), 3000) << i;
    }
  }
}

TEST(AwayDetectorTest, ASleepThatTheIdleCountLeavesOutIsOneAbsence) {
  // X11 and GNOME count idle time on the monotonic clock, which stops during a sleep.
  AwayDetector d;
  Instant t0 = at("2025-03-03T18:00:00Z");
  // The 10 s idle at t0+10s fixes the last input before the sleep at t0, and the gap starts there.
  // The second value of 8 hours is given beside an idle of only 15 s.
  EXPECT_FALSE(d.observe(t0, {milliseconds{0}, milliseconds{0}}));
  EXPECT_FALSE(d.observe(t0 + seconds(10), {seconds(10), milliseconds{0}}));
  // Asleep for 8 hours from t0+10s; 5 s after waking nobody has touched anything yet.
  EXPECT_FALSE(d.observe(t0 + hours(8) + seconds(15), {seconds(15), hours(8)}));
  EXPECT_FALSE(d.observe(t0 + hours(8) + seconds(16), {seconds(16), hours(8)}));
  // A key at t0+8h+20s.
  auto gap = d.observe(t0 + hours(8) + seconds(21), {seconds(1), hours(8)});
  // The look at t0+8h+21s with 1 s idle places the key at t0+8h+20s, which is 02:00:20 the next
  // day.
  ASSERT_TRUE(gap);
  EXPECT_EQ(timestamp(gap->from), "2025-03-03T18:00:00Z");
  EXPECT_EQ(timestamp(gap->to), "2025-03-04T02:00:20Z");
  // A look right after the return reports nothing more.
  EXPECT_FALSE(d.observe(t0 + hours(8) + seconds(22), {seconds(2), hours(8)}));
}

// With no idle count, the 2 hours in the second value alone reveal the absence. Up to three looks
// are allowed for it to show, and its end must lie within 3 s of two hours after t0.
TEST(AwayDetectorTest, WithoutAnIdleCountASleepIsTheAbsence) {
  AwayDetector d;
  Instant t0 = at("2025-03-03T18:00:00Z");
  EXPECT_FALSE(d.observe(t0, {std::nullopt, milliseconds{0}}));
  EXPECT_FALSE(d.observe(t0 + seconds(1), {std::nullopt, milliseconds{0}}));
  std::optional<Absence> gap;
  for (int s = 2; s <= 4 && !gap; ++s)
    gap = d.observe(t0 + hours(2) + seconds(s), {std::nullopt, hours(2)});
  ASSERT_TRUE(gap);
  EXPECT_EQ(timestamp(gap->from), "2025-03-03T18:00:00Z");
  EXPECT_GE(msOf(gap->to - gap->from), 2 * 3600 * 1000);
  EXPECT_LE(msOf(gap->to - gap->from), 2 * 3600 * 1000 + 3000);
}

TEST(AwayDetectorTest, AClockSetBackStartsAgainInsteadOfReportingAGap) {
  AwayDetector d;
  Instant t0 = at("2025-03-03T09:00:00Z");
  EXPECT_FALSE(d.observe(t0, {milliseconds{0}, {}}));
  // Moving the clock back an hour reports no gap. The 30 s idle at 08:00:30 makes 08:00 the last
  // input, and the zero idle at 08:20 then ends a gap from 08:00, so detection restarted from the
  // new time.
  EXPECT_FALSE(d.observe(t0 - hours(1), {milliseconds{0}, {}}));
  EXPECT_FALSE(d.observe(t0 - hours(1) + seconds(30), {seconds(30), {}}));
  auto gap = d.observe(t0 - hours(1) + minutes(20), {milliseconds{0}, {}});
  ASSERT_TRUE(gap);
  EXPECT_EQ(timestamp(gap->from), "2025-03-03T08:00:00Z");
  EXPECT_EQ(timestamp(gap->to), "2025-03-03T08:20:00Z");
}

// ---- The service

class AwayGuardTest : public ServiceTest {
 protected:
  // The fixed clock starts at 09:00, and Alpha's rate of 7500 cents an hour is the $75/h that the
  // value checks below rely on.
  void SetUp() override {
    ServiceTest::SetUp();
    clock.set("2025-03-03T09:00:00Z");
    StateDoor::desktop(*app) = &desk;
    alpha = makeProject("Alpha", 7500);
  }
  // Detaches the member desktop before the base class tears the app down. The step is skipped when
  // no app is left.
  void TearDown() override {
    if (app) StateDoor::desktop(*app) = nullptr;
    ServiceTest::TearDown();
  }
  // One look with the user's last input `idle` ago.
  void look(std::chrono::nanoseconds idle) {
    // Set before checkAway, so the guard sees this look's idle time.
    desk.sample->idle = std::chrono::duration_cast<milliseconds>(idle);
    app->checkAway();
  }
  // The user works for `d`, with a look every 30 seconds as the guard's task would make.
  void work(std::chrono::nanoseconds d) {
    // Steps are 30 s with a shorter last step, so the clock ends exactly `d` later. For example,
    // 20 minutes make 40 looks, each with fresh input.
    for (std::chrono::nanoseconds done{0}; done < d; done += seconds(30)) {
      clock.advance(std::min<std::chrono::nanoseconds>(seconds(30), d - done));
      look(seconds(0));
    }
  }
  // The user works until now, then is away for `away` and comes back.
  void awayFor(std::chrono::nanoseconds away) {
    // Makes three looks: input now, then a look `away` later with idle `away` so the last input is
    // still the start, then zero idle, the return that closes the span.
    look(seconds(0));
    clock.advance(away);
    look(away);
    look(seconds(0));
  }
  AwaySpan pending() {
    // Throws so that a test reading a span fails at once when none is pending.
    auto p = must(app->GetPendingAway());
    if (!p) throw std::runtime_error("no pending away time");
    return *p;
  }
  std::vector<Entry> entriesOldestFirst() {
    // Reversed so that index 0 is the earliest entry, the order the assertions below read.
    auto list = must(app->ListEntries("", 0));
    std::reverse(list.begin(), list.end());
    return list;
  }
  Project alphaNow() {
    for (auto& p : must(app->ListProjects(true)))
      if (p.id == alpha.id) return p;
    throw std::runtime_error("no Alpha");
  }
  int awayEvents() {
    // Counts desktop calls equal to "event timer:away", the announcement sent when a span is
    // recorded and when it is answered.
    auto calls = desk.calls();
    return static_cast<int>(std::count(calls.begin(), calls.end(), "event timer:away"));
  }

  IdleDesktop desk;
  Project alpha;
};

TEST_F(AwayGuardTest, AnAbsenceOfAtLeastTheThresholdIsRecordedAndAnnounced) {
  must(app->StartTimer(alpha.id, "docs"));
  // The timer runs from 09:00. The last input is at 09:21:00.5 and the return is 42 minutes later
  // at 10:03:00.5. The span records both of these times and the timer's own start.
  clock.advance(minutes(21) + milliseconds(500));
  awayFor(minutes(42));
  auto span = pending();
  EXPECT_EQ(span.kind, "away");
  EXPECT_EQ(span.startedAt, "2025-03-03T09:21:00.5Z");
  EXPECT_EQ(span.endedAt, "2025-03-03T10:03:00.5Z");
  EXPECT_EQ(span.timerStartedAt, "2025-03-03T09:00:00Z");
  EXPECT_EQ(awayEvents(), 1);
  auto lines = logLines();
  EXPECT_EQ(lines.back(), "timer.away recorded id=" + quote(span.id) +
                              " kind=away started_at=2025-03-03T09:21:00.5Z "
                              "ended_at=2025-03-03T10:03:00.5Z");
  // Nothing changes without an answer: the timer runs on from its start.
  auto t = must(app->GetActiveTimer());
  ASSERT_TRUE(t);
  EXPECT_FALSE(t->paused);
  EXPECT_EQ(t->segmentStartedAt, "2025-03-03T09:00:00Z");
  // With no answer, the timer keeps one open interval from 09:00, so elapsedSeconds is still 0.
  EXPECT_EQ(t->elapsedSeconds, 0);
  // Looking again records nothing more.
  look(seconds(0));
  EXPECT_EQ(count("away_spans"), 1);
}

// Each case sets the away minutes with the long-run threshold at 0, starts and maybe pauses a
// timer, clears the desktop calls, and is then away for its time. None of the cases may record a
// span or send an event. An away threshold of 0 turns the guard off.
TEST_F(AwayGuardTest, NothingIsRecordedBelowTheThresholdOffPausedOrWithoutTimer) {
  struct Case {
    const char* name;
    int64_t awayMinutes;
    bool timer, paused;
    std::chrono::nanoseconds away;
  };
  const Case cases[] = {
      {"just below the default", 10, true, false, minutes(10) - milliseconds(1)},
      {"guard off", 0, true, false, hours(5)},
      {"paused timer", 10, true, true, hours(1)},
      {"no timer", 10, false, false, hours(1)},
      {"below a raised threshold", 30, true, false, minutes(29)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    must(app->UpdateAwaySettings(c.awayMinutes, 0));
    if (c.timer) must(app->StartTimer(alpha.id, ""));
    clock.advance(minutes(1));
    if (c.paused) must(app->PauseTimer());
    desk.clear();
    awayFor(c.away);
    EXPECT_EQ(count("away_spans"), 0);
    EXPECT_EQ(awayEvents(), 0);
    if (c.timer) must(app->StopTimer(""));
    clock.advance(minutes(1));
  }
  // At the threshold exactly it counts.
  must(app->UpdateAwaySettings(10, 0));
  must(app->StartTimer(alpha.id, ""));
  clock.advance(minutes(1));
  awayFor(minutes(10));
  EXPECT_EQ(count("away_spans"), 1);
}

// The last input is at 09:00 and the timer starts at 09:30. The span is clipped to the timer's
// start and ends at the 09:45 return.
TEST_F(AwayGuardTest, AnAbsenceThatBeganBeforeTheTimerCountsFromItsStart) {
  look(seconds(0));
  clock.advance(minutes(30));
  must(app->StartTimer(alpha.id, ""));  // started from elsewhere while nobody was here
  clock.advance(minutes(15));
  look(minutes(45));
  look(seconds(0));
  auto span = pending();
  EXPECT_EQ(span.startedAt, "2025-03-03T09:30:00Z");
  EXPECT_EQ(span.endedAt, "2025-03-03T09:45:00Z");
}

// The timer starts at 09:00 and the user is back at 10:00. After keeping the span and working 30
// more minutes, the entry holds all 90 minutes: 1.5 h × 7500 = 11,250 cents.
TEST_F(AwayGuardTest, KeepLeavesTheTimerAndItsValueAsTheyWere) {
  must(app->StartTimer(alpha.id, ""));
  clock.advance(minutes(20));
  awayFor(minutes(40));
  auto span = pending();
  auto before = must(app->GetActiveTimer());
  desk.clear();
  must(app->KeepAwayTime(span.id));
  EXPECT_EQ(toJson(*must(app->GetActiveTimer())), toJson(*before));
  EXPECT_FALSE(must(app->GetPendingAway()));
  // Keeping the span sends only the announcement and leaves the window alone.
  EXPECT_EQ(desk.calls(), (std::vector<std::string>{"event timer:away"}));
  EXPECT_EQ(scalar("SELECT resolution FROM away_spans"), "keep");
  clock.advance(minutes(30));
  auto e = must(app->StopTimer(""));
  EXPECT_EQ(e.durationSeconds, 90 * 60);
  EXPECT_EQ(e.valueCents, 11250);
}

TEST_F(AwayGuardTest, RemoveMakesTheSpanAPauseExactToTheCent) {
  must(app->StartTimer(alpha.id, "report"));
  // 1,290 s of work at $75/h is 2,687.5 cents, which rounds up.
  clock.advance(seconds(1290));
  awayFor(minutes(42) + milliseconds(250));
  auto span = pending();
  clock.advance(seconds(30));  // reading the dialog
  desk.clear();
  auto t = must(app->RemoveAwayTime(span.id));
  EXPECT_FALSE(t.paused);
  EXPECT_EQ(t.elapsedSeconds, 1290);
  // The new interval starts at the return, not at the answer 30 s later, so the time spent reading
  // the dialog still counts.
  EXPECT_EQ(t.segmentStartedAt, span.endedAt);
  EXPECT_EQ(desk.calls(), (std::vector<std::string>{"size 440x96", "show", "event timer:changed",
                                                   "event timer:away"}));
  EXPECT_FALSE(must(app->GetPendingAway()));
  // 15 minutes after coming back the timer stops: two entries, the away time in neither.
  clock.set("2025-03-03T10:19:00.25Z");
  must(app->StopTimer(""));
  auto list = entriesOldestFirst();
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].startedAt, "2025-03-03T09:00:00Z");
  EXPECT_EQ(list[0].endedAt, "2025-03-03T09:21:30Z");
  EXPECT_EQ(list[0].durationSeconds, 1290);
  EXPECT_EQ(list[0].valueCents, 2688);
  // The second entry runs from the return to the stop: 930 s, and 930 × 7500 / 3600 is 1,937.5
  // cents.
  EXPECT_EQ(list[1].startedAt, "2025-03-03T10:03:30.25Z");
  EXPECT_EQ(list[1].endedAt, "2025-03-03T10:19:00.25Z");
  EXPECT_EQ(list[1].durationSeconds, 930);
  EXPECT_EQ(list[1].valueCents, 1938);  // 1,937.5 rounds up
  // The project total is the sum of the two rounded entries.
  EXPECT_EQ(alphaNow().valueCents, 2688 + 1938);
}

// Input and timer start are both at 09:00, so the whole span lies in the open interval. Removing
// it moves that interval's start to the 09:50 return and writes no closed-segment row.
TEST_F(AwayGuardTest, RemoveRightAfterTheStartOnlyMovesTheOpenStart) {
  look(seconds(0));
  must(app->StartTimer(alpha.id, ""));
  clock.advance(minutes(50));
  look(minutes(50));
  look(seconds(0));
  auto t = must(app->RemoveAwayTime(pending().id));
  EXPECT_EQ(t.elapsedSeconds, 0);
  EXPECT_EQ(t.segmentStartedAt, "2025-03-03T09:50:00Z");
  EXPECT_EQ(count("active_timer_segments"), 0);
}

TEST_F(AwayGuardTest, StopAtTheStartEndsTheEntryWhenTheUserLeft) {
  // The user works 09:00–09:10, pauses until 09:15, and works again until 09:16:30, then is away
  // three hours. Stop-at-start ends the entry at 09:16:30: 90 s × 7500 / 3600 = 187.5, stored as
  // 188.
  must(app->StartTimer(alpha.id, "audit"));
  clock.advance(minutes(10));
  must(app->PauseTimer());
  clock.advance(minutes(5));
  must(app->ResumeTimer());
  clock.advance(seconds(90));
  awayFor(hours(3));
  auto span = pending();
  desk.clear();
  auto e = must(app->StopAtAwayStart(span.id));
  EXPECT_EQ(e.startedAt, "2025-03-03T09:15:00Z");
  EXPECT_EQ(e.endedAt, "2025-03-03T09:16:30Z");
  EXPECT_EQ(e.durationSeconds, 90);
  EXPECT_EQ(e.valueCents, 188);
  EXPECT_EQ(e.description, "audit");
  EXPECT_FALSE(must(app->GetActiveTimer()));
  EXPECT_EQ(desk.calls(), (std::vector<std::string>{"hide", "size 320x140",
                                                   "event timer:changed", "event timer:away"}));
  // The work before the pause is its own entry, 10 minutes worth 1,250 cents. The project's hours
  // hold both parts, 600 + 90 seconds.
  auto list = entriesOldestFirst();
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].endedAt, "2025-03-03T09:10:00Z");
  EXPECT_EQ(list[0].valueCents, 1250);
  EXPECT_NEAR(alphaNow().hours, (600 + 90) / 3600.0, 1e-9);
  EXPECT_EQ(scalar("SELECT resolution FROM away_spans"), "stop");
}

// The span begins at the timer's start, so there is no closed work for a stopped entry to hold.
// The refusal leaves the timer running and adds no entry.
TEST_F(AwayGuardTest, StopAtTheStartWithNoWorkBeforeItIsRefused) {
  look(seconds(0));
  must(app->StartTimer(alpha.id, ""));
  clock.advance(minutes(50));
  look(minutes(50));
  look(seconds(0));
  EXPECT_EQ(errorOf(app->StopAtAwayStart(pending().id)),
            "No work was recorded before you left, so there is nothing to save. Keep or remove "
            "the time instead.");
  EXPECT_TRUE(must(app->GetActiveTimer()));
  EXPECT_EQ(count("entries"), 0);
}

// Each case runs with each of the three answers on a fresh timer: 20 minutes of work, 15 minutes
// away, then the case's action. The answer must fail with the case's message and change nothing.
// "unknown span" sends an id that matches no span.
TEST_F(AwayGuardTest, AnswersThatNoLongerFitAreRefusedAndChangeNothing) {
  struct Case {
    const char* name;
    std::function<void(const std::string& id)> meanwhile;
    std::string message;
  };
  const std::string changed =
      "The timer changed after this away time was recorded. Nothing was changed.";
  const Case cases[] = {
      {"answered already", [&](const std::string& id) { must(app->KeepAwayTime(id)); },
       "This away time was already handled."},
      {"unknown span", [](const std::string&) {}, "This away time no longer exists. Refresh and try again."},
      {"timer paused", [&](const std::string&) { must(app->PauseTimer()); }, changed},
      {"paused and resumed",
       [&](const std::string&) {
         must(app->PauseTimer());
         clock.advance(seconds(5));
         must(app->ResumeTimer());
       },
       changed},
      {"timer stopped", [&](const std::string&) { must(app->StopTimer("")); }, changed},
      {"another timer",
       [&](const std::string&) {
         must(app->StopTimer(""));
         clock.advance(seconds(5));
         must(app->StartTimer(alpha.id, ""));
       },
       changed},
      {"clock set back before the return",
       [&](const std::string&) { clock.advance(-minutes(30)); },
       "This away time lies in the future. Check the system clock, then try again."},
  };
  using Choice = std::function<std::string(const std::string&)>;
  const std::pair<const char*, Choice> choices[] = {
      {"keep", [&](const std::string& id) { return errorOf(app->KeepAwayTime(id)); }},
      {"remove", [&](const std::string& id) { return errorOf(app->RemoveAwayTime(id)); }},
      {"stop", [&](const std::string& id) { return errorOf(app->StopAtAwayStart(id)); }},
  };
  for (const auto& c : cases) {
    for (const auto& [choiceName, choice] : choices) {
      SCOPED_TRACE(std::string(c.name) + " / " + choiceName);
      must(app->StartTimer(alpha.id, ""));
      work(minutes(20));
      awayFor(minutes(15));
      auto span = pending();
      // The span starts 15 minutes before now, at the first look in awayFor, which had zero idle.
      EXPECT_EQ(span.startedAt, timestamp(clock.now - minutes(15)));
      c.meanwhile(span.id);
      const std::string id = std::string(c.name) == "unknown span" ? "no-such-span" : span.id;
      // Snapshots the timer, the entries, the closed segments and the span's resolution ('-' while
      // unanswered), all compared again after the refused answer.
      auto timerBefore = must(app->GetActiveTimer());
      const auto entriesBefore = count("entries");
      const auto segmentsBefore = count("active_timer_segments");
      const auto resolution =
          scalar("SELECT COALESCE(resolution,'-') FROM away_spans WHERE id=?1", span.id);
      EXPECT_EQ(choice(id), c.message);
      auto timerAfter = must(app->GetActiveTimer());
      EXPECT_EQ(timerAfter.has_value(), timerBefore.has_value());
      if (timerAfter && timerBefore) {
        EXPECT_EQ(toJson(*timerAfter), toJson(*timerBefore));
      }
      EXPECT_EQ(count("entries"), entriesBefore);
      EXPECT_EQ(count("active_timer_segments"), segmentsBefore);
      EXPECT_EQ(scalar("SELECT COALESCE(resolution,'-') FROM away_spans WHERE id=?1", span.id),
                resolution);
      // An hour later any running timer is stopped and a minute passes, so the next round starts
      // its own timer at a new time.
      clock.advance(hours(1));
      if (must(app->GetActiveTimer())) must(app->StopTimer(""));
      clock.advance(minutes(1));
    }
  }
}

// Pausing makes the recorded span stale. It is no longer offered, not even after the timer
// resumes.
TEST_F(AwayGuardTest, AStalePendingSpanIsNotOfferedAfterAPause) {
  must(app->StartTimer(alpha.id, ""));
  clock.advance(minutes(20));
  awayFor(minutes(15));
  ASSERT_TRUE(must(app->GetPendingAway()));
  must(app->PauseTimer());
  EXPECT_FALSE(must(app->GetPendingAway()));
  clock.advance(minutes(1));
  must(app->ResumeTimer());
  EXPECT_FALSE(must(app->GetPendingAway()));
}

TEST_F(AwayGuardTest, TwoUnansweredSpansAreOfferedInTurnAndBothCanBeRemoved) {
  // The user is away 09:10–09:30, works until 09:40, then is away until 10:10. The older span is
  // offered first.
  must(app->StartTimer(alpha.id, ""));
  clock.advance(minutes(10));
  awayFor(minutes(20));
  work(minutes(10));
  awayFor(minutes(30));
  auto first = pending();
  EXPECT_EQ(first.startedAt, "2025-03-03T09:10:00Z");
  must(app->RemoveAwayTime(first.id));
  auto second = pending();
  EXPECT_EQ(second.startedAt, "2025-03-03T09:40:00Z");
  auto t = must(app->RemoveAwayTime(second.id));
  // After both removals, 10 + 10 minutes remain closed, and the open interval starts at the 10:10
  // return.
  EXPECT_EQ(t.elapsedSeconds, 20 * 60);
  EXPECT_EQ(t.segmentStartedAt, "2025-03-03T10:10:00Z");
}

TEST_F(AwayGuardTest, AnUnansweredSpanSurvivesARestart) {
  // The span runs 09:25–10:00. The app is detached, its state closed and the app destroyed, then
  // it is reopened on the same database file two minutes later with the same clock and desktop.
  must(app->StartTimer(alpha.id, ""));
  clock.advance(minutes(25));
  awayFor(minutes(35));
  const auto id = pending().id;
  StateDoor::desktop(*app) = nullptr;
  must(stateOf(*app).close());
  app.reset();

  clock.advance(minutes(2));
  auto opened = must(NewApp(dir.file("tockly.sqlite"), nullptr));
  app = std::move(opened);
  StateDoor::clock(*app) = clock.fn();
  StateDoor::desktop(*app) = &desk;
  // The new process's first look only learns where it stands.
  desk.sample->idle = hours(3);
  app->checkAway();
  EXPECT_EQ(count("away_spans"), 1);
  auto span = pending();
  EXPECT_EQ(span.id, id);
  // Removing the span that survived the restart keeps the 25 minutes before it and restarts the
  // interval at its 10:00 end.
  auto t = must(app->RemoveAwayTime(id));
  EXPECT_EQ(t.elapsedSeconds, 25 * 60);
  EXPECT_EQ(t.segmentStartedAt, "2025-03-03T10:00:00Z");
}

TEST_F(AwayGuardTest, TheLongRunningGuardOffersItsChoicesOnce) {
  // The away guard is off and the long-run threshold is 10 h. One hour is closed (09:00–10:00) and
  // the timer is paused until 11:00, so the tenth hour of timer time ends at 20:00. At 19:59:59
  // nothing is recorded; at 20:00:03 a "long" span starting 20:00:00 with no end appears.
  must(app->UpdateAwaySettings(0, 10));
  must(app->StartTimer(alpha.id, "marathon"));
  clock.advance(hours(1));
  must(app->PauseTimer());
  clock.advance(hours(1));
  must(app->ResumeTimer());  // open interval from 11:00; 1 h already closed
  clock.set("2025-03-03T19:59:59Z");
  look(seconds(0));
  EXPECT_EQ(count("away_spans"), 0);
  clock.set("2025-03-03T20:00:03Z");
  look(seconds(0));
  auto span = pending();
  EXPECT_EQ(span.kind, "long");
  EXPECT_EQ(span.startedAt, "2025-03-03T20:00:00Z");
  EXPECT_EQ(span.endedAt, "");
  EXPECT_EQ(awayEvents(), 1);
  must(app->KeepAwayTime(span.id));
  // After keep, five more hours on the same timer record no second span.
  clock.advance(hours(5));
  look(seconds(0));
  EXPECT_EQ(count("away_spans"), 1);
  EXPECT_EQ(awayEvents(), 2);  // the recording and the answer; no second offer
}

TEST_F(AwayGuardTest, LongRunningRemoveAndStopUseTheMomentTheThresholdPassed) {
  // The two-hour threshold passes at 11:00 and is seen at the 12:00 look. Remove keeps 09:00–11:00
  // closed and restarts the interval at 12:00.
  must(app->UpdateAwaySettings(0, 2));
  must(app->StartTimer(alpha.id, ""));
  clock.advance(hours(3));
  look(seconds(0));
  auto t = must(app->RemoveAwayTime(pending().id));
  EXPECT_EQ(t.elapsedSeconds, 2 * 3600);
  EXPECT_EQ(t.segmentStartedAt, "2025-03-03T12:00:00Z");
  clock.advance(minutes(1));
  must(app->StopTimer(""));

  clock.advance(minutes(1));
  must(app->StartTimer(alpha.id, ""));
  clock.advance(hours(2) + minutes(7));
  look(seconds(0));
  // The second timer starts at 12:02. Stop-at-start ends its entry when its second hour ends, at
  // 14:02: 2 h × 7500 = 15,000 cents.
  auto e = must(app->StopAtAwayStart(pending().id));
  EXPECT_EQ(e.startedAt, "2025-03-03T12:02:00Z");
  EXPECT_EQ(e.endedAt, "2025-03-03T14:02:00Z");
  EXPECT_EQ(e.valueCents, 15000);
}

// With the long-run threshold at 0, even 200 hours record nothing.
TEST_F(AwayGuardTest, LongRunningGuardOff) {
  must(app->UpdateAwaySettings(10, 0));
  must(app->StartTimer(alpha.id, ""));
  clock.advance(hours(200));
  look(seconds(0));
  EXPECT_EQ(count("away_spans"), 0);
}

// Without an idle source, nothing is recorded even after 20 hours, well past the default 10-hour
// long-run threshold.
TEST_F(AwayGuardTest, AShellWithoutIdleSourceRecordsNothing) {
  desk.sample.reset();
  must(app->StartTimer(alpha.id, ""));
  app->checkAway();
  clock.advance(hours(20));
  app->checkAway();
  EXPECT_EQ(count("away_spans"), 0);
  EXPECT_EQ(awayEvents(), 0);
}

// The defaults are 10 minutes and 10 hours. One past each end of 0–1,440 and 0–168 is refused with
// its message, and both ends are accepted. The general settings stay as they were, and the schema
// is at migration 2.
TEST_F(AwayGuardTest, SettingsHaveDefaultsLimitsAndLeaveTheOtherSettingsAlone) {
  auto d = must(app->GetAwaySettings());
  EXPECT_EQ(d.awayMinutes, 10);
  EXPECT_EQ(d.longRunHours, 10);
  struct Case {
    int64_t away, longRun;
    std::string message;
  };
  const Case bad[] = {
      {-1, 10, "Enter an away threshold between 0 and 1,440 minutes."},
      {1441, 10, "Enter an away threshold between 0 and 1,440 minutes."},
      {10, -1, "Enter a long-running threshold between 0 and 168 hours."},
      {10, 169, "Enter a long-running threshold between 0 and 168 hours."},
  };
  for (const auto& c : bad) EXPECT_EQ(errorOf(app->UpdateAwaySettings(c.away, c.longRun)), c.message);
  auto saved = must(app->UpdateAwaySettings(1440, 168));
  EXPECT_EQ(saved.awayMinutes, 1440);
  EXPECT_EQ(toJson(must(app->GetAwaySettings())), toJson(saved));
  must(app->UpdateAwaySettings(0, 0));
  EXPECT_EQ(toJson(must(app->GetAwaySettings())),
            Json::parse(R"({"awayMinutes":0,"longRunHours":0})"));
  EXPECT_EQ(toJson(must(app->GetSettings())),
            Json::parse(R"({"currency":"USD","globalRateCents":7500})"));
  EXPECT_EQ(scalar("SELECT MAX(version) FROM schema_migrations"), "2");
}

class AwayBridge : public BridgeServiceTest {};

// Runs the same answers through the bridge by method name, with JSON argument arrays. The local
// desktop is detached before it goes out of scope.
TEST_F(AwayBridge, TheAnswersAreCallableByName) {
  IdleDesktop desk;
  StateDoor::desktop(*app) = &desk;
  clock.set("2025-03-03T09:00:00Z");
  must(call("StartTimer", Json::array({project.id, ""})));
  // Input at 09:00, then 12 minutes idle, then a return, gives a span from 09:00 to 09:12.
  app->checkAway();
  clock.advance(minutes(12));
  desk.sample->idle = minutes(12);
  app->checkAway();
  desk.sample->idle = milliseconds(0);
  app->checkAway();
  auto span = must(call("GetPendingAway", Json::array()));
  EXPECT_EQ(span["kind"], "away");
  EXPECT_EQ(span["startedAt"], "2025-03-03T09:00:00Z");
  EXPECT_EQ(span["endedAt"], "2025-03-03T09:12:00Z");
  auto timer = must(call("RemoveAwayTime", Json::array({span["id"]})));
  EXPECT_EQ(timer["segmentStartedAt"], "2025-03-03T09:12:00Z");
  EXPECT_EQ(must(call("GetPendingAway", Json::array())), Json(nullptr));
  EXPECT_EQ(must(call("UpdateAwaySettings", Json::array({5, 8}))),
            Json::parse(R"({"awayMinutes":5,"longRunHours":8})"));
  StateDoor::desktop(*app) = nullptr;
}

}  // namespace
}  // namespace hb::test
