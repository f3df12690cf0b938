/*
 * Runs tasks on a fixed set of threads that share one deque, one mutex and one condition variable.
 * submit pushes a task and wakes one thread; stop flips stopping_ and empties the queue.
 */
#include "gtkhost/worker_pool.hpp"

namespace hb::shell {

WorkerPool::WorkerPool(size_t threads) {
  threads_.reserve(threads);
  for (size_t i = 0; i < threads; ++i) threads_.emplace_back([this] { loop(); });
}

WorkerPool::~WorkerPool() {
  stop();
}

bool WorkerPool::submit(std::function<void()> task) {
  {
    std::lock_guard lock(mu_);
    if (!stopping_) {
      queue_.push_back(std::move(task));
      cv_.notify_one();
      return true;
    }
  }
  return false;
}

void WorkerPool::stop() {
  std::deque<std::function<void()>> dropped;
  {
    std::lock_guard lock(mu_);
    stopping_ = true;
    // Queued tasks move into a local deque, which destroys them on this thread after the lock is
    // released.
    dropped.swap(queue_);
    cv_.notify_all();
  }
  for (auto& t : threads_)
    if (t.joinable()) t.join();
  threads_.clear();
}

void WorkerPool::loop() {
  for (;;) {
    std::function<void()> task;
    {
      std::unique_lock lock(mu_);
      cv_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
      // stopping_ wins over a non-empty queue.
      if (stopping_) return;
      task = std::move(queue_.front());
      queue_.pop_front();
    }
    // Runs outside the lock, so other workers and submit are not held up.
    task();
  }
}

}  // namespace hb::shell
