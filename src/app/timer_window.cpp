// The floating timer window follows the timer; the GTK host's hooks for it.

#include <algorithm>
#include <cctype>
#include <string_view>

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

Status Service::BrowserOpenURL(const std::string& url) {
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
  if (!desktop) return fail(ErrorKind::Internal, "No desktop browser is available.");
  return desktop->openURL(url);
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
