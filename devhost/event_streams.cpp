/*
 * Keeps one queue per open stream, all guarded by one mutex and one condition variable. publish
 * appends a name to every registered queue and wakes all waiters, and each writer loops on next,
 * which hands out queued events before it reports a close. closeAll marks the registry and every
 * stream closed, and release takes one stream out.
 */
#include "event_streams.hpp"

#include <algorithm>

namespace hb::devhost {

std::shared_ptr<EventStreams::Stream> EventStreams::open() {
  auto stream = std::make_shared<Stream>();
  std::lock_guard lock(mu_);
  stream->closed = closed_;
  // A stream opened after closeAll is returned but never registered, so publish never reaches it
  // and next reports Closed at once.
  if (!closed_) streams_.push_back(stream);
  return stream;
}

void EventStreams::release(const std::shared_ptr<Stream>& stream) {
  std::lock_guard lock(mu_);
  stream->closed = true;
  std::erase(streams_, stream);
}

void EventStreams::publish(const std::string& name) {
  {
    std::lock_guard lock(mu_);
    for (auto& s : streams_) s->pending.push_back(name);
  }
  // notify_all wakes every writer, because each waiter's predicate checks only its own queue.
  cv_.notify_all();
}

EventStreams::Next EventStreams::next(Stream& stream, std::chrono::milliseconds idle) {
  std::unique_lock lock(mu_);
  bool ready = cv_.wait_for(lock, idle, [&] { return stream.closed || !stream.pending.empty(); });
  if (!ready) return {Next::Kind::KeepAlive, {}};
  // Events queued before the close are still delivered.
  if (!stream.pending.empty()) {
    Next n{Next::Kind::Event, std::move(stream.pending.front())};
    stream.pending.pop_front();
    return n;
  }
  return {Next::Kind::Closed, {}};
}

void EventStreams::closeAll() {
  {
    std::lock_guard lock(mu_);
    closed_ = true;
    for (auto& s : streams_) s->closed = true;
    streams_.clear();
  }
  cv_.notify_all();
}

std::size_t EventStreams::openCount() const {
  std::lock_guard lock(mu_);
  return streams_.size();
}

std::string formatEvent(const std::string& name) {
  return "event: " + name + "\ndata: {}\n\n";
}

std::string formatComment(const std::string& text) {
  return ": " + text + "\n\n";
}

}  // namespace hb::devhost
