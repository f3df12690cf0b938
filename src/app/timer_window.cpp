// The floating timer window follows the timer; the GTK host's hooks for it.

#include "app/app.hpp"
#include "desktop/timer_window.hpp"

namespace hb {

void App::syncTimerWindow() {
  if (!desktop) return;
  auto timer = GetActiveTimer();
  if (!timer) {
    log("timer window sync: " + timer.error().message);
    return;
  }
  timer_window::follow(*desktop, timer->has_value());
}

void App::ShowFloatingTimer() {
  std::lock_guard lock(timerMu);
  if (!desktop) return;
  auto timer = GetActiveTimer();
  if (!timer) {
    log("timer window open: " + timer.error().message);
    return;
  }
  timer_window::open(*desktop, timer->has_value());
}

void App::HideFloatingTimer() {
  if (desktop) desktop->hideTimerWindow();
}

void App::onTimerWindowClosing() {
  HideFloatingTimer();
}

void App::onApplicationStarted() {
  syncTimerWindow();
}

}  // namespace hb
