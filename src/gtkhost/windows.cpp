#include "gtkhost/windows.hpp"

#include <webkit2/webkit2.h>

#include "gtkhost/asset_scheme.hpp"
#include "gtkhost/navigation.hpp"
#include "gtkhost/shell_log.hpp"

namespace hb::shell {

namespace {
// The pages' own background, so that no white flashes up before their first paint.
constexpr GdkRGBA kPageBackground{0x0b / 255.0, 0x0d / 255.0, 0x14 / 255.0, 1.0};
}  // namespace

WebWindow::WebWindow(const WindowOptions& options, WebKitWebView* view, Log& log)
    : options_(options),
      log_(log),
      window_(GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL))),
      view_(view) {
  gtk_window_set_title(window_, options_.title.c_str());
  gtk_window_set_decorated(window_, !options_.frameless);
  gtk_window_set_keep_above(window_, options_.alwaysOnTop);
  if (options_.frameless) gtk_window_set_skip_taskbar_hint(window_, TRUE);
  gtk_window_set_default_size(window_, options_.width, options_.height);
  applySizeHints(options_.width, options_.height);
  webkit_web_view_set_background_color(view_, &kPageBackground);
  gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
  gtk_widget_show(GTK_WIDGET(view_));

  g_signal_connect(window_, "delete-event", G_CALLBACK(onDelete), this);
  if (options_.frameless) {
    gtk_widget_add_events(GTK_WIDGET(view_), GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK);
    g_signal_connect(view_, "button-press-event", G_CALLBACK(onButtonPress), this);
    g_signal_connect(view_, "button-release-event", G_CALLBACK(onButtonRelease), this);
  }
  g_signal_connect(view_, "load-changed", G_CALLBACK(onLoadChanged), this);
  g_signal_connect(view_, "web-process-terminated", G_CALLBACK(onProcessTerminated), this);
  guardNavigation(view_, log_);

  if (options_.shown) {
    loadPage();
    gtk_widget_show(GTK_WIDGET(window_));
  } else {
    // A hidden window still gets its native window, so that it exists with its size.
    gtk_widget_realize(GTK_WIDGET(window_));
  }
}

WebWindow::~WebWindow() {
  gtk_widget_destroy(GTK_WIDGET(window_));
}

// Sizes are set on the window, never as the view's size request: GTK sizes a window that is
// not resizable by its child's natural size, and a web view's natural size is the size its
// page was last laid out at, so such a window could grow but never shrink again. A window
// that must keep its size gets equal minimum and maximum hints instead, which is also how a
// window manager learns that it cannot be resized.
void WebWindow::applySizeHints(int width, int height) {
  GdkGeometry geometry{};
  auto hints = static_cast<GdkWindowHints>(0);
  if (options_.resizable) {
    if (options_.minWidth > 0 || options_.minHeight > 0) {
      geometry.min_width = options_.minWidth;
      geometry.min_height = options_.minHeight;
      hints = GDK_HINT_MIN_SIZE;
    }
  } else {
    geometry.min_width = geometry.max_width = width;
    geometry.min_height = geometry.max_height = height;
    hints = static_cast<GdkWindowHints>(GDK_HINT_MIN_SIZE | GDK_HINT_MAX_SIZE);
  }
  gtk_window_set_geometry_hints(window_, nullptr, &geometry, hints);
}

void WebWindow::setSize(int width, int height) {
  applySizeHints(width, height);
  gtk_window_resize(window_, width, height);
}

void WebWindow::loadPage() {
  if (pageRequested_) return;
  pageRequested_ = true;
  log_.debug("page requested", {{"window", name()}});
  std::string uri = std::string(kOrigin) + options_.page;
  webkit_web_view_load_uri(view_, uri.c_str());
}

void WebWindow::show() {
  if (visible()) return;
  loadPage();
  if (position_) gtk_window_move(window_, position_->first, position_->second);
  gtk_widget_show(GTK_WIDGET(window_));
}

void WebWindow::hide() {
  if (!visible()) return;
  int x = 0, y = 0;
  gtk_window_get_position(window_, &x, &y);
  position_ = {x, y};
  press_.reset();
  gtk_widget_hide(GTK_WIDGET(window_));
}

bool WebWindow::visible() const {
  return gtk_widget_get_visible(GTK_WIDGET(window_));
}

void WebWindow::present() {
  show();
  gtk_window_present(window_);
}

void WebWindow::runScript(const std::string& script) {
  webkit_web_view_evaluate_javascript(view_, script.c_str(), static_cast<gssize>(script.size()),
                                      nullptr, nullptr, nullptr, nullptr, nullptr);
}

bool WebWindow::beginDrag() {
  if (!press_ || !visible()) return false;
  Press p = *press_;
  press_.reset();
  gtk_window_begin_move_drag(window_, static_cast<gint>(p.button), static_cast<gint>(p.xRoot),
                             static_cast<gint>(p.yRoot), p.time);
  return true;
}

int WebWindow::onDelete(GtkWidget*, GdkEvent*, void* data) {
  auto* self = static_cast<WebWindow*>(data);
  CloseEvent event;
  if (self->closing_) self->closing_(event);
  if (!event.cancelled) self->hide();
  return TRUE;  // the window is never destroyed by a close
}

int WebWindow::onButtonPress(GtkWidget*, GdkEvent* event, void* data) {
  auto* self = static_cast<WebWindow*>(data);
  const GdkEventButton& b = event->button;
  if (b.type == GDK_BUTTON_PRESS && b.button == GDK_BUTTON_PRIMARY) {
    self->press_ = Press{b.button, b.x_root, b.y_root, b.time};
  }
  return FALSE;  // the page gets the press as well
}

int WebWindow::onButtonRelease(GtkWidget*, GdkEvent*, void* data) {
  static_cast<WebWindow*>(data)->press_.reset();
  return FALSE;
}

void WebWindow::onLoadChanged(WebKitWebView*, int event, void* data) {
  auto* self = static_cast<WebWindow*>(data);
  if (event != WEBKIT_LOAD_FINISHED) return;
  self->log_.info("page loaded", {{"window", self->name()}});
  if (self->loaded_) self->loaded_();
}

void WebWindow::onProcessTerminated(WebKitWebView* view, int reason, void* data) {
  auto* self = static_cast<WebWindow*>(data);
  if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API) return;
  self->log_.error("web process ended",
                   {{"window", self->name()},
                    {"reason", reason == WEBKIT_WEB_PROCESS_CRASHED ? "crashed" : "memory limit"}});
  // A page without its process is blank; load it again in a fresh one.
  webkit_web_view_reload(view);
}

}  // namespace hb::shell
