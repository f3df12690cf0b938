// The floating timer window follows the timer; the shell's hooks for it.

#include "app/app.hpp"

namespace hb {

namespace {
// Compact size while a timer exists, start size otherwise.
constexpr int kCompactWidth = 440, kCompactHeight = 96;
constexpr int kStartWidth = 320, kStartHeight = 140;
constexpr const char* kTimerChanged = "timer:changed";
}  // namespace

// Runs after a timer change and at start-up. With no desktop attached it does nothing, and a
// failed timer read is only logged, so the window stays as it was and no event is sent.
void App::syncTimerWindow() {
  if (!desktop) return;
  auto timer = GetActiveTimer();
  if (!timer) {
    log("timer window sync: " + timer.error().message);
    return;
  }
  if (*timer) {
    desktop->setTimerWindowSize(kCompactWidth, kCompactHeight);
    desktop->showTimerWindow();
  } else {
    // Hiding comes before the resize, so the window returns to the start size while it is off
    // screen.
    desktop->hideTimerWindow();
    desktop->setTimerWindowSize(kStartWidth, kStartHeight);
  }
  desktop->emitEvent(kTimerChanged);
}

void App::ShowFloatingTimer() {
  // Orders this update against other holders of timerMu. The window calls wait for the UI thread,
  // which never takes this lock.
  std::lock_guard lock(timerMu);
  if (!desktop) return;
  auto timer = GetActiveTimer();
  if (!timer) {
    log("timer window open: " + timer.error().message);
    return;
  }
  if (*timer) {
    desktop->setTimerWindowSize(kCompactWidth, kCompactHeight);
  } else {
    desktop->setTimerWindowSize(kStartWidth, kStartHeight);
  }
  // The window shows here whether or not a timer exists.
  desktop->showTimerWindow();
  desktop->emitEvent(kTimerChanged);
}

void App::HideFloatingTimer() {
  if (desktop) desktop->hideTimerWindow();
}

// Runs on the UI thread and takes no lock, so it only hides. The size stays until the next sync.
void App::onTimerWindowClosing() {
  HideFloatingTimer();
}

void App::onApplicationStarted() {
  syncTimerWindow();
}

}  // namespace hb
