#include "gtkhost/ui_thread.hpp"

#include <vector>

namespace hb::shell {

struct UiThread::Job {
  UiThread* owner;
  GSource* source;
  std::function<void()> fn;
};

UiThread::UiThread(GMainContext* context)
    : ui_(std::this_thread::get_id()),
      context_(g_main_context_ref(context ? context : g_main_context_default())) {}

UiThread::~UiThread() {
  drain();
  g_main_context_unref(context_);
}

void UiThread::enqueue(std::function<void()> fn) {
  // Always through an idle source: g_main_context_invoke would run fn on the calling thread
  // whenever it can acquire the context, which is the case while the loop is not running.
  GSource* source = g_idle_source_new();
  auto* job = new Job{this, source, std::move(fn)};
  g_source_set_priority(source, G_PRIORITY_DEFAULT);
  g_source_set_callback(source, &UiThread::dispatch, job, &UiThread::destroy);
  {
    std::lock_guard lock(mu_);
    queued_.insert(g_source_ref(source));
  }
  g_source_attach(source, context_);
  g_source_unref(source);
}

gboolean UiThread::dispatch(gpointer data) {
  auto* job = static_cast<Job*>(data);
  UiThread* self = job->owner;
  bool closed;
  {
    std::lock_guard lock(self->mu_);
    if (self->queued_.erase(job->source)) g_source_unref(job->source);
    closed = self->closed_;
  }
  if (!closed) job->fn();
  return G_SOURCE_REMOVE;
}

void UiThread::destroy(gpointer data) {
  delete static_cast<Job*>(data);
}

bool UiThread::run(std::function<void()> fn) {
  if (onUiThread()) {
    fn();
    return true;
  }
  enum class State { queued, running, done };
  auto state = std::make_shared<State>(State::queued);  // guarded by mu_
  {
    std::lock_guard lock(mu_);
    if (closed_) return false;
  }
  enqueue([this, state, fn = std::move(fn)] {
    {
      std::lock_guard lock(mu_);
      *state = State::running;
    }
    fn();
    std::lock_guard lock(mu_);
    *state = State::done;
    cv_.notify_all();
  });
  // Work that has started is waited for to its end even when it closes the hand-off itself
  // (quitting): fn may hold references into this frame.
  std::unique_lock lock(mu_);
  cv_.wait(lock, [&] { return *state == State::done || (closed_ && *state == State::queued); });
  return *state == State::done;
}

void UiThread::post(std::function<void()> fn) {
  enqueue(std::move(fn));
}

void UiThread::close() {
  std::lock_guard lock(mu_);
  closed_ = true;
  cv_.notify_all();
}

bool UiThread::closed() const {
  std::lock_guard lock(mu_);
  return closed_;
}

void UiThread::drain() {
  std::vector<GSource*> sources;
  {
    std::lock_guard lock(mu_);
    sources.assign(queued_.begin(), queued_.end());
    queued_.clear();
  }
  for (GSource* source : sources) {
    g_source_destroy(source);  // runs UiThread::destroy on this thread
    g_source_unref(source);
  }
}

}  // namespace hb::shell
