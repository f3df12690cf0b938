#include "gtkhost/idle_source.hpp"

#include <X11/Xlib.h>
#include <X11/extensions/scrnsaver.h>
#include <gio/gio.h>
#include <time.h>

namespace hb::shell {

namespace {

std::optional<std::chrono::nanoseconds> clockNow(clockid_t id) {
  timespec ts{};
  if (clock_gettime(id, &ts) != 0) return std::nullopt;
  return std::chrono::seconds(ts.tv_sec) + std::chrono::nanoseconds(ts.tv_nsec);
}

}  // namespace

IdleSource::IdleSource(SessionKind session) {
  // XWayland's screen saver counts only X11 clients' input: a Wayland session never opens it.
  if (session == SessionKind::Wayland) return;
  // XInitThreads is not needed: this connection is used by one thread at a time (mu_).
  display_ = XOpenDisplay(nullptr);
  if (display_) {
    int event = 0, error = 0;
    x11_ = XScreenSaverQueryExtension(display_, &event, &error) != 0;
  }
}

IdleSource::~IdleSource() {
  if (display_) XCloseDisplay(display_);
}

std::optional<std::chrono::milliseconds> IdleSource::fromX11() {
  if (!x11_) return std::nullopt;
  XScreenSaverInfo* info = XScreenSaverAllocInfo();
  if (!info) return std::nullopt;
  std::optional<std::chrono::milliseconds> out;
  if (XScreenSaverQueryInfo(display_, DefaultRootWindow(display_), info) != 0)
    out = std::chrono::milliseconds(info->idle);
  XFree(info);
  return out;
}

std::optional<std::chrono::milliseconds> IdleSource::fromBus(BusSource& source) {
  if (source.tried && !source.answers) return std::nullopt;
  source.tried = true;
  source.answers = false;
  GError* error = nullptr;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (!bus) {
    g_clear_error(&error);
    return std::nullopt;
  }
  GVariant* reply = g_dbus_connection_call_sync(
      bus, source.name, source.path, source.interface, source.method, nullptr,
      G_VARIANT_TYPE(source.replyType), G_DBUS_CALL_FLAGS_NO_AUTO_START, 500, nullptr, &error);
  g_object_unref(bus);
  if (!reply) {
    g_clear_error(&error);
    return std::nullopt;
  }
  int64_t ms = 0;
  if (g_variant_is_of_type(reply, G_VARIANT_TYPE("(t)"))) {
    guint64 value = 0;
    g_variant_get(reply, "(t)", &value);
    ms = static_cast<int64_t>(value);
  } else {
    guint32 seconds = 0;
    g_variant_get(reply, "(u)", &seconds);
    ms = static_cast<int64_t>(seconds) * 1000;
  }
  g_variant_unref(reply);
  source.answers = true;
  return std::chrono::milliseconds(ms);
}

std::optional<std::chrono::milliseconds> IdleSource::idle() {
  std::lock_guard lock(mu_);
  if (auto ms = fromX11()) {
    kind_ = "x11";
    return ms;
  }
  if (auto ms = fromBus(mutter_)) {
    kind_ = "mutter";
    return ms;
  }
  if (auto ms = fromBus(screenSaver_)) {
    kind_ = "screensaver";
    return ms;
  }
  kind_ = "";
  return std::nullopt;
}

std::optional<std::chrono::milliseconds> IdleSource::suspended() {
  auto boot = clockNow(CLOCK_BOOTTIME);
  auto mono = clockNow(CLOCK_MONOTONIC);
  // Only its growth means anything to the guard: in a container with its own time
  // namespace the two clocks start from different offsets, and the difference can be negative.
  if (!boot || !mono) return std::nullopt;
  return std::chrono::duration_cast<std::chrono::milliseconds>(*boot - *mono);
}

IdleSample IdleSource::sample() {
  return IdleSample{idle(), suspended()};
}

}  // namespace hb::shell
