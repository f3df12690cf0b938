#pragma once
// Desktop notifications (org.freedesktop.Notifications, through libnotify): the away-time
// guard's question — an absence or a long-running timer — with its three answers while the
// main window is hidden or not focused, and each failed automatic backup with its message.
// libnotify rather than GLib's GNotification: GNotification needs the app to be a
// GApplication whose id is registered with a .desktop file on the bus, and its actions come
// back through that registration; this app is not one (its single instance is a lock file).
// Every call to the notification service runs on a worker thread; the answers arrive on the
// UI thread and are carried out through the App on a worker, as the pages' calls are.

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include "core/away_records.hpp"

typedef struct _NotifyNotification NotifyNotification;

namespace hb {
class App;
}

namespace hb::shell {

class Log;
class UiThread;
class WorkerPool;

// The texts of one away notification.
struct AwayNotice {
  std::string summary;
  std::string body;
  std::string keepLabel;
  std::string stopLabel;
  std::string removeLabel;
};

// nowUtc: RFC 3339 (the long-running span's length runs until now). Times are shown in the
// local zone as the pages show them ("9:21 AM").
AwayNotice awayNotice(const AwaySpan& span, const std::string& nowUtc, int64_t longRunHours);

class Notifier {
 public:
  // attended runs on the UI thread: true when the user looks at the main window (shown and
  // focused), where the page asks the question itself. show presents the main window.
  Notifier(App& app, WorkerPool& pool, UiThread& ui, Log& log, std::function<bool()> attended,
           std::function<void()> show);
  ~Notifier();
  Notifier(const Notifier&) = delete;
  Notifier& operator=(const Notifier&) = delete;

  // From any thread, on timer:away: shows the oldest unanswered span, or withdraws the
  // notification of one answered elsewhere.
  void awayChanged();

  // From any thread: one notification for one failed automatic backup.
  void backupFailed(const std::string& message);

  // From any thread: the daily reminder that no timer is running.
  void remind(const std::string& message);

 private:
  void answer(const std::string& choice);  // UI thread: an action was chosen
  static void onAction(NotifyNotification*, char* action, void* self);

  App& app_;
  WorkerPool& pool_;
  UiThread& ui_;
  Log& log_;
  std::function<bool()> attended_;
  std::function<void()> show_;

  std::mutex mu_;  // the fields below, touched by workers and the UI thread
  NotifyNotification* away_ = nullptr;
  std::string awaySpanId_;
  NotifyNotification* backup_ = nullptr;
  NotifyNotification* reminder_ = nullptr;
};

}  // namespace hb::shell
