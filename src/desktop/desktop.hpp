#pragma once
// The port through which the service reaches the desktop shell: the floating timer window,
// the one event, native dialogs, links and quitting. The GTK shell, the development host and
// the tests' recording fake implement it; the service never sees a toolkit.

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "core/error.hpp"

namespace hb {

struct FileFilter {
  std::string name;                   // "CSV files"
  std::vector<std::string> patterns;  // "*.csv"
};

struct SaveDialogOptions {
  std::string title;
  std::string defaultName;
  FileFilter filter;
};

struct OpenDialogOptions {
  std::string title;
  std::vector<FileFilter> filters;
};

// A shell may also report a cancelled dialog as this error instead of an empty path; callers
// treat both alike.
inline std::unexpected<Error> dialogCancelled() {
  return fail(ErrorKind::Cancelled, "cancelled by user");
}

// What the shell knows of the user's presence at one moment.
struct IdleSample {
  // Time since the session's last keyboard or pointer input, as the session counts it (on
  // X11 and GNOME that count stops while the machine sleeps); nullopt when unknown.
  std::optional<std::chrono::milliseconds> idle;
  // Total time the machine has been suspended since boot; nullopt when unknown.
  std::optional<std::chrono::milliseconds> suspended;
};

// Threads and locks: the service calls these from its worker threads and tasks. The window
// calls, the event and the dialogs are carried out on the UI thread and waited for (on the UI
// thread itself they run at once), so the service calls them holding none of its locks but
// the one that orders the floating window's updates, which nothing on the UI thread takes
// (App::onTimerWindowClosing, the one hook the UI thread runs, takes no lock at all).
class Desktop {
 public:
  virtual ~Desktop() = default;

  // Floating timer window. Each call is carried out on the UI thread and waited for.
  virtual void setTimerWindowSize(int width, int height) = 0;
  virtual void showTimerWindow() = 0;
  virtual void hideTimerWindow() = 0;

  // Sends a named event with no data to every window; may wait for the UI thread.
  virtual void emitEvent(const std::string& name) = 0;

  // Native dialogs owned by the main window; a cancelled dialog gives an empty path. They
  // wait for the user, with no lock of the service held.
  virtual Result<std::string> saveFileDialog(const SaveDialogOptions& options) = 0;
  virtual Result<std::string> openFileDialog(const OpenDialogOptions& options) = 0;

  // A native dialog choosing a folder (new folders allowed): its absolute path, empty when
  // cancelled. Like the file dialogs it waits for the user with no lock of the service held.
  // A shell without one answers as cancelled.
  virtual Result<std::string> chooseFolder(const std::string& /*title*/) { return std::string(); }

  // Opens a web address in the system's browser; no lock of the service held.
  virtual Status openURL(const std::string& url) = 0;

  // Ends the event loop. The service never calls it; the hosts do.
  virtual void quit() = 0;

  // The user's presence, asked about once a second from a service thread (never the UI
  // thread), under the service's timer lock: it must not wait for the UI thread. A shell that
  // can tell nothing returns nullopt, and the away guard stays idle.
  virtual std::optional<IdleSample> sampleIdle() { return std::nullopt; }

  // A run of the automatic backup schedule failed with this message (already logged). Called
  // from the schedule's thread; a shell may tell the user. Nothing by default.
  virtual void automaticBackupFailed(const std::string& /*message*/) {}

  // The daily reminder is due and no timer runs: a shell may tell the user with this text.
  // Called from the away guard's thread with no lock of the service held. Nothing by default.
  virtual void remind(const std::string& /*message*/) {}
};

}  // namespace hb
