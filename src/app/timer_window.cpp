// The floating timer window follows the timer; the GTK host's hooks for it.

#include "app/app.hpp"
#include "desktop/timer_window.hpp"

namespace hb {

namespace {

// Whether a timer exists; a failed read is logged as "<action>: <error>" and gives nothing.
std::optional<bool> timerExists(App& app, const char* action) {
  auto timer = app.GetActiveTimer();
  if (!timer) {
    app.log(std::string(action) + ": " + timer.error().message);
    return std::nullopt;
  }
  return timer->has_value();
}

}  // namespace

void App::syncTimerWindow() {
  if (!desktop) return;
  if (auto active = timerExists(*this, "timer window sync"))
    timer_window::follow(*desktop, *active);
}

void App::ShowFloatingTimer() {
  std::lock_guard lock(timerMu);
  if (!desktop) return;
  if (auto active = timerExists(*this, "timer window open")) timer_window::open(*desktop, *active);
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
