// The floating timer window follows the timer; the GTK host's hooks for it.

#include "desktop/timer_window.hpp"

#include "app/service_state.hpp"

namespace hb {

namespace {

// Whether a timer exists; a failed read is logged as "<action>: <error>" and gives nothing.
std::optional<bool> timerExists(Service& app, const char* action) {
  auto timer = app.GetActiveTimer();
  if (!timer) {
    app.log(std::string(action) + ": " + timer.error().message);
    return std::nullopt;
  }
  return timer->has_value();
}

}  // namespace

void Service::syncTimerWindow() {
  if (!desktop) return;
  if (auto active = timerExists(*this, "timer window sync"))
    timer_window::follow(*desktop, *active);
}

void Service::ShowFloatingTimer() {
  std::lock_guard lock(timerMu);
  if (!desktop) return;
  if (auto active = timerExists(*this, "timer window open")) timer_window::open(*desktop, *active);
}

void Service::HideFloatingTimer() {
  if (desktop) desktop->hideTimerWindow();
}

void Service::onTimerWindowClosing() {
  HideFloatingTimer();
}

void Service::onApplicationStarted() {
  syncTimerWindow();
}

}  // namespace hb
