#pragma once
// Another computer's timer, as its last journalled change left it: running or paused there,
// never this computer's own timer.

#include <cstdint>
#include <string>

namespace hb {

// The clock's fields are the Timer's: a running timer's worked time is elapsedSeconds plus
// the time since segmentStartedAt; a paused one's is elapsedSeconds alone.
struct TimerElsewhere {
  std::string deviceId;
  std::string deviceName;  // as that computer last named itself; its id until then
  bool paused = false;
  std::string segmentStartedAt;
  int64_t elapsedSeconds = 0;
  std::string projectId;
  std::string projectName;  // empty while this computer does not know the project yet
  std::string description;
  std::string startedAt;
};

}  // namespace hb
