#pragma once
// Records of the away-time guard that travel between the service and the pages.

#include <cstdint>
#include <string>

namespace hb {

// The two thresholds of the guard; 0 turns either one off.
struct AwaySettings {
  int64_t awayMinutes = 10;   // an absence at least this long is offered for correction
  int64_t longRunHours = 10;  // a timer running longer than this is offered once
};

// One stretch of a running timer that the user may not have worked.
struct AwaySpan {
  std::string id;
  // "away": the session was idle or asleep from startedAt to endedAt. "long": the timer's
  // worked time passed the long-running threshold at startedAt; endedAt is empty, the
  // stretch lasts until the user answers.
  std::string kind;
  std::string startedAt;
  std::string endedAt;
  // The timer the span belongs to (its started_at, which never changes during its life).
  std::string timerStartedAt;
};

}  // namespace hb
