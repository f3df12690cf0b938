#pragma once
// The open server-sent event streams of the development host. Every stream receives each
// event published while it is open, in order; closing all of them ends every writer at once.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace hb::devhost {

class EventStreams {
 public:
  struct Stream {
    std::deque<std::string> pending;  // event names not yet written
    bool closed = false;
  };

  // What a stream's writer does next.
  struct Next {
    enum class Kind { Event, KeepAlive, Closed };
    Kind kind;
    std::string name;  // for Event
  };

  // A new stream. After closeAll() it is born closed.
  std::shared_ptr<Stream> open();
  // Forgets a stream whose connection has ended.
  void release(const std::shared_ptr<Stream>& stream);

  // Queues the event on every open stream.
  void publish(const std::string& name);

  // Waits until the stream has an event or is closed; after `idle` without either, KeepAlive.
  Next next(Stream& stream, std::chrono::milliseconds idle);

  // Ends every stream, now and from now on.
  void closeAll();

  std::size_t openCount() const;

 private:
  mutable std::mutex mu_;
  std::condition_variable cv_;
  std::vector<std::shared_ptr<Stream>> streams_;
  bool closed_ = false;
};

// One event in the wire form of a server-sent event stream, with an empty JSON object as data.
std::string formatEvent(const std::string& name);
// A comment line, which clients ignore; it keeps idle connections open.
std::string formatComment(const std::string& text);

}  // namespace hb::devhost
