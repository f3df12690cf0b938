/*
 * Keeps all of the scripted desktop state behind one mutex, mu_, so service threads and HTTP test
 * handlers can use it at the same time. The service's side stores the timer window's state and
 * counts timer-changed events before publishing each event to the streams. It also takes idle
 * samples and dialog answers from the front of their queues and records every dialog and link. The
 * test routes fill the queues and read the records back through the const getters, which return
 * copies.
 */
#include "devhost_desktop.hpp"

#include "desktop/timer_window.hpp"

namespace hb::devhost {

void DevhostDesktop::setTimerWindowSize(int width, int height) {
  std::lock_guard lock(mu_);
  timer_.width = width;
  timer_.height = height;
}

void DevhostDesktop::showTimerWindow() {
  std::lock_guard lock(mu_);
  timer_.visible = true;
}

void DevhostDesktop::hideTimerWindow() {
  std::lock_guard lock(mu_);
  timer_.visible = false;
}

void DevhostDesktop::emitEvent(const std::string& name) {
  {
    std::lock_guard lock(mu_);
    // The count is kept under the lock, and publish runs after the lock is released, so mu_ is
    // never held while an event goes to the streams.
    if (name == timer_window::kChangedEvent) ++timerEvents_;
  }
  streams_.publish(name);
}

// Always returns a sample, never nullopt; only the idle part comes from the queue, one entry per
// call, and the other field stays 0.
std::optional<IdleSample> DevhostDesktop::sampleIdle() {
  std::lock_guard lock(mu_);
  IdleSample sample{std::chrono::milliseconds{0}, std::chrono::milliseconds{0}};
  if (!idle_.empty()) {
    sample.idle = idle_.front();
    idle_.pop_front();
  }
  return sample;
}

void DevhostDesktop::queueIdle(std::chrono::milliseconds idle) {
  std::lock_guard lock(mu_);
  idle_.push_back(idle);
}

Result<std::string> DevhostDesktop::saveFileDialog(const SaveDialogOptions& options) {
  return answerDialog({"save", options.title, options.defaultName, {options.filter}});
}

Result<std::string> DevhostDesktop::openFileDialog(const OpenDialogOptions& options) {
  return answerDialog({"open", options.title, "", options.filters});
}

Result<std::string> DevhostDesktop::chooseFolder(const std::string& title) {
  return answerDialog({"folder", title, "", {}});
}

// Records the dialog before answering, so GET /test/dialogs lists it even when it was cancelled or
// failed. An empty string stands for a cancel, whether the answer was Kind::Cancel or the queue
// was empty, and Failure becomes an error carrying the scripted text.
Result<std::string> DevhostDesktop::answerDialog(DialogShown shown) {
  std::lock_guard lock(mu_);
  shown_.push_back(std::move(shown));
  // Nobody scripted an answer: the user cancelled.
  if (answers_.empty()) return std::string();
  DialogAnswer answer = std::move(answers_.front());
  answers_.pop_front();
  switch (answer.kind) {
    case DialogAnswer::Kind::Path:
      return answer.text;
    case DialogAnswer::Kind::Failure:
      return fail(answer.text);
    case DialogAnswer::Kind::Cancel:
      break;
  }
  return std::string();
}

Status DevhostDesktop::openURL(const std::string& url) {
  std::lock_guard lock(mu_);
  urls_.push_back(url);
  return {};
}

// The handler is copied under the lock and called outside it, so a handler that reaches back into
// this desktop does not deadlock on mu_; with no handler set, quit does nothing.
void DevhostDesktop::quit() {
  std::function<void()> handler;
  {
    std::lock_guard lock(mu_);
    handler = quit_;
  }
  if (handler) handler();
}

void DevhostDesktop::setQuitHandler(std::function<void()> handler) {
  std::lock_guard lock(mu_);
  quit_ = std::move(handler);
}

TimerWindowState DevhostDesktop::timerWindow() const {
  std::lock_guard lock(mu_);
  return timer_;
}

int DevhostDesktop::timerEvents() const {
  std::lock_guard lock(mu_);
  return timerEvents_;
}

void DevhostDesktop::queueDialogAnswer(DialogAnswer answer) {
  std::lock_guard lock(mu_);
  answers_.push_back(std::move(answer));
}

std::size_t DevhostDesktop::queuedDialogAnswers() const {
  std::lock_guard lock(mu_);
  return answers_.size();
}

std::vector<DialogShown> DevhostDesktop::dialogsShown() const {
  std::lock_guard lock(mu_);
  return shown_;
}

std::vector<std::string> DevhostDesktop::openedURLs() const {
  std::lock_guard lock(mu_);
  return urls_;
}

}  // namespace hb::devhost
