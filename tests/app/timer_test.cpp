// The timer state machine: start, pause, resume and stop through the fixed clock.

#include "bridge/codec.hpp"
#include "support/support.hpp"

namespace hb::test {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

// Each test gets the service from ServiceTest with its fixed clock, which reads
// 2025-01-31T14:05:09Z at first, as the expected start times show.
class Timers : public ServiceTest {
 protected:
  // alpha carries its own rate of 9000 cents an hour; plain has none, so timers on it take the
  // global rate.
  void SetUp() override {
    ServiceTest::SetUp();
    alpha = makeProject("Alpha", 9000);
    plain = makeProject("Plain");
  }
  // ListEntries gives the newest entry first, so reversing puts the entries in the order they were
  // worked; the interval tests index into that order.
  std::vector<Entry> entriesOldestFirst() {
    auto list = must(app->ListEntries("", 0));
    std::reverse(list.begin(), list.end());
    return list;
  }
  Project alpha, plain;
};

TEST_F(Timers, NoTimerIsNull) {
  EXPECT_FALSE(must(app->GetActiveTimer()).has_value());
}

TEST_F(Timers, StartReturnsTheNewTimerAndLogs) {
  // The description is trimmed before it is stored, and the rate is copied from the project at the
  // start.
  auto t = must(app->StartTimer(alpha.id, "  write docs  "));
  EXPECT_FALSE(t.paused);
  EXPECT_EQ(t.elapsedSeconds, 0);
  EXPECT_EQ(t.startedAt, "2025-01-31T14:05:09Z");
  EXPECT_EQ(t.segmentStartedAt, t.startedAt);
  EXPECT_EQ(t.projectName, "Alpha");
  EXPECT_EQ(t.description, "write docs");
  EXPECT_EQ(t.rateCents, 9000);
  auto stored = must(app->GetActiveTimer());
  ASSERT_TRUE(stored);
  // Comparing the JSON forms checks every field the bridge sends, not only the fields asserted
  // above.
  EXPECT_EQ(toJson(*stored), toJson(t));
  EXPECT_EQ(logLines(), (std::vector<std::string>{
                            "timer.start requested project_id=\"" + alpha.id + "\"",
                            "timer.start succeeded project_id=\"" + alpha.id + "\" rate_cents=9000",
                        }));
}

// 5 << 20 is 5,242,880 bytes; the log keeps the first 256 of them and notes the full size in
// bytes.
TEST_F(Timers, AHugeProjectIdAddsOnlyAShortLineToTheLog) {
  std::string huge(5 << 20, 'p');
  EXPECT_FALSE(app->StartTimer(huge, ""));
  auto lines = logLines();
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.front(), "timer.start requested project_id=\"" + std::string(256, 'p') +
                               "\"...(5242880 bytes)");
  // The whole log, including any lines written after the refusal, stays under 4 KiB.
  EXPECT_LT(logText->str().size(), 4096u);
}

TEST_F(Timers, StartUsesTheGlobalRateWithoutAProjectRate) {
  must(app->UpdateSettings("USD", 4200));
  EXPECT_EQ(must(app->StartTimer(plain.id, "")).rateCents, 4200);
}

// The description limit counts bytes after trimming: 1001 two-byte "é" make 2002 bytes and are
// refused, though they are only 1001 characters.
TEST_F(Timers, StartRefusals) {
  auto archived = makeProject("Old");
  must(app->SetProjectArchived(archived.id, true));
  struct Case {
    std::string project, description, message;
  } cases[] = {
      {"", "", "Project not found. Refresh and try again."},
      {"missing", "", "Project not found. Refresh and try again."},
      {archived.id, "", "Restore this project before tracking time."},
      {alpha.id, repeat("é", 1001), "Description must be 2,000 characters or fewer."},
      {alpha.id, std::string(2001, 'x'), "Description must be 2,000 characters or fewer."},
  };
  for (const auto& c : cases)
    EXPECT_EQ(errorOf(app->StartTimer(c.project, c.description)), c.message) << c.project;
  EXPECT_EQ(count("active_timer"), 0);
  auto lines = logLines();
  // Only the empty id and the unknown id fail at lookup; the archived project is found and then
  // refused, so it adds no such line.
  EXPECT_EQ(
      std::count_if(lines.begin(), lines.end(),
                    [](auto& l) { return l.starts_with("timer.start project lookup failed: "); }),
      2);
  // Trimmed first: 2000 bytes of text with spaces around it pass.
  must(app->StartTimer(alpha.id, "  " + repeat("é", 1000) + "  "));
}

// The refusal after a pause shows that a paused timer still holds the single active_timer row; the
// log shows the insert failing on the table's uniqueness.
TEST_F(Timers, SecondStartIsRefusedWhetherRunningOrPaused) {
  must(app->StartTimer(alpha.id, ""));
  EXPECT_EQ(errorOf(app->StartTimer(plain.id, "")), "A timer is already running. Stop it first.");
  clock.advance(seconds(5));
  must(app->PauseTimer());
  EXPECT_EQ(errorOf(app->StartTimer(plain.id, "")), "A timer is already running. Stop it first.");
  auto lines = logLines();
  EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](auto& l) {
    return l.starts_with("timer.start insert failed: UNIQUE constraint failed");
  }));
}

// Pausing writes no entry: each run interval is kept as a segment until the stop, which turns
// every segment into an entry.
TEST_F(Timers, StartPauseResumeStopWritesOneEntryPerInterval) {
  must(app->StartTimer(alpha.id, "build"));
  clock.advance(milliseconds(10700));
  auto paused = must(app->PauseTimer());
  EXPECT_TRUE(paused.paused);
  // Elapsed time counts whole seconds, so 10.7 s shows as 10.
  EXPECT_EQ(paused.elapsedSeconds, 10);
  clock.advance(seconds(100));  // paused time is never recorded
  auto resumed = must(app->ResumeTimer());
  EXPECT_FALSE(resumed.paused);
  EXPECT_EQ(resumed.segmentStartedAt, "2025-01-31T14:06:59.7Z");
  clock.advance(milliseconds(5600));
  // Each interval is floored on its own, 10 + 5, rather than the 16.3 s total.
  EXPECT_EQ(must(app->PauseTimer()).elapsedSeconds, 15);  // 10.7 s + 5.6 s
  must(app->ResumeTimer());
  clock.advance(seconds(90));
  auto last = must(app->StopTimer(""));
  auto entries = entriesOldestFirst();
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0].startedAt, "2025-01-31T14:05:09Z");
  EXPECT_EQ(entries[0].endedAt, "2025-01-31T14:05:19.7Z");
  EXPECT_EQ(entries[1].startedAt, "2025-01-31T14:06:59.7Z");
  EXPECT_EQ(entries[1].endedAt, "2025-01-31T14:07:05.3Z");
  EXPECT_EQ(entries[2].endedAt, "2025-01-31T14:08:35.3Z");
  for (const auto& e : entries) {
    EXPECT_EQ(e.description, "build");
    EXPECT_EQ(e.rateCents, 9000);
    EXPECT_EQ(e.projectId, alpha.id);
  }
  // All three entries share one created_at, the stop moment, so they were written together at the
  // stop.
  EXPECT_EQ(scalar("SELECT COUNT(DISTINCT created_at)||'|'||MIN(created_at) FROM entries"),
            "1|2025-01-31T14:08:35.3Z");
  EXPECT_EQ(last.id, entries[2].id);
  EXPECT_EQ(last.durationSeconds, 90);
  // 90 s at 9000 cents an hour is 90 × 9000 / 3600 = 225 cents; the earlier intervals are not part
  // of the returned entry.
  EXPECT_EQ(last.valueCents, 225);
  EXPECT_FALSE(must(app->GetActiveTimer()).has_value());
  EXPECT_EQ(count("active_timer_segments"), 0);
  EXPECT_EQ(logLines().back(),
            "timer.stop succeeded entry_id=\"" + last.id + "\" duration_seconds=90");
}

// The three paused hours are ignored: the entry ends at the pause, 14:05:09 plus 90 s.
TEST_F(Timers, StopOfAPausedTimerEndsAtThePause) {
  must(app->StartTimer(plain.id, ""));
  clock.advance(seconds(90));
  must(app->PauseTimer());
  clock.advance(std::chrono::hours(3));
  auto last = must(app->StopTimer("  final words "));
  EXPECT_EQ(last.endedAt, "2025-01-31T14:06:39Z");
  // A description given to the stop replaces the start's, trimmed.
  EXPECT_EQ(last.description, "final words");
  EXPECT_EQ(last.valueCents, 188);  // 90 s at 7500 ¢/h
  EXPECT_EQ(count("entries"), 1);
}

// A blank stop text, after trimming, keeps the start text; an overlong one fails the stop and
// leaves the timer in place, as the count of 1 shows.
TEST_F(Timers, BlankStopDescriptionKeepsTheStartDescription) {
  must(app->StartTimer(plain.id, "from start"));
  clock.advance(seconds(1));
  EXPECT_EQ(must(app->StopTimer(" \t ")).description, "from start");
  must(app->StartTimer(plain.id, ""));
  clock.advance(seconds(1));
  EXPECT_EQ(errorOf(app->StopTimer(std::string(2001, 'x'))),
            "Description must be 2,000 characters or fewer.");
  EXPECT_EQ(count("active_timer"), 1);
}

TEST_F(Timers, SubSecondIntervalStillBecomesAnEntry) {
  // A start with a fraction, as a real clock gives: the stored texts then sort in time order.
  clock.set("2025-01-31T14:05:09.3Z");
  must(app->StartTimer(plain.id, ""));
  clock.advance(milliseconds(400));
  auto last = must(app->StopTimer(""));
  // 0.4 s floors to 0 seconds and 0 cents, yet the interval is still stored as an entry.
  EXPECT_EQ(last.durationSeconds, 0);
  EXPECT_EQ(last.valueCents, 0);
  EXPECT_EQ(count("entries"), 1);
}

// Resume on a running timer and pause on a paused one return the timer as it is, log nothing and
// add no segment: three more paused seconds leave elapsed at 3.
TEST_F(Timers, NoOpPauseAndResumeReturnTheTimerSilently) {
  must(app->StartTimer(plain.id, ""));
  auto running = must(app->ResumeTimer());
  EXPECT_FALSE(running.paused);
  clock.advance(seconds(3));
  must(app->PauseTimer());
  clearLog();
  clock.advance(seconds(3));
  auto again = must(app->PauseTimer());
  EXPECT_TRUE(again.paused);
  EXPECT_EQ(again.elapsedSeconds, 3);
  EXPECT_TRUE(logLines().empty());
  EXPECT_EQ(count("active_timer_segments"), 1);
}

TEST_F(Timers, WithoutATimer) {
  EXPECT_EQ(errorOf(app->PauseTimer()), "There is no timer to pause.");
  EXPECT_EQ(errorOf(app->ResumeTimer()), "There is no paused timer to resume.");
  EXPECT_EQ(errorOf(app->StopTimer("")), "There’s no running timer.");
}

// A clock earlier than, or equal to, the segment start is refused, and the refusal writes nothing:
// no entry, no segment, and the row stays unpaused.
TEST_F(Timers, ClockMovedBackRefusesAndChangesNothing) {
  must(app->StartTimer(plain.id, ""));
  clock.advance(-std::chrono::hours(1));
  const std::string clockMessage = "Your system clock changed. Check the clock before saving.";
  EXPECT_EQ(errorOf(app->PauseTimer()), clockMessage);
  EXPECT_EQ(errorOf(app->StopTimer("")), clockMessage);
  clock.advance(std::chrono::hours(1));  // exactly the start: still no time has passed
  EXPECT_EQ(errorOf(app->PauseTimer()), clockMessage);
  EXPECT_EQ(count("entries"), 0);
  EXPECT_EQ(count("active_timer_segments"), 0);
  EXPECT_EQ(scalar("SELECT paused_at IS NULL FROM active_timer"), "1");
  clock.advance(seconds(10));
  must(app->PauseTimer());
  // Resume before the pause moment is refused; at exactly the pause moment it works.
  clock.advance(-seconds(1));
  EXPECT_EQ(errorOf(app->ResumeTimer()), "Your system clock changed. Correct it before resuming.");
  EXPECT_TRUE(must(app->GetActiveTimer())->paused);
  clock.advance(seconds(1));
  EXPECT_FALSE(must(app->ResumeTimer()).paused);
}

// The rate is copied at the start, so later changes to the project rate or the global rate reach
// neither the timer nor its entry.
TEST_F(Timers, RateChangesDoNotTouchARunningTimer) {
  must(app->StartTimer(alpha.id, ""));
  alpha.rateCents = 1;
  must(app->SaveProject(alpha));
  must(app->UpdateSettings("USD", 2));
  clock.advance(seconds(60));
  EXPECT_EQ(must(app->GetActiveTimer())->rateCents, 9000);
  EXPECT_EQ(must(app->StopTimer("")).rateCents, 9000);
  EXPECT_EQ(scalar("SELECT rate_cents FROM entries"), "9000");
}

// A row with no segment start: the segment start falls back to started_at, so the stop an hour
// later records 3600 s.
TEST_F(Timers, VersionOneTimerRowCountsFromItsStart) {
  must(stateOf(*app).conn()->run(
      "INSERT INTO active_timer(singleton,project_id,description,started_at,rate_cents) "
      "VALUES(1,?,'legacy','2025-01-31T13:05:09Z',3600)",
      plain.id));
  auto t = must(app->GetActiveTimer());
  ASSERT_TRUE(t);
  EXPECT_EQ(t->segmentStartedAt, "2025-01-31T13:05:09Z");
  auto last = must(app->StopTimer(""));
  EXPECT_EQ(last.startedAt, "2025-01-31T13:05:09Z");
  EXPECT_EQ(last.durationSeconds, 3600);
  EXPECT_EQ(last.description, "legacy");
}

// A paused row with no stored segments has nothing to turn into entries, so the stop refuses and
// keeps the row.
TEST_F(Timers, PausedTimerWithoutIntervalsCannotStop) {
  must(stateOf(*app).conn()->run(
      "INSERT INTO active_timer(singleton,project_id,started_at,rate_cents,paused_at) "
      "VALUES(1,?,'2025-01-31T13:05:09Z',1,'2025-01-31T13:06:09Z')",
      plain.id));
  EXPECT_EQ(errorOf(app->StopTimer("")),
            "The paused timer has no recorded work intervals. Restore a valid backup.");
  EXPECT_EQ(count("active_timer"), 1);
}

// The pause and resume make two 30 s segments, so the stop inserts two entries; the trigger aborts
// the second, and the test checks that the first is rolled back with it.
TEST_F(Timers, AFailedStopLeavesTimerAndEntriesAsBefore) {
  must(app->StartTimer(plain.id, "keep"));
  clock.advance(seconds(30));
  must(app->PauseTimer());
  must(app->ResumeTimer());
  clock.advance(seconds(30));
  // Make the second entry insert fail inside the stop's transaction.
  must(stateOf(*app).conn()->exec(
      "CREATE TRIGGER fail_second BEFORE INSERT ON entries "
      "WHEN (SELECT COUNT(*) FROM entries)>=1 BEGIN SELECT RAISE(ABORT,'disk trouble'); END"));
  // The timer row is joined into one text so that any change to it shows in the comparison.
  std::string before = scalar(
      "SELECT project_id||description||started_at||COALESCE(paused_at,'')||"
      "COALESCE(segment_started_at,'') FROM active_timer");
  EXPECT_EQ(errorOf(app->StopTimer("")), "disk trouble");
  EXPECT_EQ(count("entries"), 0);
  EXPECT_EQ(count("active_timer_segments"), 1);
  EXPECT_EQ(scalar("SELECT project_id||description||started_at||COALESCE(paused_at,'')||"
                   "COALESCE(segment_started_at,'') FROM active_timer"),
            before);
  // After the trigger is dropped the same timer stops normally, with both entries.
  must(stateOf(*app).conn()->exec("DROP TRIGGER fail_second"));
  must(app->StopTimer(""));
  EXPECT_EQ(count("entries"), 2);
}

// makeTimerSegment floors the duration (0.99 s gives 0), refuses an end equal to the start with
// the clock message, and fails on a start it cannot parse.
TEST(TimerSegments, MakeAndRead) {
  auto start = "2025-01-31T14:05:09Z";
  auto seg = makeTimerSegment(start, *parseRFC3339("2025-01-31T14:05:09.99Z"));
  ASSERT_TRUE(seg);
  EXPECT_EQ(seg->StartedAt, start);
  EXPECT_EQ(seg->EndedAt, "2025-01-31T14:05:09.99Z");
  EXPECT_EQ(seg->DurationSeconds, 0);
  EXPECT_EQ(errorOf(makeTimerSegment(start, *parseRFC3339(start))),
            "Your system clock changed. Check the clock before saving.");
  EXPECT_FALSE(makeTimerSegment("yesterday", *parseRFC3339(start)));
}

}  // namespace
}  // namespace hb::test
