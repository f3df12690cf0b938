// The service and a UI thread at once: the timer's calls wait for window work on the UI
// thread while that thread runs the floating window's closing hook. Neither direction may
// wait for the other. Run under ThreadSanitizer by scripts/test.

#include <atomic>
#include <barrier>
#include <condition_variable>
#include <deque>
#include <functional>
#include <thread>

#include "support/support.hpp"

namespace hb::test {
namespace {

// A desktop whose window calls are carried out on a thread of its own, as the GTK shell
// carries them out on its UI thread: a caller from another thread queues the work and waits
// until it has run; on the UI thread itself the work runs at once. After each piece of work
// the UI thread runs `afterWork` (the user closing the window, say).
class UiThreadDesktop : public Desktop {
 public:
  // `onWork` runs on the UI thread with each queued piece of work, before it; `waiter` is
  // the thread that queued it.
  std::function<void(std::thread::id waiter)> onWork;
  std::function<void()> afterWork;

  void start() {
    ui_ = std::jthread([this](std::stop_token stop) { loop(stop); });
  }
  void stop() {
    ui_.request_stop();
    {
      std::lock_guard lock(mu_);
      cv_.notify_all();
    }
    if (ui_.joinable()) ui_.join();
  }
  ~UiThreadDesktop() override { stop(); }

  void setTimerWindowSize(int, int) override {
    run([] {});
  }
  void showTimerWindow() override {
    run([this] { visible_ = true; });
  }
  void hideTimerWindow() override {
    run([this] { visible_ = false; });
  }
  void emitEvent(const std::string&) override {
    run([] {});
  }
  Result<std::string> saveFileDialog(const SaveDialogOptions&) override {
    return dialogCancelled();
  }
  Result<std::string> openFileDialog(const OpenDialogOptions&) override {
    return dialogCancelled();
  }
  Status openURL(const std::string&) override { return {}; }
  void quit() override {}

  // Whether the window is shown, after the work done so far.
  bool visible() const { return visible_; }

 private:
  struct Work {
    std::function<void()> fn;
    std::thread::id waiter;
    bool done = false;
  };

  void run(std::function<void()> fn) {
    if (std::this_thread::get_id() == ui_.get_id()) {
      fn();
      return;
    }
    auto work = std::make_shared<Work>(Work{std::move(fn), std::this_thread::get_id()});
    std::unique_lock lock(mu_);
    queue_.push_back(work);
    cv_.notify_all();
    cv_.wait(lock, [&] { return work->done; });
  }

  void loop(std::stop_token stop) {
    for (;;) {
      std::shared_ptr<Work> work;
      {
        std::unique_lock lock(mu_);
        cv_.wait(lock, [&] { return !queue_.empty() || stop.stop_requested(); });
        if (queue_.empty()) return;
        work = queue_.front();
        queue_.pop_front();
      }
      if (onWork) onWork(work->waiter);
      work->fn();
      {
        std::lock_guard lock(mu_);
        work->done = true;
        cv_.notify_all();
      }
      if (afterWork) afterWork();
    }
  }

  std::mutex mu_;
  std::condition_variable cv_;
  std::deque<std::shared_ptr<Work>> queue_;
  std::atomic<bool> visible_{false};  // only the UI thread writes it
  std::jthread ui_;
};

class Concurrency : public ServiceTest {
 protected:
  void SetUp() override {
    ServiceTest::SetUp();
    project = makeProject("Alpha");
    // Every reading a second later, shared by all threads, so that no change meets a clock
    // that seems to go back.
    const Instant base = clock.now;
    StateDoor::clock(*app) = [this, base] { return base + std::chrono::seconds(++ticks); };
  }
  void TearDown() override {
    desktop.stop();
    app->attachDesktop(nullptr);
    ServiceTest::TearDown();
  }

  Project project;
  std::atomic<int64_t> ticks{0};
  UiThreadDesktop desktop;
};

TEST_F(Concurrency, UiThreadHooksAndTimerCalls) {
  // One thread changes the timer and waits for the window; another hides the window and reads,
  // as the pages do, without the timer lock; the UI thread closes the window after every piece
  // of work. When the timer thread's work runs, that thread is waiting for it, and nobody else
  // takes the timer lock: a lock found taken is one the timer thread holds while it waits.
  std::thread::id timerThread;
  std::atomic<int> heldWhileWaiting{0}, timerThreadWork{0}, closings{0};
  desktop.onWork = [&](std::thread::id waiter) {
    if (waiter != timerThread) return;
    ++timerThreadWork;
    std::mutex& timerMu = StateDoor::timerMu(*app);
    if (timerMu.try_lock())
      timerMu.unlock();
    else
      ++heldWhileWaiting;
  };
  desktop.afterWork = [&] {
    app->onTimerWindowClosing();
    ++closings;
  };
  app->attachDesktop(&desktop);
  desktop.start();

  constexpr int kRounds = 150;
  std::barrier go(2);
  std::thread timer([&] {
    go.arrive_and_wait();
    for (int i = 0; i < kRounds; ++i) {
      (void)app->StartTimer(project.id, "t");
      app->ShowFloatingTimer();
      (void)app->PauseTimer();
      (void)app->ResumeTimer();
      (void)app->StopTimer("");
    }
  });
  timerThread = timer.get_id();
  std::thread pages([&] {
    go.arrive_and_wait();
    for (int i = 0; i < kRounds; ++i) {
      app->HideFloatingTimer();
      (void)app->GetActiveTimer();
      (void)app->ListEntries("", 5);
    }
  });
  timer.join();
  pages.join();
  desktop.stop();

  EXPECT_GT(timerThreadWork.load(), kRounds);
  EXPECT_GT(closings.load(), kRounds);
  EXPECT_EQ(heldWhileWaiting.load(), 0);
  EXPECT_EQ(count("entries"), kRounds * 2);  // one entry per work interval, two per round
  EXPECT_FALSE(must(app->GetActiveTimer()).has_value());
  EXPECT_FALSE(desktop.visible());
}

}  // namespace
}  // namespace hb::test
