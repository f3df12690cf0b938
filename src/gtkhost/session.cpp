/*
 * Tells a Wayland session from X11 by the environment, sets GDK's backend order before gtk_init,
 * and asks the opened display whether keep-above can work.
 */
#include "gtkhost/session.hpp"

#include <gdk/gdk.h>
#ifdef GDK_WINDOWING_WAYLAND
#include <gdk/gdkwayland.h>
#endif

#include <cstdlib>
#include <string_view>

namespace hb::shell {

SessionKind detectSession() {
  const char* display = std::getenv("WAYLAND_DISPLAY");
  const char* type = std::getenv("XDG_SESSION_TYPE");
  if ((display && *display) || (type && std::string_view(type) == "wayland"))
    return SessionKind::Wayland;
  return SessionKind::X11;
}

bool preferX11Backend() {
  const char* chosen = std::getenv("GDK_BACKEND");
  // A non-empty GDK_BACKEND is the user's choice and stays; an empty one counts as unset.
  if (chosen && *chosen) return false;
  gdk_set_allowed_backends("x11,wayland");
  return true;
}

bool displayKeepsAbove() {
#ifdef GDK_WINDOWING_WAYLAND
  GdkDisplay* display = gdk_display_get_default();
  if (display && GDK_IS_WAYLAND_DISPLAY(display)) return false;
#endif
  return true;
}

}  // namespace hb::shell
