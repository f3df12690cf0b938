#pragma once
// A closed work interval of the active timer, as its row stores it. Plain, so the service's
// shared header can name it without the storage headers.

#include <cstdint>
#include <string>

namespace hb {

struct timerSegment {
  std::string StartedAt;
  std::string EndedAt;
  int64_t DurationSeconds = 0;
};

}  // namespace hb
