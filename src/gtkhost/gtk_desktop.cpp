/*
 * Implements the Desktop port for the GTK host. Window and event calls run on the UI thread
 * through UiThread::run and are logged only when that run happened. Dialogs go through
 * awaitDialog, which blocks the calling worker until the GTK answer arrives, and openURL launches
 * the default handler on the UI thread. Once beginQuit has closed the hand-off, those runs and
 * waits no longer happen: callers get no log line, an empty path or a quitting error instead of
 * waiting. The hooks set by onEvent, onBackupFailed and onRemind pass events on to the shell's
 * other parts.
 */
#include "gtkhost/gtk_desktop.hpp"

#include <gio/gio.h>

#include "core/quoting.hpp"
#include "gtkhost/dialogs.hpp"
#include "gtkhost/navigation.hpp"
#include "gtkhost/script_bridge.hpp"
#include "gtkhost/shell_log.hpp"
#include "gtkhost/ui_thread.hpp"
#include "gtkhost/windows.hpp"

namespace hb::shell {

GtkDesktop::GtkDesktop(UiThread& ui, Log& log, WebWindow& mainWindow, WebWindow& timerWindow,
                       std::function<void()> beginQuit)
    : ui_(ui),
      log_(log),
      main_(mainWindow),
      timer_(timerWindow),
      beginQuit_(std::move(beginQuit)) {}

std::optional<IdleSample> GtkDesktop::sampleIdle() {
  // The sleep measure works everywhere, so the guard always has something to go on.
  return idle_.sample();
}

void GtkDesktop::remind(const std::string& message) {
  if (onRemind_) onRemind_(message);
}

void GtkDesktop::automaticBackupFailed(const std::string& message) {
  if (onBackupFailed_) onBackupFailed_(message);
}

void GtkDesktop::setTimerWindowSize(int width, int height) {
  // run reports false when the UI thread did not take the work, as after quitting began; nothing
  // is logged then.
  if (ui_.run([&] { timer_.setSize(width, height); }))
    log_.debug("timer window resized", {{"width", width}, {"height", height}});
}

void GtkDesktop::showTimerWindow() {
  if (ui_.run([&] { timer_.show(); }))
    log_.debug("timer window shown", {{"keep_above", timer_.keepsAbove()}});
}

void GtkDesktop::hideTimerWindow() {
  if (ui_.run([&] { timer_.hide(); })) log_.debug("timer window hidden");
}

void GtkDesktop::emitEvent(const std::string& name) {
  // The script is built once and run in both views inside a single UI-thread task, so both windows
  // have the event before the hook runs.
  std::string script = eventScript(name);
  if (ui_.run([&] {
        main_.runScript(script);
        timer_.runScript(script);
      }))
    log_.debug("event sent", {{"name", name}});
  // The hook runs on the caller's thread even when the UI-thread run was refused.
  if (onEvent_) onEvent_(name);
}

Result<std::string> GtkDesktop::awaitDialog(
    const char* kind, std::function<void(std::function<void(Result<std::string>)>)> start) {
  // A dialog's answer arrives on the UI thread, so waiting for it there would never return; such a
  // call fails at once instead.
  if (ui_.onUiThread()) return fail(std::string(kind) + " dialog: not callable from the UI thread");
  // start receives the done callback and opens the dialog on the UI thread; await blocks until
  // done is called with the path or error.
  auto answer = ui_.await<Result<std::string>>(std::move(start));
  // The hand-off closed while the dialog was open: the application is quitting, and the
  // caller gets what a cancelled dialog gives.
  if (!answer) return std::string();
  log_.debug("dialog answered",
             {{"kind", kind}, {"chosen", answer->has_value() && !(*answer)->empty()}});
  return std::move(*answer);
}

Result<std::string> GtkDesktop::saveFileDialog(const SaveDialogOptions& options) {
  return awaitDialog("save", [this, options](auto done) {
    // The done callback goes straight to the dialog as its DialogAnswer.
    showSaveDialog(main_.gtkWindow(), options, std::move(done));
  });
}

Result<std::string> GtkDesktop::openFileDialog(const OpenDialogOptions& options) {
  return awaitDialog("open", [this, options](auto done) {
    showOpenDialog(main_.gtkWindow(), options, std::move(done));
  });
}

Result<std::string> GtkDesktop::chooseFolder(const std::string& title) {
  return awaitDialog("folder", [this, title](auto done) {
    showFolderDialog(main_.gtkWindow(), title, std::move(done));
  });
}

Status GtkDesktop::openURL(const std::string& url) {
  // Only addresses that isExternalAddress accepts reach the launcher; any other address fails
  // without touching the UI thread.
  if (!isExternalAddress(url)) return fail("open URL " + quote(url) + ": not a web address");
  std::string error;
  bool launched = false;
  bool ran = ui_.run([&] {
    GError* err = nullptr;
    launched = g_app_info_launch_default_for_uri(url.c_str(), nullptr, &err);
    // A failure with no GError still gets a message for the log and the caller.
    if (!launched) error = err ? err->message : "no application for the address";
    g_clear_error(&err);
  });
  if (!ran) return fail("open URL " + quote(url) + ": the application is quitting");
  if (!launched) {
    log_.warn("open link failed", {{"uri", linkForLog(url)}, {"err", error}});
    return fail("open URL " + quote(url) + ": " + error);
  }
  log_.info("opened link in the browser", {{"uri", linkForLog(url)}});
  return {};
}

void GtkDesktop::quit() {
  // Runs beginQuit on the UI thread. Once beginQuit has closed the hand-off, later calls are not
  // carried out.
  ui_.run(beginQuit_);
}

}  // namespace hb::shell
