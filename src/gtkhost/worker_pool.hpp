#pragma once
// A few threads that run the pages' calls, so that a slow call (a dialog waiting for the user,
// a backup being written) never holds up the windows or the other calls.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace hb::shell {

class WorkerPool {
 public:
  explicit WorkerPool(size_t threads);
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  // Queues a task; false (and the task is destroyed) once the pool has been stopped.
  bool submit(std::function<void()> task);

  // Lets the running tasks finish, drops the queued ones (destroyed on the calling thread) and
  // joins every thread. Idempotent.
  void stop();

 private:
  void loop();

  std::mutex mu_;
  std::condition_variable cv_;
  std::deque<std::function<void()>> queue_;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace hb::shell
