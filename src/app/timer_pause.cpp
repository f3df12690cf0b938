// Pausing and resuming the active timer: closing and opening work intervals.

#include "app/service_state.hpp"
#include "store/database.hpp"
#include "store/timer_queries.hpp"

namespace hb {

Result<Timer> Service::PauseTimer() {
  std::lock_guard lock(timerMu);
  auto current = HB_TRY(GetActiveTimer());
  if (!current) return fail(ErrorKind::Conflict, "There is no timer to pause.");
  if (current->paused) return *current;
  const Instant now = clock();
  auto segment = HB_TRY(makeStorableTimerSegment(current->segmentStartedAt, now));
  {
    auto s = conn();
    auto tx = HB_TRY(s->begin());
    HB_TRY(
        store::insertTimerSegment(*s, segment.StartedAt, segment.EndedAt, segment.DurationSeconds));
    // The pause moment is now even when the interval's end moved to the next second, so that
    // a resume within that second is no clock change.
    HB_TRY(store::setTimerPausedAt(*s, timestamp(now)));
    HB_TRY(tx.commit());
  }
  log("timer.pause succeeded");
  syncTimerWindow();
  return reloadTimer();
}

Result<Timer> Service::ResumeTimer() {
  std::lock_guard lock(timerMu);
  auto current = HB_TRY(GetActiveTimer());
  if (!current) return fail(ErrorKind::Conflict, "There is no paused timer to resume.");
  if (!current->paused) return *current;
  {
    auto s = conn();
    const std::string pausedText = HB_TRY(store::readTimerPausedAt(*s));
    const Instant pausedAt = HB_TRY(parseStoredTime(pausedText));
    Instant now = clock();
    if (now < pausedAt)
      return fail(ErrorKind::Conflict, "Your system clock changed. Correct it before resuming.");
    HB_TRY(store::resumeTimerAt(*s, timestamp(now)));
  }
  log("timer.resume succeeded");
  syncTimerWindow();
  return reloadTimer();
}

// The timer as stored right after a change; it exists because the caller holds timerMu.
Result<Timer> Service::reloadTimer() {
  auto t = HB_TRY(GetActiveTimer());
  if (!t) return fail(ErrorKind::Conflict, "There’s no running timer.");
  return *t;
}

}  // namespace hb
