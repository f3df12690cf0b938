// The call threads: calls overlap, and stopping finishes the running ones and drops the rest.

#include "gtkhost/worker_pool.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace hb::shell {
namespace {

TEST(WorkerPool, CallsRunAtTheSameTime) {
  // Three tasks that each wait for the others: only a pool that runs them together gets past.
  WorkerPool pool(3);
  std::mutex mu;
  std::condition_variable cv;
  int arrived = 0, finished = 0, released = 0;
  for (int i = 0; i < 3; ++i)
    pool.submit([&] {
      std::unique_lock lock(mu);
      ++arrived;
      cv.notify_all();
      if (cv.wait_for(lock, std::chrono::seconds(20), [&] { return arrived == 3; })) ++released;
      ++finished;
      cv.notify_all();
    });
  {
    std::unique_lock lock(mu);
    cv.wait(lock, [&] { return finished == 3; });
    EXPECT_EQ(released, 3);
  }
  pool.stop();
}

TEST(WorkerPool, StopFinishesRunningTasksAndDropsQueuedOnes) {
  WorkerPool pool(1);
  std::mutex mu;
  std::condition_variable cv;
  bool started = false, letGo = false;
  std::atomic<bool> firstDone = false, secondRan = false;
  pool.submit([&] {
    std::unique_lock lock(mu);
    started = true;
    cv.notify_all();
    cv.wait(lock, [&] { return letGo; });
    firstDone = true;
  });
  auto stopper = std::this_thread::get_id();
  std::thread::id droppedOn;
  std::shared_ptr<int> held(new int(0), [&](int* p) {
    droppedOn = std::this_thread::get_id();
    delete p;
  });
  pool.submit([&secondRan, held = std::move(held)] { secondRan = true; });
  {
    std::unique_lock lock(mu);
    cv.wait(lock, [&] { return started; });
  }
  std::thread releaser([&] {
    // Let the running task end only once stopping has begun: the pool then refuses tasks.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (pool.submit([] {}) && std::chrono::steady_clock::now() < deadline)
      std::this_thread::yield();
    std::lock_guard lock(mu);
    letGo = true;
    cv.notify_all();
  });
  pool.stop();
  releaser.join();
  EXPECT_TRUE(firstDone);
  EXPECT_FALSE(secondRan);
  EXPECT_EQ(droppedOn, stopper);
  EXPECT_FALSE(pool.submit([&] { secondRan = true; }));
  EXPECT_FALSE(secondRan);
}

}  // namespace
}  // namespace hb::shell
