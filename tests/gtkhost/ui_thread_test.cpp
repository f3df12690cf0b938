// Handing work to the UI thread: waited for, never waited for after quitting began, and what
// it holds released on the UI thread.

#include "gtkhost/ui_thread.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <thread>

namespace hb::shell {
namespace {

// The test's thread plays the UI thread with a main context of its own.
class UiThreadTest : public ::testing::Test {
 protected:
  UiThreadTest() : context_(g_main_context_new()) { g_main_context_push_thread_default(context_); }
  ~UiThreadTest() override {
    g_main_context_pop_thread_default(context_);
    g_main_context_unref(context_);
  }

  // Runs the loop until the condition holds (bounded: a hang fails instead of blocking).
  template <typename Pred>
  bool iterateUntil(Pred done) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done() && std::chrono::steady_clock::now() < deadline) {
      if (!g_main_context_iteration(context_, FALSE)) std::this_thread::yield();
    }
    return done();
  }

  GMainContext* context_;
};

TEST_F(UiThreadTest, RunExecutesOnTheUiThreadAndWaits) {
  UiThread ui(context_);
  auto uiId = std::this_thread::get_id();
  std::thread::id ranOn;
  int value = 0;
  std::atomic<bool> returned = false;
  bool ran = false;
  std::thread worker([&] {
    ran = ui.run([&] {
      ranOn = std::this_thread::get_id();
      value = 42;
    });
    returned = true;
  });
  EXPECT_TRUE(iterateUntil([&] { return returned.load(); }));
  worker.join();
  EXPECT_TRUE(ran);
  EXPECT_EQ(ranOn, uiId);
  EXPECT_EQ(value, 42);
}

TEST_F(UiThreadTest, RunOnTheUiThreadItselfRunsAtOnce) {
  UiThread ui(context_);
  bool ran = false;
  EXPECT_TRUE(ui.run([&] { ran = true; }));
  EXPECT_TRUE(ran);
}

TEST_F(UiThreadTest, ClosingReleasesAWaiterThatHoldsALockTheUiNeeds) {
  // A service call holds its lock while it waits for window work; quitting must not hang on it.
  UiThread ui(context_);
  std::mutex serviceLock;
  std::promise<void> waiting;
  std::atomic<bool> windowWorkRan = false;
  std::future<bool> outcome = std::async(std::launch::async, [&] {
    std::lock_guard lock(serviceLock);
    waiting.set_value();
    return ui.run([&] { windowWorkRan = true; });
  });
  waiting.get_future().wait();
  ui.close();  // the loop never ran the work
  EXPECT_FALSE(outcome.get());
  std::unique_lock lock(serviceLock, std::try_to_lock);
  EXPECT_TRUE(lock.owns_lock());
  // The queued work stays undone even when the loop turns again.
  while (g_main_context_iteration(context_, FALSE)) {
  }
  EXPECT_FALSE(windowWorkRan);
  EXPECT_TRUE(ui.closed());
}

TEST_F(UiThreadTest, AfterClosingNothingWaits) {
  UiThread ui(context_);
  ui.close();
  bool ran = false;
  auto outcome = std::async(std::launch::async, [&] { return ui.run([&] { ran = true; }); });
  EXPECT_FALSE(outcome.get());
  auto dialog = std::async(std::launch::async, [&] {
    return ui.await<int>([](std::function<void(int)> done) { done(1); });
  });
  EXPECT_FALSE(dialog.get().has_value());
  EXPECT_FALSE(ran);
}

TEST_F(UiThreadTest, WorkThatClosesTheHandOffIsWaitedForToItsEnd) {
  // Quitting from a call: the caller must not return while its work still runs on the UI.
  UiThread ui(context_);
  std::atomic<bool> returned = false;
  bool finished = false;
  bool ran = false;
  std::thread worker([&] {
    ran = ui.run([&] {
      ui.close();
      finished = true;
    });
    returned = true;
  });
  EXPECT_TRUE(iterateUntil([&] { return returned.load(); }));
  worker.join();
  EXPECT_TRUE(ran);
  EXPECT_TRUE(finished);
}

TEST_F(UiThreadTest, AwaitGetsTheValueDeliveredLater) {
  UiThread ui(context_);
  std::function<void(std::string)> answer;
  std::atomic<bool> returned = false;
  std::optional<std::string> got;
  std::thread worker([&] {
    got = ui.await<std::string>([&](std::function<void(std::string)> done) { answer = done; });
    returned = true;
  });
  ASSERT_TRUE(iterateUntil([&] { return bool(answer); }));
  EXPECT_FALSE(returned);  // still waiting for the "user"
  answer("/tmp/x.csv");    // the dialog's response, on the UI thread
  EXPECT_TRUE(iterateUntil([&] { return returned.load(); }));
  worker.join();
  ASSERT_TRUE(got.has_value());
  EXPECT_EQ(*got, "/tmp/x.csv");
}

TEST_F(UiThreadTest, AwaitIsReleasedWhenQuittingWhileTheDialogIsOpen) {
  UiThread ui(context_);
  std::function<void(int)> answer;
  auto got = std::async(std::launch::async, [&] {
    return ui.await<int>([&](std::function<void(int)> done) { answer = done; });
  });
  ASSERT_TRUE(iterateUntil([&] { return bool(answer); }));
  ui.close();
  EXPECT_FALSE(got.get().has_value());
  answer(5);  // a late answer after the caller left changes nothing
}

TEST_F(UiThreadTest, AwaitOnTheUiThreadRefusesInsteadOfBlocking) {
  UiThread ui(context_);
  bool started = false;
  EXPECT_FALSE(ui.await<int>([&](std::function<void(int)>) { started = true; }).has_value());
  EXPECT_FALSE(started);
}

TEST_F(UiThreadTest, PostedWorkIsReleasedOnTheUiThreadEvenAfterClosing) {
  auto uiId = std::this_thread::get_id();
  std::thread::id releasedOn;
  bool ran = false;
  {
    UiThread ui(context_);
    // Owns something that must be let go on the UI thread (a WebKit reply).
    std::shared_ptr<int> held(new int(1), [&](int* p) {
      releasedOn = std::this_thread::get_id();
      delete p;
    });
    std::thread worker([&, held = std::move(held)]() mutable {
      ui.post([&ran, held = std::move(held)] { ran = true; });
    });
    worker.join();
    ui.close();
    ui.drain();
  }
  EXPECT_FALSE(ran);
  EXPECT_EQ(releasedOn, uiId);
}

TEST_F(UiThreadTest, PostedWorkRunsInOrder) {
  UiThread ui(context_);
  std::vector<int> order;
  std::thread worker([&] {
    for (int i = 0; i < 5; ++i) ui.post([&order, i] { order.push_back(i); });
  });
  worker.join();
  EXPECT_TRUE(iterateUntil([&] { return order.size() == 5; }));
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4}));
}

}  // namespace
}  // namespace hb::shell
