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
  Status openURL(const std::string& url) override;
  void quit() override;
  std::optional<IdleSample> sampleIdle() override;

 private:
  Result<std::string> awaitDialog(
      const char* kind, std::function<void(std::function<void(Result<std::string>)>)> start);

  UiThread& ui_;
  Log& log_;
  WebWindow& main_;
  WebWindow& timer_;
  std::function<void()> beginQuit_;
  IdleSource idle_;
};

}  // namespace hb::shell
