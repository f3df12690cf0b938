// Pausing and resuming the active timer: closing and opening work intervals.

#include "app/service_state.hpp"
#include "store/database.hpp"

namespace hb {

Result<Timer> Service::PauseTimer() {
  std::lock_guard lock(timerMu);
  auto current = GetActiveTimer();
  if (!current) return std::unexpected(current.error());
  if (!*current) return fail("There is no timer to pause.");
  if ((*current)->paused) return **current;
  const Instant now = clock();
  auto segment = makeStorableTimerSegment((*current)->segmentStartedAt, now);
  if (!segment) return std::unexpected(segment.error());
  {
    auto s = conn();
    auto tx = s->begin();
    if (!tx) return std::unexpected(tx.error());
    if (auto r = s->run(
            "INSERT INTO active_timer_segments(singleton,started_at,ended_at,duration_seconds) "
            "VALUES(1,?,?,?)",
            segment->StartedAt, segment->EndedAt, segment->DurationSeconds);
        !r)
      return std::unexpected(r.error());
    // The pause moment is now even when the interval's end moved to the next second, so that
    // a resume within that second is no clock change.
    if (auto r = s->run("UPDATE active_timer SET paused_at=? WHERE singleton=1", timestamp(now));
        !r)
      return std::unexpected(r.error());
    HB_TRY(tx->commit());
  }
  log("timer.pause succeeded");
  syncTimerWindow();
  return reloadTimer();
}

Result<Timer> Service::ResumeTimer() {
  std::lock_guard lock(timerMu);
  auto current = GetActiveTimer();
  if (!current) return std::unexpected(current.error());
  if (!*current) return fail("There is no paused timer to resume.");
  if (!(*current)->paused) return **current;
  {
    auto s = conn();
    std::string pausedText;
    {
      auto st = s->queryOne("SELECT paused_at FROM active_timer WHERE singleton=1");
      if (!st) return std::unexpected(st.error());
      pausedText = st->text(0);
    }
    auto pausedAt = parseRFC3339(pausedText);
    if (!pausedAt)
      return fail("parsing time " + quote(pausedText) + ": not an RFC 3339 time stamp");
    Instant now = clock();
    if (now < *pausedAt) return fail("Your system clock changed. Correct it before resuming.");
    if (auto r =
            s->run("UPDATE active_timer SET paused_at=NULL,segment_started_at=? WHERE singleton=1",
                   timestamp(now));
        !r)
      return std::unexpected(r.error());
  }
  log("timer.resume succeeded");
  syncTimerWindow();
  return reloadTimer();
}

// The timer as stored right after a change; it exists because the caller holds timerMu.
Result<Timer> Service::reloadTimer() {
  auto t = GetActiveTimer();
  if (!t) return std::unexpected(t.error());
  if (!*t) return fail("There’s no running timer.");
  return **t;
}

}  // namespace hb
