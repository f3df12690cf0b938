#pragma once
// Activity spans: the stretches when the user was at the computer, from the same idle samples
// as the away-time guard, whether a timer runs or not. The day timeline subtracts the entries
// and the timer from them to show active time that nobody tracked.

#include <chrono>
#include <cstdint>
#include <optional>

#include "core/time.hpp"
#include "desktop/desktop.hpp"

namespace hb {

// A pause in input at least this long ends a span: shorter ones (reading, a call at the
// desk) count as being at the computer.
inline constexpr std::chrono::minutes kActivityGap{5};
// Spans are kept this long, then pruned.
inline constexpr std::chrono::days kActivityKept{60};
// The open span's growing end is written at most this often; the span's last end is written
// when it closes, and the day timeline reads the unwritten end from the tracker meanwhile.
inline constexpr std::chrono::minutes kActivityWriteEvery{1};

// What one sample changes: a new span from `from` to `to`, or the open span's end moved to `to`.
// A new span may first give the span it ends its last, not yet written, end.
struct ActivityChange {
  bool opens = false;
  Instant from;
  Instant to;
  std::optional<Instant> endsPrevious;
};

// Follows the instant of the user's last input (now - idle) across samples. While it moves
// forward by less than the gap, the open span grows to it; a longer pause, a sleep of the
// machine or a clock that went back starts a new span. The session's idle count stops while
// the machine sleeps, so after a sleep the last input is put no earlier than the wake.
// Without an idle count every sample counts as input.
class ActivityTracker {
 public:
  std::optional<ActivityChange> observe(Instant now, const IdleSample& sample);
  // The stored row of the open span (0: none), kept by the caller that writes the changes.
  int64_t row = 0;
  // Drops the open span, so the next sample starts a new one (after a failed write).
  void forget() { open_.reset(); row = 0; }
  // The open span's end when it is later than what was handed out to be written.
  std::optional<Instant> unwrittenEnd() const {
    if (open_ && open_->to > written_) return open_->to;
    return std::nullopt;
  }

 private:
  struct Span {
    Instant from;
    Instant to;
  };
  std::optional<Span> open_;
  Instant written_;  // the open span's end as last handed out
  std::optional<Instant> lastSample_;
  std::optional<std::chrono::milliseconds> lastSuspended_;
};

}  // namespace hb
