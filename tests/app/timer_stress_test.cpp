// Several threads drive the timer at once: at most one timer, every committed stop turned into
// exactly its intervals, no deadlock. Run under ThreadSanitizer by scripts/test.

#include <atomic>
#include <barrier>
#include <thread>

#include "support/support.hpp"

namespace hb::test {
namespace {

class TimerConcurrency : public ServiceTest {};

TEST_F(TimerConcurrency, StressKeepsOneTimerAndExactEntries) {
  RecordingDesktop desktop;
  app->attachDesktop(&desktop);
  auto project = makeProject("Alpha");
  // A clock that moves forward a second at every reading, shared by all threads: an interval
  // within one second may end at the next second instead (interval_order_test.cpp), which
  // the count of running stops below could not tell.
  std::atomic<int64_t> ticks{0};
  const Instant base = clock.now;
  StateDoor::clock(*app) = [&] { return base + std::chrono::seconds(++ticks); };

  std::mutex stoppedMu;
  std::vector<std::string> stopped;  // the last entry id of each successful stop
  constexpr int kThreads = 4, kRounds = 300;
  std::barrier start(kThreads);
  // Each thread cycles through every operation, starting at its own place in the cycle.
  enum Op { kStart, kPause, kResume, kPauseAgain, kStop, kShow, kHide, kList };
  constexpr Op kCycle[] = {kStart, kPause, kResume, kPauseAgain, kStop, kShow, kHide, kList};
  constexpr int kCycleLength = sizeof kCycle / sizeof kCycle[0];
  auto worker = [&](int seed) {
    start.arrive_and_wait();
    for (int i = 0; i < kRounds; ++i) {
      switch (kCycle[(i + seed * 2) % kCycleLength]) {
        case kStart:
          (void)app->StartTimer(project.id, "t");
          break;
        case kPause:
        case kPauseAgain:
          (void)app->PauseTimer();
          break;
        case kResume:
          (void)app->ResumeTimer();
          break;
        case kStop:
          if (auto e = app->StopTimer("")) {
            std::lock_guard lock(stoppedMu);
            stopped.push_back(e->id);
          }
          break;
        case kShow:
          app->ShowFloatingTimer();
          break;
        case kHide:
          app->HideFloatingTimer();
          break;
        case kList:
          (void)app->ListEntries("", 5);
          break;
      }
      (void)app->GetActiveTimer();
    }
  };
  {
    std::vector<std::jthread> threads;
    for (int t = 0; t < kThreads; ++t) threads.emplace_back(worker, t);
  }

  // The changes are serialised, so the entries follow from the logged successes: one per
  // real pause, plus one per stop of a running timer (its last entry ends at the stop, when it
  // was created), less the intervals of a timer still open at the end.
  auto lines = logLines();
  auto pauses = std::count(lines.begin(), lines.end(), "timer.pause succeeded");
  int64_t runningStops = 0;
  for (const auto& id : stopped)
    runningStops += scalar("SELECT ended_at=created_at FROM entries WHERE id=?1", id) == "1";
  EXPECT_GT(stopped.size(), 0u);
  EXPECT_GT(pauses, 0);
  EXPECT_LE(count("active_timer"), 1);
  EXPECT_EQ(count("entries"), pauses + runningStops - count("active_timer_segments"));
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM entries WHERE ended_at<=started_at"), "0");
  // Each stop's entries share one created_at, and no two stops share one.
  EXPECT_EQ(scalar("SELECT COUNT(DISTINCT created_at) FROM entries"),
            std::to_string(stopped.size()));
}

}  // namespace
}  // namespace hb::test
