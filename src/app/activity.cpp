// The activity tracker and the recording of its spans.

#include "app/activity.hpp"

#include <algorithm>

#include "app/away.hpp"
#include "app/state.hpp"
#include "store/week_queries.hpp"

namespace hb {

std::optional<ActivityChange> ActivityTracker::observe(Instant now, const IdleSample& sample) {
  using std::chrono::milliseconds;
  const milliseconds idle = std::max(sample.idle.value_or(milliseconds{0}), milliseconds{0});
  milliseconds slept{0};
  if (sample.suspended) {
    if (lastSuspended_ && *sample.suspended > *lastSuspended_)
      slept = *sample.suspended - *lastSuspended_;
    lastSuspended_ = sample.suspended;
  }
  Instant input = now - idle;
  const bool woke = slept > milliseconds{0} && lastSample_;
  if (woke) input = std::max(input, *lastSample_ + slept);
  const bool clockBack = lastSample_ && now < *lastSample_;
  lastSample_ = now;
  if (idle >= kActivityGap || input > now) {
    // Away, or nothing to place: the span that ends gets its last end written.
    if (auto end = unwrittenEnd(); end && idle >= kActivityGap) {
      written_ = *end;
      return ActivityChange{false, open_->from, *end, std::nullopt};
    }
    return std::nullopt;
  }
  if (open_ && !woke && !clockBack && input >= open_->from && input - open_->to < kActivityGap) {
    if (input <= open_->to) return std::nullopt;
    open_->to = input;
    if (input - written_ < kActivityWriteEvery) return std::nullopt;
    written_ = input;
    return ActivityChange{false, open_->from, input, std::nullopt};
  }
  ActivityChange change{true, input, input, unwrittenEnd()};
  open_ = Span{input, input};
  written_ = input;
  return change;
}

void App::State::recordActivity(ActivityTracker& tracker, const ActivityChange& change,
                                Instant now) {
  Status written = [&]() -> Status {
    auto s = conn();
    const std::string to = timestamp(change.to);
    if (change.endsPrevious && tracker.row != 0)
      HB_TRY(store::extendActivitySpan(*s, tracker.row, timestamp(*change.endsPrevious)));
    if (!change.opens && tracker.row != 0 &&
        HB_TRY(store::extendActivitySpan(*s, tracker.row, to)))
      return {};
    // A new span, or the open one's row is gone (the file was replaced meanwhile): the
    // span is written again from its start. Old spans go when a new one begins.
    auto tx = HB_TRY(s->begin());
    tracker.row = HB_TRY(store::insertActivitySpan(*s, timestamp(change.from), to));
    HB_TRY(store::pruneActivitySpans(*s, julianDay(now - kActivityKept)));
    return tx.commit();
  }();
  if (!written) {
    tracker.forget();
    log("activity.record failed: " + written.error().message);
  }
}

std::optional<std::pair<int64_t, Instant>> App::State::unwrittenActivity() {
  std::lock_guard lock(timerMu_);
  const ActivityTracker& tracker = awayGuard().activity;
  auto end = tracker.unwrittenEnd();
  if (!end || tracker.row == 0) return std::nullopt;
  return std::pair{tracker.row, *end};
}

}  // namespace hb
