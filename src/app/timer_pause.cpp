// Pausing and resuming the active timer: closing and opening work intervals.

#include "app/state.hpp"
#include "store/change_queries.hpp"
#include "store/database.hpp"
#include "store/sync_timer_queries.hpp"
#include "store/timer_queries.hpp"

namespace hb {

Result<Timer> App::PauseTimer() {
  std::unique_lock lock(state_->timerMu_);
  return pauseTimerHeld(lock);
}

// Pausing a timer that is already paused returns it unchanged and writes nothing.
Result<Timer> App::pauseTimerHeld(std::unique_lock<std::mutex>& lock) {
  auto current = HB_TRY(GetActiveTimer());
  if (!current) return fail(ErrorKind::Conflict, "There is no timer to pause.");
  if (current->paused) return *current;
  const Instant now = state_->now();
  // The interval is built before the transaction opens, so a clock behind the interval's start
  // fails here with nothing written.
  auto segment = HB_TRY(makeStorableTimerSegment(current->segmentStartedAt, now));
  {
    auto s = state_->conn();
    auto tx = HB_TRY(s->begin());
    // The timer's image before the pause goes into the recorded change.
    const auto before = HB_TRY(store::timerImage(*s));
    HB_TRY(
        store::insertTimerSegment(*s, segment.StartedAt, segment.EndedAt, segment.DurationSeconds));
    // The pause moment is now even when the interval's end moved to the next second, so that
    // a resume within that second is no clock change.
    HB_TRY(store::setTimerPausedAt(*s, timestamp(now)));
    HB_TRY(store::recordTimerChange(*s, now, store::change::kPaused, store::change::kByTimer,
                                    before));
    HB_TRY(tx.commit());
  }
  log("timer.pause succeeded");
  const auto window = state_->readTimerWindowNote("timer window sync");
  // The timer is read again under the lock, so the result shows the paused state just written.
  auto paused = state_->readChangedTimer();
  lock.unlock();
  state_->followTimerWindow(window);
  return paused;
}

Result<Timer> App::ResumeTimer() {
  std::unique_lock lock(state_->timerMu_);
  return resumeTimerHeld(lock);
}

// Resuming a timer that is already running returns it unchanged.
Result<Timer> App::resumeTimerHeld(std::unique_lock<std::mutex>& lock) {
  auto current = HB_TRY(GetActiveTimer());
  if (!current) return fail(ErrorKind::Conflict, "There is no paused timer to resume.");
  if (!current->paused) return *current;
  {
    auto s = state_->conn();
    const std::string pausedText = HB_TRY(store::readTimerPausedAt(*s));
    const Instant pausedAt = HB_TRY(parseStoredTime(pausedText));
    Instant now = state_->now();
    // Only a now before the pause moment fails; a now equal to it is accepted.
    if (now < pausedAt)
      return fail(ErrorKind::Conflict, "Your system clock changed. Correct it before resuming.");
    auto tx = HB_TRY(s->begin());
    const auto before = HB_TRY(store::timerImage(*s));
    // A new work interval opens at now.
    HB_TRY(store::resumeTimerAt(*s, timestamp(now)));
    HB_TRY(store::recordTimerChange(*s, now, store::change::kResumed, store::change::kByTimer,
                                    before));
    HB_TRY(tx.commit());
  }
  log("timer.resume succeeded");
  const auto window = state_->readTimerWindowNote("timer window sync");
  auto resumed = state_->readChangedTimer();
  lock.unlock();
  state_->followTimerWindow(window);
  return resumed;
}

// Fails as Conflict when no timer is stored.
Result<Timer> App::State::readChangedTimer() {
  auto t = HB_TRY(store::readActiveTimer(*conn()));
  if (!t) return fail(ErrorKind::Conflict, "There’s no running timer.");
  return *t;
}

}  // namespace hb
