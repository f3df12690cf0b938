#pragma once
// The tray item (a StatusNotifierItem through libayatana-appindicator): its icon says whether
// a timer runs or is paused; its menu shows the project and the elapsed time, and offers
// Pause/Resume, Stop, "Start <last project>", the recent projects, "Show Hourbeacon" and
// "Quit". The actions call the same App methods as the pages, on a worker thread; the menu is
// read again on every timer change. A desktop without a tray shows nothing, and nothing fails.

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "gtkhost/tray_menu.hpp"

typedef struct _AppIndicator AppIndicator;
typedef struct _GtkWidget GtkWidget;

namespace hb {
class App;
}

namespace hb::shell {

class Log;
class UiThread;
class WorkerPool;

class Tray {
 public:
  // On the UI thread. show and quit run there when chosen from the menu. The pool must be
  // stopped and the UI thread's queue drained before the tray goes.
  Tray(App& app, WorkerPool& pool, UiThread& ui, Log& log, std::function<void()> show,
       std::function<void()> quit);
  ~Tray();
  Tray(const Tray&) = delete;
  Tray& operator=(const Tray&) = delete;

  // From any thread: reads the timer and the recent projects on a worker, then shows them.
  void refresh();

  // The indicator itself (for tests).
  AppIndicator* indicator() const { return indicator_; }

 private:
  void apply(TrayMenu menu, int64_t generation);  // UI thread
  void showStatus();                              // UI thread
  // Runs a timer action on a worker; a refusal is logged with the service's text.
  void act(const char* what, std::function<std::string(App&)> action);
  static int onTick(void* self);

  App& app_;
  WorkerPool& pool_;
  UiThread& ui_;
  Log& log_;
  std::function<void()> show_;
  std::function<void()> quit_;

  AppIndicator* indicator_ = nullptr;
  GtkWidget* menu_ = nullptr;
  GtkWidget* status_ = nullptr;
  GtkWidget* toggle_ = nullptr;
  GtkWidget* stop_ = nullptr;
  GtkWidget* startLast_ = nullptr;
  GtkWidget* recentSeparator_ = nullptr;
  std::vector<GtkWidget*> recentItems_;

  TrayMenu shown_;
  int64_t shownAt_ = 0;  // monotonic seconds when shown_.elapsedSeconds was read
  unsigned tick_ = 0;
  std::atomic<int64_t> requested_{0};
  int64_t applied_ = 0;
};

}  // namespace hb::shell
