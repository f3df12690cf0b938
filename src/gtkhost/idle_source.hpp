#pragma once
// The session's idle time and the machine's sleep, for the away-time guard. Asked from the
// service's guard task, never from the UI thread: it keeps its own X connection (GDK's is
// the UI thread's) and calls D-Bus synchronously.

#include <chrono>
#include <mutex>
#include <optional>

#include "desktop/desktop.hpp"

struct _XDisplay;

namespace hb::shell {

class IdleSource {
 public:
  IdleSource();
  ~IdleSource();
  IdleSource(const IdleSource&) = delete;
  IdleSource& operator=(const IdleSource&) = delete;

  // Time since the last keyboard or pointer input: the X screen-saver extension when the
  // display has it, else GNOME's idle monitor on the session bus; nullopt when neither answers.
  std::optional<std::chrono::milliseconds> idle();
  // Time spent suspended since boot, as the boot-time clock (which counts sleep) minus the
  // monotonic one (which doesn't), up to a constant offset.
  static std::optional<std::chrono::milliseconds> suspended();
  IdleSample sample();

  // Which source answered last: "x11", "mutter" or "" (for the log).
  const char* kind() const { return kind_; }

 private:
  std::optional<std::chrono::milliseconds> fromX11();
  std::optional<std::chrono::milliseconds> fromMutter();

  std::mutex mu_;
  _XDisplay* display_ = nullptr;  // Xlib's Display, kept out of this header (its macros)
  bool x11_ = false;
  bool mutterTried_ = false;
  bool mutter_ = false;
  const char* kind_ = "";
};

}  // namespace hb::shell
