#pragma once
// The session's idle time and the machine's sleep, for the away-time guard. Asked from the
// service's guard task, never from the UI thread: it keeps its own X connection (GDK's is
// the UI thread's) and calls D-Bus synchronously. On a Wayland session the X screen-saver
// extension (through XWayland) sees only X11 clients' input, so there only the desktop's
// idle interfaces on the session bus are asked.

#include <chrono>
#include <mutex>
#include <optional>

#include "desktop/desktop.hpp"
#include "gtkhost/session.hpp"

struct _XDisplay;

namespace hb::shell {

class IdleSource {
 public:
  explicit IdleSource(SessionKind session = detectSession());
  ~IdleSource();
  IdleSource(const IdleSource&) = delete;
  IdleSource& operator=(const IdleSource&) = delete;

  // Time since the last keyboard or pointer input: the X screen-saver extension when the
  // display has it (X11 sessions only), else GNOME's idle monitor, else the freedesktop
  // screen saver's session idle time (KDE and others); nullopt when none answers.
  std::optional<std::chrono::milliseconds> idle();
  // Time spent suspended since boot, as the boot-time clock (which counts sleep) minus the
  // monotonic one (which doesn't), up to a constant offset.
  static std::optional<std::chrono::milliseconds> suspended();
  IdleSample sample();

  // Which source answered last: "x11", "mutter", "screensaver" or "" (for the log).
  const char* kind() const { return kind_; }

 private:
  std::optional<std::chrono::milliseconds> fromX11();
  // One D-Bus source: asked until it first fails to answer, then never again (a desktop
  // without it is not asked every second).
  struct BusSource {
    const char* name;
    const char* path;
    const char* interface;
    const char* method;
    const char* replyType;  // "(t)" milliseconds or "(u)" seconds
    bool tried = false;
    bool answers = false;
  };
  std::optional<std::chrono::milliseconds> fromBus(BusSource& source);

  std::mutex mu_;
  _XDisplay* display_ = nullptr;  // Xlib's Display, kept out of this header (its macros)
  bool x11_ = false;
  BusSource mutter_{"org.gnome.Mutter.IdleMonitor", "/org/gnome/Mutter/IdleMonitor/Core",
                    "org.gnome.Mutter.IdleMonitor", "GetIdletime", "(t)"};
  BusSource screenSaver_{"org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver",
                         "org.freedesktop.ScreenSaver", "GetSessionIdleTime", "(u)"};
  const char* kind_ = "";
};

}  // namespace hb::shell
