/*
 * Updates the floating window from a timer-active flag the caller reads: follow hides the window
 * when no timer runs, open always shows it, and both send the changed event last.
 */
#include "desktop/timer_window.hpp"

namespace hb::timer_window {

void follow(Desktop& desktop, bool timerActive) {
  if (timerActive) {
    desktop.setTimerWindowSize(kCompactWidth, kCompactHeight);
    desktop.showTimerWindow();
  } else {
    desktop.hideTimerWindow();
    desktop.setTimerWindowSize(kStartWidth, kStartHeight);
  }
  desktop.emitEvent(kChangedEvent);
}

void open(Desktop& desktop, bool timerActive) {
  if (timerActive) {
    desktop.setTimerWindowSize(kCompactWidth, kCompactHeight);
  } else {
    desktop.setTimerWindowSize(kStartWidth, kStartHeight);
  }
  desktop.showTimerWindow();
  desktop.emitEvent(kChangedEvent);
}

}  // namespace hb::timer_window
