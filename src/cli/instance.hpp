#pragma once
// The instance lock and the command socket beside it, shared by the app and the command line.
// Whoever holds the lock owns the database: the app for its whole run, a command line run for
// its one call while no app runs. The app listens on the socket; a command line run that finds
// the lock taken sends its call there.

#include <chrono>
#include <memory>
#include <string>

#include "core/error.hpp"

namespace hb::cli {

struct InstancePaths {
  std::string lock;
  std::string socket;
};

// "instance.lock" and "instance.sock" in the data folder; when the socket's path would not fit
// an AF_UNIX address (108 bytes with its terminator), both go to $XDG_RUNTIME_DIR under a name
// made from the data folder's path, so that the two always stay together.
Result<InstancePaths> instancePaths(const std::string& dataDir);

// An exclusive lock on the lock file, released when the object goes (or the process ends).
class InstanceLock {
 public:
  // Opens (creates, owner-only) the lock file and tries the lock without waiting. An error
  // only when the file cannot be opened or locked for another reason than being held.
  static Result<std::unique_ptr<InstanceLock>> tryAcquire(const std::string& path);
  ~InstanceLock();
  InstanceLock(const InstanceLock&) = delete;
  InstanceLock& operator=(const InstanceLock&) = delete;

  bool held() const { return held_; }
  // Tries again to take a lock held by another process when this object was made.
  bool retry();

 private:
  InstanceLock(int fd, bool held) : fd_(fd), held_(held) {}
  int fd_;
  bool held_;
};

// What became of a message sent to the socket.
struct ChannelAnswer {
  enum class State {
    NotReached,  // no connection: nothing was sent, the call did not run
    NoAnswer,    // sent, but no reply came: the call may or may not have run
    Answered,
  };
  State state = State::NotReached;
  std::string reply;   // the reply's bytes when Answered
  std::string detail;  // why not, otherwise
};

// Connects, sends the message and half-closes (the end of the message), then reads the reply
// until the app closes the connection, for at most `wait`.
ChannelAnswer sendToInstance(const std::string& socketPath, const std::string& message,
                             std::chrono::milliseconds wait);

}  // namespace hb::cli
