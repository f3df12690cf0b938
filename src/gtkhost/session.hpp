#pragma once
// What kind of desktop session the app runs in, and the GDK backend chosen for it. A window
// manager honours keep-above only for X11 windows: on a Wayland session the windows go
// through XWayland when it is there, and native Wayland is the fallback.

namespace hb::shell {

enum class SessionKind { X11, Wayland };

// Wayland when WAYLAND_DISPLAY is set or XDG_SESSION_TYPE is "wayland"; X11 otherwise.
SessionKind detectSession();

// Before gtk_init: GDK tries X11 first and Wayland after it, unless the user chose a backend
// with GDK_BACKEND. Returns false when the user's choice was left in place.
bool preferX11Backend();

// After gtk_init: whether the default display can keep a window above others (any display
// but a native Wayland one).
bool displayKeepsAbove();

// The main-world script that tells the pages the floating window cannot stay on top; added
// after the announcement, which it extends.
inline constexpr const char* kNoKeepAboveScript =
    "if (window.__HOURBEACON__) window.__HOURBEACON__.keepAbove = false;";

}  // namespace hb::shell
