#pragma once
// The service's Desktop port on GTK: every window operation is handed to the UI thread and
// waited for, dialogs wait for the user's answer, and none of it waits once quitting has begun.

#include <functional>

#include "desktop/desktop.hpp"
#include "gtkhost/idle_source.hpp"

namespace hb::shell {

class Log;
class UiThread;
class WebWindow;

class GtkDesktop final : public Desktop {
 public:
  // beginQuit runs on the UI thread; it ends the loop and closes the hand-off.
  GtkDesktop(UiThread& ui, Log& log, WebWindow& mainWindow, WebWindow& timerWindow,
             std::function<void()> beginQuit);

  void setTimerWindowSize(int width, int height) override;
  void showTimerWindow() override;
  void hideTimerWindow() override;
  void emitEvent(const std::string& name) override;
  Result<std::string> saveFileDialog(const SaveDialogOptions& options) override;
  Result<std::string> openFileDialog(const OpenDialogOptions& options) override;
  Result<std::string> chooseFolder(const std::string& title) override;
  Status openURL(const std::string& url) override;
  void quit() override;
  std::optional<IdleSample> sampleIdle() override;
  void automaticBackupFailed(const std::string& message) override;
  void remind(const std::string& message) override;

  // Runs after each event has been sent to the windows, on the thread that sent it (the tray
  // and the notifications follow the service this way). Set before the service can send one.
  void onEvent(std::function<void(const std::string&)> hook) { onEvent_ = std::move(hook); }
  // Runs on the schedule's thread for each failed automatic backup.
  void onBackupFailed(std::function<void(const std::string&)> hook) {
    onBackupFailed_ = std::move(hook);
  }
  // Runs on the away guard's thread when the daily reminder is due.
  void onRemind(std::function<void(const std::string&)> hook) { onRemind_ = std::move(hook); }

 private:
  Result<std::string> awaitDialog(
      const char* kind, std::function<void(std::function<void(Result<std::string>)>)> start);

  UiThread& ui_;
  Log& log_;
  WebWindow& main_;
  WebWindow& timer_;
  std::function<void()> beginQuit_;
  std::function<void(const std::string&)> onEvent_;
  std::function<void(const std::string&)> onBackupFailed_;
  std::function<void(const std::string&)> onRemind_;
  IdleSource idle_;
};

}  // namespace hb::shell
