// The floating timer window follows the timer; the GTK host's hooks for it. What the window
// should show is decided under timerMu_ and told after its release (see State's lock list).

#include "desktop/timer_window.hpp"

#include <algorithm>
#include <cctype>
#include <string_view>

#include "app/state.hpp"
#include "store/database.hpp"
#include "store/timer_queries.hpp"

namespace hb {

namespace {

// Whether a timer exists; a failed read is logged as "<action>: <error>" and gives nothing.
std::optional<bool> timerExists(App::State& state, const char* action) {
  auto timer = store::readActiveTimer(*state.conn());
  if (!timer) {
    state.log(std::string(action) + ": " + timer.error().message);
    return std::nullopt;
  }
  return timer->has_value();
}

}  // namespace

TimerWindowNote App::State::noteTimerWindow(bool timerActive) {
  // Numbered under timerMu_, so the numbers follow the order of the changes.
  return TimerWindowNote{windowNotes_.fetch_add(1, std::memory_order_relaxed) + 1, timerActive};
}

std::optional<TimerWindowNote> App::State::readTimerWindowNote(const char* action) {
  if (!desktop_) return std::nullopt;
  auto active = timerExists(*this, action);
  if (!active) return std::nullopt;
  return noteTimerWindow(*active);
}

void App::State::followTimerWindow(std::optional<TimerWindowNote> note) {
  if (!note || !desktop_) return;
  // One update at a time, and never an older one after a newer: two calls that released
  // timerMu_ one after the other may reach here in either order, and the window must end
  // in the state of the later change.
  std::lock_guard told(windowMu_);
  if (note->order <= windowTold_) return;
  windowTold_ = note->order;
  windowToldActive_ = note->timerActive;
  timer_window::follow(*desktop_, note->timerActive);
}

void App::State::openTimerWindow(std::optional<TimerWindowNote> note) {
  if (!note || !desktop_) return;
  std::lock_guard told(windowMu_);
  if (note->order > windowTold_) {
    windowTold_ = note->order;
    windowToldActive_ = note->timerActive;
  }
  timer_window::open(*desktop_, windowToldActive_);
}

void App::State::syncTimerWindow() {
  std::unique_lock lock(timerMu_);
  const auto note = readTimerWindowNote("timer window sync");
  lock.unlock();
  followTimerWindow(note);
}

void App::State::emitEvent(const char* name) {
  if (desktop_) desktop_->emitEvent(name);
}

Status App::BrowserOpenURL(const std::string& url) {
  // Only addresses a browser or mail program shows; a file: or javascript: link from a page
  // (or a PDF drawn in it) never reaches the system's opener.
  auto startsWith = [&](std::string_view scheme) {
    return url.size() > scheme.size() &&
           std::equal(scheme.begin(), scheme.end(), url.begin(), [](char a, char b) {
             return a == std::tolower(static_cast<unsigned char>(b));
           });
  };
  if (!startsWith("http://") && !startsWith("https://") && !startsWith("mailto:"))
    return fail(ErrorKind::Invalid, "Only web and mail addresses can be opened.");
  if (!state_->desktop_) return fail(ErrorKind::Internal, "No desktop browser is available.");
  return state_->desktop_->openURL(url);
}

void App::ShowFloatingTimer() {
  std::unique_lock lock(state_->timerMu_);
  const auto note = state_->readTimerWindowNote("timer window open");
  lock.unlock();
  state_->openTimerWindow(note);
}

void App::HideFloatingTimer() {
  // No lock: hiding depends on nothing stored, and onTimerWindowClosing runs this on the UI
  // thread, which must never wait for a lock that a caller waiting for the UI thread holds.
  if (state_->desktop_) state_->desktop_->hideTimerWindow();
}

void App::onTimerWindowClosing() {
  HideFloatingTimer();
}

void App::onApplicationStarted() {
  state_->syncTimerWindow();
}

}  // namespace hb
