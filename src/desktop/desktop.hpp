#pragma once
// The port through which the service reaches the desktop shell: the floating timer window,
// the one event, native dialogs, links and quitting. The GTK shell, the development host and
// the tests' recording fake implement it; the service never sees a toolkit.

#include <string>
#include <vector>

#include "app/error.hpp"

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

class Desktop {
 public:
  virtual ~Desktop() = default;

  // Floating timer window. Each call is carried out on the UI thread and waited for.
  virtual void setTimerWindowSize(int width, int height) = 0;
  virtual void showTimerWindow() = 0;
  virtual void hideTimerWindow() = 0;

  // Sends a named event with no data to every window.
  virtual void emitEvent(const std::string& name) = 0;

  // Native dialogs owned by the main window; a cancelled dialog gives an empty path.
  virtual Result<std::string> saveFileDialog(const SaveDialogOptions& options) = 0;
  virtual Result<std::string> openFileDialog(const OpenDialogOptions& options) = 0;

  // Opens a web address in the system's browser.
  virtual Status openURL(const std::string& url) = 0;

  // Ends the event loop.
  virtual void quit() = 0;
};

}  // namespace hb
