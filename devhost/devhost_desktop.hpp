#pragma once
// The development host's desktop: no windows and no native dialogs. It records what the
// service asks of the floating timer window, sends events to every open event stream,
// answers file dialogs from a queue that tests fill, records opened links, and reports the
// user's idle time from a queue that tests fill.

#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "desktop/desktop.hpp"
#include "event_streams.hpp"

namespace hb::devhost {

struct TimerWindowState {
  bool visible = false;
  int width = 320;
  int height = 140;
};

// A scripted answer to the next file dialog.
struct DialogAnswer {
  enum class Kind { Path, Cancel, Failure };
  Kind kind = Kind::Cancel;
  std::string text;  // the chosen path, or the failure's text
};

// A file dialog the service asked for.
struct DialogShown {
  std::string kind;  // "save", "open" or "folder"
  std::string title;
  std::string defaultName;
  std::vector<FileFilter> filters;
};

class DevhostDesktop final : public Desktop {
 public:
  explicit DevhostDesktop(EventStreams& streams) : streams_(streams) {}

  void setTimerWindowSize(int width, int height) override;
  void showTimerWindow() override;
  void hideTimerWindow() override;
  void emitEvent(const std::string& name) override;
  Result<std::string> saveFileDialog(const SaveDialogOptions& options) override;
  Result<std::string> openFileDialog(const OpenDialogOptions& options) override;
  // Answered from the same queue as the file dialogs.
  Result<std::string> chooseFolder(const std::string& title) override;
  Status openURL(const std::string& url) override;
  void quit() override;
  // A scripted idle source: the queued idle times are answered one per look, then the user
  // counts as present (idle 0). The machine never sleeps.
  std::optional<IdleSample> sampleIdle() override;
  void queueIdle(std::chrono::milliseconds idle);

  // What quit() does: the host ends its server.
  void setQuitHandler(std::function<void()> handler);

  TimerWindowState timerWindow() const;
  // The number of "timer:changed" events sent so far.
  int timerEvents() const;

  void queueDialogAnswer(DialogAnswer answer);
  std::size_t queuedDialogAnswers() const;
  std::vector<DialogShown> dialogsShown() const;
  std::vector<std::string> openedURLs() const;

 private:
  Result<std::string> answerDialog(DialogShown shown);

  EventStreams& streams_;
  mutable std::mutex mu_;
  TimerWindowState timer_;
  int timerEvents_ = 0;
  std::deque<DialogAnswer> answers_;
  std::deque<std::chrono::milliseconds> idle_;
  std::vector<DialogShown> shown_;
  std::vector<std::string> urls_;
  std::function<void()> quit_;
};

}  // namespace hb::devhost
