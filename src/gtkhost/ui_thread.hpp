#pragma once
// Hands work to the GTK main thread. Window work from the service runs there and its caller
// waits; bridge replies are posted there without waiting. Once quitting has begun the hand-off
// is closed: nobody waits for a main loop that will not run again.

#include <glib.h>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <thread>

namespace hb::shell {

class UiThread {
 public:
  // The calling thread is the UI thread; work runs in the given main context (the default one
  // when null).
  explicit UiThread(GMainContext* context = nullptr);
  ~UiThread();
  UiThread(const UiThread&) = delete;
  UiThread& operator=(const UiThread&) = delete;

  bool onUiThread() const { return std::this_thread::get_id() == ui_; }

  // Runs fn on the UI thread and waits until it has run; on the UI thread itself it runs at
  // once. Returns false when fn did not run because the hand-off is closed.
  bool run(std::function<void()> fn);

  // Starts work on the UI thread that finishes later (a dialog's answer) and waits for the
  // value it delivers through `done`. Empty when the hand-off closed first, or when called on
  // the UI thread (which must never block on itself).
  template <typename T>
  std::optional<T> await(std::function<void(std::function<void(T)> done)> start);

  // Queues fn for the UI thread without waiting. fn is always destroyed on the UI thread (when
  // the loop runs or is drained), and it is not called once the hand-off is closed.
  void post(std::function<void()> fn);

  // Closes the hand-off: wakes every waiting caller, later calls of run/await return at once.
  void close();
  bool closed() const;

  // Drops the work still queued, on the calling (UI) thread, so that whatever it holds is
  // released there. For after the loop has ended.
  void drain();

 private:
  struct Job;
  static gboolean dispatch(gpointer job);
  static void destroy(gpointer job);
  void enqueue(std::function<void()> fn);

  std::thread::id ui_;
  GMainContext* context_;
  mutable std::mutex mu_;
  std::condition_variable cv_;
  bool closed_ = false;
  std::set<GSource*> queued_;
};

template <typename T>
std::optional<T> UiThread::await(std::function<void(std::function<void(T)> done)> start) {
  if (onUiThread()) return std::nullopt;
  auto result = std::make_shared<std::optional<T>>();
  {
    std::lock_guard lock(mu_);
    if (closed_) return std::nullopt;
  }
  enqueue([this, result, start = std::move(start)] {
    start([this, result](T value) {
      std::lock_guard lock(mu_);
      *result = std::move(value);
      cv_.notify_all();
    });
  });
  std::unique_lock lock(mu_);
  cv_.wait(lock, [&] { return result->has_value() || closed_; });
  if (!result->has_value()) return std::nullopt;
  return std::move(*result);
}

}  // namespace hb::shell
