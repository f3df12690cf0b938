#pragma once
// How the floating timer window follows the timer: its two sizes, when it shows, and the event
// that tells every window to read the timer again.

#include "desktop/desktop.hpp"

namespace hb::timer_window {

inline constexpr int kCompactWidth = 440, kCompactHeight = 96;
inline constexpr int kStartWidth = 320, kStartHeight = 140;
inline constexpr const char* kChangedEvent = "timer:changed";

// After the timer changed: the compact window shows while a timer exists; without one the
// window hides and goes back to the start size. Then the event.
void follow(Desktop& desktop, bool timerActive);

// The user asked for the window: sized for the timer's state, shown, then the event.
void open(Desktop& desktop, bool timerActive);

}  // namespace hb::timer_window
