// The away-time guard: the detector, the span records and the three answers.

#include "app/away.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "app/periodic_task.hpp"
#include "app/state.hpp"
#include "core/ids.hpp"
#include "core/limits.hpp"
#include "core/quoting.hpp"
#include "store/change_queries.hpp"
#include "store/away_queries.hpp"
#include "store/database.hpp"
#include "store/settings_image.hpp"
#include "store/sync_timer_queries.hpp"
#include "store/timer_queries.hpp"

namespace hb {

namespace {

using std::chrono::milliseconds;

constexpr milliseconds kInputTolerance{1000};

// User-facing texts returned by openSpan, markAnswered and StopAtAwayStart when an answer can no
// longer apply.
constexpr const char* kSpanGone = "This away time no longer exists. Refresh and try again.";
constexpr const char* kSpanAnswered = "This away time was already handled.";
constexpr const char* kTimerChanged =
    "The timer changed after this away time was recorded. Nothing was changed.";
constexpr const char* kSpanInFuture =
    "This away time lies in the future. Check the system clock, then try again.";
constexpr const char* kNothingBeforeAway =
    "No work was recorded before you left, so there is nothing to save. Keep or remove the "
    "time instead.";

// A span that is ready to be answered, with the timer it belongs to.
struct OpenSpan {
  AwaySpan span;
  Timer timer;
  // The parsed start of the span, checked to lie inside the timer's open interval.
  Instant from;
  Instant to;  // an idle span's end, or now for a long-running one
  // The text form of `to`. For an idle span it is the stored end as it stands, so the resumed
  // interval starts at exactly that text.
  std::string toText;
};

// Reads the span and checks that its answer may still change the timer: unanswered, the
// same timer still running with the span inside its open interval, and nothing of it later
// than now.
Result<OpenSpan> openSpan(Session& s, const std::string& id, Instant now) {
  auto stored = readAwaySpan(s, id);
  if (!stored) {
    // A missing span becomes NotFound with the user text. Every other read failure passes through
    // unchanged.
    if (stored.error().is(ErrorKind::NotFound)) return fail(ErrorKind::NotFound, kSpanGone);
    return std::unexpected(stored.error());
  }
  // Any non-empty resolution means an answer was already recorded.
  if (!stored->resolution.empty()) return fail(ErrorKind::Conflict, kSpanAnswered);
  auto timer = store::readActiveTimer(s);
  if (!timer) return std::unexpected(timer.error());
  // The timer is identified by its startedAt. No timer, a paused timer or a different start all
  // count as a changed timer.
  if (!*timer || (*timer)->paused || (*timer)->startedAt != stored->span.timerStartedAt)
    return fail(ErrorKind::Conflict, kTimerChanged);
  OpenSpan out{stored->span, **timer, {}, {}, {}};
  auto from = HB_TRY(parseStoredTime(out.span.startedAt));
  auto openStart = HB_TRY(parseStoredTime(out.timer.segmentStartedAt));
  // A span starting before the current open interval belongs to an interval that a pause or an
  // earlier answer has already closed.
  if (from < openStart) return fail(ErrorKind::Conflict, kTimerChanged);
  out.from = from;
  if (out.span.kind == "away") {
    out.to = HB_TRY(parseStoredTime(out.span.endedAt));
    out.toText = out.span.endedAt;
  } else {
    out.to = now;
    out.toText = timestamp(now);
  }
  // Both ends are compared with now, so a clock set back since detection cannot turn future time
  // into a pause or an entry.
  if (out.from > now || out.to > now) return fail(ErrorKind::Conflict, kSpanInFuture);
  return out;
}

Status markAnswered(Session& s, const std::string& id, const std::string& choice,
                    const std::string& nowText) {
  auto answered = answerAwaySpan(s, id, choice, nowText);
  if (!answered) return std::unexpected(answered.error());
  // A false result means the row was not marked, which is reported as already answered rather than
  // as success.
  if (!*answered) return fail(ErrorKind::Conflict, kSpanAnswered);
  return {};
}

}  // namespace

// The growth of the suspended counter between samples is summed into sleptSinceInput_ until the
// next gap or reset. The last input is now minus idle, with negative idle clamped to zero.
// Example: last input 10:00, then a sample at 10:20 with idle 0 reports the gap 10:00 to 10:20. A
// sample at 10:00:01 with idle 1 s reports nothing.
std::optional<Absence> AwayDetector::observe(Instant now, const IdleSample& sample) {
  const milliseconds idle = std::max(sample.idle.value_or(milliseconds{0}), milliseconds{0});
  if (sample.suspended) {
    if (lastSuspended_ && *sample.suspended > *lastSuspended_)
      sleptSinceInput_ += *sample.suspended - *lastSuspended_;
    lastSuspended_ = sample.suspended;
  }
  const Instant input = now - idle;
  const Instant seen = input - sleptSinceInput_;
  if (!lastInput_ || seen < *lastInput_ - kInputTolerance) {
    // The first sample, or the clock went back (or the idle count includes the sleep): start
    // again from here rather than report a gap that never was.
    lastInput_ = input;
    sleptSinceInput_ = milliseconds{0};
    return std::nullopt;
  }
  // Input that is no later than the last one plus the tolerance is not new, so nothing is reported
  // and the state is kept.
  if (seen <= *lastInput_ + kInputTolerance) return std::nullopt;
  // The gap runs to `input`, not to `seen`, so any sleep time stays inside the reported gap.
  Absence gap{*lastInput_, input};
  lastInput_ = input;
  sleptSinceInput_ = milliseconds{0};
  return gap;
}

// Zero is allowed for both values and switches that check off, because lookForAway records a span
// only when the threshold is above zero.
Status checkAwaySettings(const AwaySettings& settings) {
  if (settings.awayMinutes < 0 || settings.awayMinutes > kMaxAwayMinutes)
    return fail(ErrorKind::Invalid, "awayMinutes",
                "Enter an away threshold between 0 and 1,440 minutes.");
  if (settings.longRunHours < 0 || settings.longRunHours > kMaxLongRunHours)
    return fail(ErrorKind::Invalid, "longRunHours",
                "Enter a long-running threshold between 0 and 168 hours.");
  return {};
}

// ---- settings and the pending span

Result<AwaySettings> App::GetAwaySettings() {
  auto s = state_->conn();
  return readAwaySettings(*s);
}

Result<AwaySettings> App::UpdateAwaySettings(int64_t awayMinutes, int64_t longRunHours) {
  AwaySettings settings{awayMinutes, longRunHours};
  // Validation happens before the connection is taken, so invalid values never open a transaction.
  if (auto r = checkAwaySettings(settings); !r) return std::unexpected(r.error());
  {
    auto s = state_->conn();
    auto tx = HB_TRY(s->begin());
    // The settings as they were before the write, kept as the prior state of the change record.
    const auto before = HB_TRY(store::settingsImage(*s));
    if (auto r = writeAwaySettings(*s, settings); !r) return std::unexpected(r.error());
    HB_TRY(store::recordSettingsChange(*s, state_->now(), store::change::kEdited,
                                       store::change::kByHand, before));
    HB_TRY(tx.commit());
  }
  // Logged after the block has closed, so the connection and transaction are already released.
  log(fmt::format("away.settings updated away_minutes={} long_run_hours={}", awayMinutes,
                  longRunHours));
  return settings;
}

Result<std::optional<AwaySpan>> App::GetPendingAway() {
  auto s = state_->conn();
  auto timer = store::readActiveTimer(*s);
  if (!timer) return std::unexpected(timer.error());
  // A paused timer has no open interval, so nothing is pending.
  if (!*timer || (*timer)->paused) return std::optional<AwaySpan>();
  auto openStart = HB_TRY(parseStoredTime((*timer)->segmentStartedAt));
  auto spans = unansweredAwaySpans(*s, (*timer)->startedAt);
  if (!spans) return std::unexpected(spans.error());
  for (auto& span : *spans) {
    // A span from before a later pause or answer no longer lies in the timer's open interval.
    auto from = parseRFC3339(span.startedAt);
    // Spans whose start cannot be parsed are skipped rather than failing the call.
    if (from && *from >= openStart) return std::optional<AwaySpan>(std::move(span));
  }
  return std::optional<AwaySpan>();
}

// ---- detection

AwayGuard& App::State::awayGuard() {
  // Created on first use. The callers shown here hold timerMu_ when they call it.
  if (!away_) away_ = std::make_shared<AwayGuard>();
  return *away_;
}

void App::State::startAwayTask(std::stop_token hostToken) {
  std::chrono::milliseconds interval;
  {
    std::lock_guard lock(timerMu_);
    // The interval is read under the timer lock. The awayGuard() call also guarantees that away_
    // exists before the task is stored in it below.
    interval = awayGuard().interval;
  }
  // Each tick runs the away check and then the reminder check, one after the other on the task's
  // thread.
  away_->task = startPeriodicTask(interval, hostToken, [this] {
    lookForAway();
    lookForReminder();
  });
}

void App::State::stopAwayTask() {
  // Does nothing when the task was never started or has already been joined.
  if (away_ && away_->task.joinable()) {
    away_->task.request_stop();
    away_->task.join();
  }
}

void App::checkAway() {
  state_->lookForAway();
}

void App::State::lookForAway() {
  // Without a desktop there is no idle source, so detection does nothing and the detector's state
  // does not advance.
  if (!desktop_) return;
  // The lock covers sampling, both observers and the database work, so answers and timer changes
  // cannot interleave with a look.
  std::unique_lock lock(timerMu_);
  auto sample = desktop_->sampleIdle();
  if (!sample) return;
  const Instant now = clock_();
  auto absence = awayGuard().detector.observe(now, *sample);
  if (auto change = awayGuard().activity.observe(now, *sample))
    recordActivity(awayGuard().activity, *change, now);
  std::vector<AwaySpan> recorded;
  // The lambda returns a Status so that HB_TRY can stop early. Any early return skips the commit
  // below.
  Status checked = [&]() -> Status {
    auto s = conn();
    // Both spans of one look are recorded together or not at all.
    auto tx = HB_TRY(s->begin());
    auto settings = HB_TRY(readAwaySettings(*s));
    auto timer = HB_TRY(store::readActiveTimer(*s));
    // With no timer or a paused timer, nothing is recorded. The detectors have still advanced, so
    // the absence they saw is not reported again.
    if (!timer || timer->paused) return {};
    const Instant openStart = HB_TRY(parseStoredTime(timer->segmentStartedAt));
    const std::string nowText = timestamp(now);
    auto record = [&](AwaySpan span) -> Status {
      span.id = HB_TRY(newID());
      span.timerStartedAt = timer->startedAt;
      if (auto r = insertAwaySpan(*s, span, nowText); !r) return r;
      recorded.push_back(std::move(span));
      return {};
    };
    if (absence && settings.awayMinutes > 0) {
      // Only the part inside the open interval is the timer's: before it the timer was
      // paused or not yet started.
      const Instant from = std::max(absence->from, openStart);
      // Example: an absence from 09:50 to 10:20, an open interval from 10:00 and awayMinutes 15
      // give from = 10:00. Twenty minutes is at least 15, so an away span 10:00 to 10:20 is
      // recorded; with awayMinutes 30, none is.
      if (absence->to > from && absence->to - from >= std::chrono::minutes(settings.awayMinutes)) {
        if (auto r = record({{}, "away", timestamp(from), timestamp(absence->to), {}}); !r) return r;
      }
    }
    if (settings.longRunHours > 0 && now > openStart) {
      const int64_t closed = timer->elapsedSeconds;  // the closed intervals
      const auto limit = std::chrono::seconds(settings.longRunHours * 3600);
      const auto worked = std::chrono::seconds(closed) + (now - openStart);
      // hasLongRunSpan limits each timer, identified by startedAt, to one long-running span.
      if (worked >= limit && !HB_TRY(hasLongRunSpan(*s, timer->startedAt))) {
        // The moment the worked time reached the threshold; when the closed intervals alone
        // reach it, the open one is all over it.
        Instant reached = openStart;
        // Example: with longRunHours 8, closed intervals of 6 h and an open interval from 09:00,
        // reached is 11:00. With closed intervals of 9 h, reached stays at 09:00.
        if (std::chrono::seconds(closed) < limit) reached += limit - std::chrono::seconds(closed);
        if (auto r = record({{}, "long", timestamp(reached), {}, {}}); !r) return r;
      }
    }
    // Commits only when something was recorded; otherwise the transaction is left uncommitted.
    if (recorded.empty()) return {};
    return tx.commit();
  }();
  if (!checked) {
    // A failure is only logged. The next tick looks again.
    log("timer.away check failed: " + checked.error().message);
    return;
  }
  for (const auto& span : recorded)
    log(fmt::format("timer.away recorded id={} kind={} started_at={} ended_at={}", quote(span.id),
                    span.kind, span.startedAt, span.endedAt.empty() ? "-" : span.endedAt));
  // Released before the event so that the UI-thread work the event causes never waits on this
  // lock.
  lock.unlock();
  if (!recorded.empty()) emitEvent("timer:away");
}

// ---- the answers

Status App::KeepAwayTime(const std::string& spanId) {
  // Keeping only records the answer, leaving the timer and its segments as they were.
  std::unique_lock lock(state_->timerMu_);
  {
    auto s = state_->conn();
    auto tx = HB_TRY(s->begin());
    const Instant now = state_->now();
    auto open = HB_TRY(openSpan(*s, spanId, now));
    HB_TRY(markAnswered(*s, open.span.id, "keep", timestamp(now)));
    HB_TRY(tx.commit());
  }
  log("timer.away answered id=" + quote(spanId) + " choice=keep");
  lock.unlock();
  state_->emitEvent("timer:away");
  return {};
}

Result<Timer> App::RemoveAwayTime(const std::string& spanId) {
  std::unique_lock lock(state_->timerMu_);
  {
    auto s = state_->conn();
    auto tx = HB_TRY(s->begin());
    const Instant now = state_->now();
    auto open = HB_TRY(openSpan(*s, spanId, now));
    const auto before = HB_TRY(store::timerImage(*s));
    // The span becomes a pause: the open interval closes where the user left and opens
    // again where they came back.
    const Instant openStart = HB_TRY(parseStoredTime(open.timer.segmentStartedAt));
    // Example: an open interval from 09:00 and an away span from 10:00 to 10:30 store the segment
    // 09:00 to 10:00, and the interval reopens at 10:30. When the span starts exactly at the open
    // start, no segment is written.
    if (open.from > openStart) {
      auto segment = HB_TRY(makeStorableTimerSegment(open.timer.segmentStartedAt, open.from));
      HB_TRY(store::insertTimerSegment(*s, segment.StartedAt, segment.EndedAt,
                                       segment.DurationSeconds));
    }
    // The timer is running (openSpan checks), so this only moves its open interval's start.
    HB_TRY(store::resumeTimerAt(*s, open.toText));
    HB_TRY(store::recordTimerChange(*s, now, store::change::kAwayRemoved, store::change::kByAway,
                                    before));
    HB_TRY(markAnswered(*s, open.span.id, "remove", timestamp(now)));
    HB_TRY(tx.commit());
  }
  log("timer.away answered id=" + quote(spanId) + " choice=remove");
  // The window note and the changed timer are read while the lock is still held, then acted on
  // after it is released.
  const auto window = state_->readTimerWindowNote("timer window sync");
  auto changed = state_->readChangedTimer();
  lock.unlock();
  state_->followTimerWindow(window);
  state_->emitEvent("timer:away");
  return changed;
}

Result<Entry> App::StopAtAwayStart(const std::string& spanId) {
  std::unique_lock lock(state_->timerMu_);
  Entry last;
  {
    auto s = state_->conn();
    auto tx = HB_TRY(s->begin());
    const Instant now = state_->now();
    const std::string nowText = timestamp(now);
    auto open = HB_TRY(openSpan(*s, spanId, now));
    auto segments = HB_TRY(store::readTimerSegments(*s));
    const Instant openStart = HB_TRY(parseStoredTime(open.timer.segmentStartedAt));
    // The entry takes the stored closed segments plus the open interval up to the span's start.
    // The span itself and everything after it are left out.
    if (open.from > openStart)
      segments.push_back(HB_TRY(makeStorableTimerSegment(open.timer.segmentStartedAt, open.from)));
    if (segments.empty()) return fail(ErrorKind::Conflict, kNothingBeforeAway);
    // Checked before anything is written, so an over-long description aborts the whole answer.
    if (open.timer.description.size() > limits::kMaxDescription)
      return fail(ErrorKind::Invalid, limits::kDescriptionTooLong);
    last.projectId = open.timer.projectId;
    last.projectName = open.timer.projectName;
    last.description = open.timer.description;
    last.rateCents = open.timer.rateCents;
    last = HB_TRY(writeStoppedTimer(*s, std::move(last), segments, now,
                                    store::change::kAwayRemoved, store::change::kByAway));
    HB_TRY(markAnswered(*s, open.span.id, "stop", nowText));
    HB_TRY(tx.commit());
  }
  // Computed from the duration and rate that writeStoppedTimer returned, after the transaction has
  // committed.
  last.valueCents = valueCents(last.durationSeconds, last.rateCents);
  log(fmt::format("timer.away answered id={} choice=stop entry_id={} duration_seconds={}",
                  quote(spanId), quote(last.id), last.durationSeconds));
  const auto window = state_->readTimerWindowNote("timer window sync");
  lock.unlock();
  state_->followTimerWindow(window);
  state_->emitEvent("timer:away");
  return last;
}

}  // namespace hb
