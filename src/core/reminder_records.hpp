#pragma once
// The daily reminder that tells a user no timer is running.

#include <cstdint>
#include <string>

namespace hb {

// Off by default. weekdays: bit 0 is Monday … bit 6 Sunday.
struct Reminder {
  bool enabled = false;
  std::string time = "09:30";  // local, HH:MM
  int64_t weekdays = 0x1f;     // Monday to Friday
};

// The reminder's text, also the notification's.
inline constexpr const char* kNoTimerReminder = "No timer is running";

}  // namespace hb
