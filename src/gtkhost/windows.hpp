#pragma once
// A top-level window that shows one web view, made from an option set: title, size, minimum
// size, page address, always on top, frameless, resizable, shown at start. Closing it runs a
// hook that may cancel the close.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

typedef struct _GtkWindow GtkWindow;
typedef struct _GtkWidget GtkWidget;
typedef struct _WebKitWebView WebKitWebView;
typedef union _GdkEvent GdkEvent;

namespace hb::shell {

class Log;

struct WindowOptions {
  std::string name;  // "main", "timer" (for the log)
  std::string title;
  int width = 0;
  int height = 0;
  int minWidth = 0;  // 0: no minimum beyond the size of a non-resizable window
  int minHeight = 0;
  std::string page;  // address path on the app's origin: "/", "/?window=timer"
  bool alwaysOnTop = false;
  bool frameless = false;
  bool resizable = true;
  bool shown = true;
};

struct CloseEvent {
  bool cancelled = false;
  void cancel() { cancelled = true; }
};

class WebWindow {
 public:
  // Takes the (floating) view and packs it. A window shown at start loads its page at once; a
  // hidden one when it is first shown or when loadPage is called, so that it does not compete
  // with the shown window's page for the shared web process during start-up.
  WebWindow(const WindowOptions& options, WebKitWebView* view, Log& log);
  ~WebWindow();
  WebWindow(const WebWindow&) = delete;
  WebWindow& operator=(const WebWindow&) = delete;

  const std::string& name() const { return options_.name; }
  GtkWindow* gtkWindow() const { return window_; }
  WebKitWebView* view() const { return view_; }

  // The window-closing hook. A close that the hook does not cancel hides the window; the
  // window itself lives until this object goes.
  void onClosing(std::function<void(CloseEvent&)> hook) { closing_ = std::move(hook); }

  // Runs each time the page has finished loading.
  void onPageLoaded(std::function<void()> hook) { loaded_ = std::move(hook); }

  // UI thread only.
  void loadPage();  // once; later calls do nothing
  void setSize(int width, int height);
  void show();
  void hide();
  bool visible() const;
  // Whether the window asks the window manager to keep it above the others.
  bool keepsAbove() const { return options_.alwaysOnTop; }
  void present();
  void runScript(const std::string& script);
  // Starts moving the window with the mouse button still held on its page; false when no
  // button is held.
  bool beginDrag();

 private:
  struct Press {
    unsigned button;
    double xRoot, yRoot;
    unsigned time;
  };
  void applySizeHints(int width, int height);
  static int onDelete(GtkWidget*, GdkEvent*, void* self);
  static int onButtonPress(GtkWidget*, GdkEvent* event, void* self);
  static int onButtonRelease(GtkWidget*, GdkEvent* event, void* self);
  static void onLoadChanged(WebKitWebView*, int event, void* self);
  static void onProcessTerminated(WebKitWebView*, int reason, void* self);

  WindowOptions options_;
  Log& log_;
  GtkWindow* window_;
  WebKitWebView* view_;
  std::function<void(CloseEvent&)> closing_;
  std::function<void()> loaded_;
  bool pageRequested_ = false;
  std::optional<Press> press_;
  std::optional<std::pair<int, int>> position_;  // where a hidden window comes back
};

}  // namespace hb::shell
