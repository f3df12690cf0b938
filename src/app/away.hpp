#pragma once
// The away-time guard: finding the stretches of a running timer that the user spent away
// from the computer (idle or asleep), and the long-running check.

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <stop_token>
#include <thread>

#include "app/activity.hpp"
#include "core/away_records.hpp"
#include "core/time.hpp"
#include "desktop/desktop.hpp"

namespace hb {

// An absence: from the last input before it to the first input after it.
struct Absence {
  Instant from;
  Instant to;
};

// Turns the shell's idle samples into absences. It follows the instant of the user's last
// input: each sample gives it as now - idle, minus any sleep since the previous sample
// (the session's idle count stops while the machine sleeps, the wall clock does not). When
// that instant moves forward (by more than a second: the two clocks drift apart a little), the user came back, and the gap from the previous input to the
// new one is reported. Without an idle count every sample counts as input, so only a sleep
// makes a gap. It keeps no history: after a restart it starts from the first sample.
class AwayDetector {
 public:
  std::optional<Absence> observe(Instant now, const IdleSample& sample);

 private:
  std::optional<Instant> lastInput_;
  std::optional<std::chrono::milliseconds> lastSuspended_;
  // Sleep since the last input: the session's idle count left it out.
  std::chrono::milliseconds sleptSinceInput_{0};
};

// The parts of the service that live with the guard: the detector's state (used under
// timerMu_) and the task that asks the shell once per interval.
struct AwayGuard {
  AwayDetector detector;
  ActivityTracker activity;
  std::chrono::milliseconds interval{1000};
  std::jthread task;
};

// Limits of the thresholds and their messages.
inline constexpr int64_t kMaxAwayMinutes = 1440;
inline constexpr int64_t kMaxLongRunHours = 168;
Status checkAwaySettings(const AwaySettings& settings);

}  // namespace hb
