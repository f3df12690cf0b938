// The active timer: reading it, starting it and stopping it into entries.

#include <fmt/format.h>

#include "app/state.hpp"
#include "core/ids.hpp"
#include "core/limits.hpp"
#include "core/quoting.hpp"
#include "core/utf8.hpp"
#include "store/change_queries.hpp"
#include "store/database.hpp"
#include "store/project_queries.hpp"
#include "store/sync_timer_queries.hpp"
#include "store/timer_queries.hpp"

namespace hb {

namespace {
using limits::kMaxDescription;
constexpr const char* kClockChanged = "Your system clock changed. Check the clock before saving.";
}  // namespace

// Reads without the timer lock; pause and resume call it while they already hold that lock.
Result<std::optional<Timer>> App::GetActiveTimer() {
  auto s = state_->conn();
  return store::readActiveTimer(*s);
}

// A now equal to or before the start fails as Conflict rather than giving an empty or negative
// interval; the duration counts whole seconds from start to now.
Result<timerSegment> makeTimerSegment(const std::string& start, Instant now) {
  const Instant begin = HB_TRY(parseStoredTime(start));
  if (now <= begin) return fail(ErrorKind::Conflict, kClockChanged);
  return timerSegment{start, timestamp(now), wholeSeconds(begin, now)};
}

Result<timerSegment> makeStorableTimerSegment(const std::string& start, Instant now) {
  auto segment = makeTimerSegment(start, now);
  // A failure passes through unchanged, so a clock set back is not moved forward here.
  if (!segment || segment->EndedAt > start) return segment;
  // An end whose text would sort before the start's (both within one second) is written as
  // the next whole second: under a second more, where the row check would refuse the
  // interval and with it the pause or the stop.
  return makeTimerSegment(start, endSortingAfter(start, now));
}

// Takes the timer lock and hands it on, so the held variant can release it before following the
// window.
Result<Timer> App::StartTimer(const std::string& projectId, const std::string& descriptionIn) {
  std::unique_lock lock(state_->timerMu_);
  return startTimerHeld(lock, projectId, descriptionIn);
}

Result<Timer> App::startTimerHeld(std::unique_lock<std::mutex>& lock, const std::string& projectId,
                                  const std::string& descriptionIn) {
  log("timer.start requested project_id=" + quoteForLog(projectId));
  Timer timer;
  {
    auto s = state_->conn();
    std::optional<int64_t> projectRate;
    bool archived = false;
    // The lookup runs in a lambda so that any failure while reading the project is mapped to one
    // of the messages below.
    Status lookup = [&]() -> Status {
      auto project = HB_TRY(store::readProjectForTimer(*s, projectId));
      timer.projectName = project.name;
      projectRate = project.rateCents;
      archived = project.archived;
      return {};
    }();
    if (!lookup) {
      log("timer.start project lookup failed: " + lookup.error().message);
      // Only NotFound names the field; every other lookup error becomes Internal.
      if (lookup.error().is(ErrorKind::NotFound))
        return fail(ErrorKind::NotFound, "projectId", "Project not found. Refresh and try again.");
      return fail(ErrorKind::Internal,
                  "Could not read the project. See hourbeacon.log for details.");
    }
    if (archived)
      return fail(ErrorKind::Conflict, "projectId", "Restore this project before tracking time.");
    const int64_t globalRate = HB_TRY(store::readSettings(*s)).globalRateCents;
    // A project without its own rate takes the global rate from the settings.
    timer.rateCents = projectRate.value_or(globalRate);
    timer.description = std::string(trimSpace(descriptionIn));
    // The limit applies to the trimmed description.
    if (timer.description.size() > kMaxDescription)
      return fail(ErrorKind::Invalid, "description", limits::kDescriptionTooLong);
    timer.startedAt = timestamp(state_->now());
    // The first work interval starts with the timer.
    timer.segmentStartedAt = timer.startedAt;
    timer.projectId = projectId;
    // The start and its record of changes are one write.
    auto tx = HB_TRY(s->begin());
    auto ins = store::insertActiveTimer(*s, projectId, timer.description, timer.startedAt,
                                        timer.rateCents);
    // A failed insert is told apart by counting timers: any running timer means Conflict, while
    // none, or a count that fails, means Internal.
    if (!ins) {
      log("timer.start insert failed: " + ins.error().message);
      auto timers = store::countActiveTimers(*s);
      const bool exists = timers && *timers > 0;
      if (!exists)
        return fail(ErrorKind::Internal,
                    "Could not save the running timer. See hourbeacon.log for details.");
      return fail(ErrorKind::Conflict, "A timer is already running. Stop it first.");
    }
    // The start is recorded with no prior image, since no timer existed before it.
    HB_TRY(store::recordTimerChange(*s, state_->now(), store::change::kStarted,
                                    store::change::kByTimer, std::nullopt));
    HB_TRY(tx.commit());
  }
  log(fmt::format("timer.start succeeded project_id={} rate_cents={}", quoteForLog(projectId),
                  timer.rateCents));
  // The window note is read while the lock is held; the window is followed only after the lock is
  // released.
  const auto window = state_->readTimerWindowNote("timer window sync");
  lock.unlock();
  state_->followTimerWindow(window);
  return timer;
}

// Writes one entry per segment under a fresh id, each with the project, description and rate of
// `last`; the returned entry describes the last segment written. Runs in the caller's transaction.
Result<Entry> writeStoppedTimer(Session& s, Entry last, const std::vector<timerSegment>& segments,
                                Instant now, const char* kind, const char* cause) {
  const std::string nowText = timestamp(now);
  // The timer's image is read before it is deleted, so the stop change can carry it.
  const auto timerBefore = HB_TRY(store::timerImage(s));
  auto changes = HB_TRY(store::ChangeWriter::open(s, now));
  for (const auto& seg : segments) {
    const std::string id = HB_TRY(newID());
    HB_TRY(store::insertStoppedEntry(s, id, last.projectId, last.description, seg.StartedAt,
                                     seg.EndedAt, last.rateCents, nowText));
    // Each entry's creation is recorded with the given kind and cause and no prior image.
    HB_TRY(changes.recordEntry(s, id, kind, cause, std::nullopt));
    last.id = id;
    last.startedAt = seg.StartedAt;
    last.endedAt = seg.EndedAt;
    last.durationSeconds = seg.DurationSeconds;
  }
  HB_TRY(store::deleteActiveTimer(s));
  HB_TRY(changes.recordTimer(s, store::change::kStopped, cause, timerBefore));
  HB_TRY(changes.finish(s));
  return last;
}

Result<Entry> App::StopTimer(const std::string& descriptionIn) {
  std::unique_lock lock(state_->timerMu_);
  log("timer.stop requested");
  Entry last;
  {
    auto s = state_->conn();
    auto tx = HB_TRY(s->begin());
    auto running = HB_TRY(store::readActiveTimer(*s));
    if (!running) return fail(ErrorKind::Conflict, "There’s no running timer.");
    Instant now = state_->now();
    auto segments = HB_TRY(store::readTimerSegments(*s));
    // A running timer adds its open interval ending now; a paused one already has all its
    // intervals stored.
    if (!running->paused)
      segments.push_back(HB_TRY(makeStorableTimerSegment(running->segmentStartedAt, now)));
    // A paused timer with no stored intervals has nothing to turn into entries.
    if (segments.empty())
      return fail(ErrorKind::Internal,
                  "The paused timer has no recorded work intervals. Restore a valid backup.");
    std::string_view trimmed = trimSpace(descriptionIn);
    last.projectId = running->projectId;
    last.projectName = running->projectName;
    // An empty or all-space description keeps the timer's own.
    last.description = trimmed.empty() ? running->description : std::string(trimmed);
    last.rateCents = running->rateCents;
    if (last.description.size() > kMaxDescription)
      return fail(ErrorKind::Invalid, "description", limits::kDescriptionTooLong);
    last = HB_TRY(writeStoppedTimer(*s, std::move(last), segments, now,
                                    store::change::kCreated, store::change::kByTimer));
    HB_TRY(tx.commit());
  }
  // The entries are written; a value too large to show (a rate stored above the ceiling by
  // an earlier version) must not fail the stop, so it reads as the largest value.
  last.valueCents = valueCents(last.durationSeconds, last.rateCents);
  log(fmt::format("timer.stop succeeded entry_id={} duration_seconds={}", quote(last.id),
                  last.durationSeconds));
  const auto window = state_->readTimerWindowNote("timer window sync");
  lock.unlock();
  state_->followTimerWindow(window);
  return last;
}

}  // namespace hb
