#pragma once
// One running instance per user: the instance lock (cli/instance.hpp), held for the app's
// whole run. The running app listens on the socket beside it: an empty message (a later start
// of the app) asks it to present its main window, any other message is one call of the
// command line, answered on the same connection (cli/channel.hpp).
//
// Every connection is read and written asynchronously on the main loop, within a time limit,
// so that no sender, silent, slow or hostile, holds up the windows.

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "cli/channel.hpp"
#include "cli/instance.hpp"
#include "core/error.hpp"

typedef struct _GSocketService GSocketService;

namespace hb::shell {

class SingleInstance {
 public:
  // The answer to a call: its reply's text. Callable once, from any thread.
  using Answer = std::function<void(std::string reply)>;
  // A call's message (not empty, within the size limit), on the main loop. The handler runs
  // it where it likes (a call thread) and answers when it is done.
  using CallHandler = std::function<void(std::string message, Answer answer)>;

  // Tries to take the lock. An error when the lock file cannot be opened; otherwise an
  // object that says whether this process holds it.
  static Result<std::unique_ptr<SingleInstance>> acquire(const cli::InstancePaths& paths);
  ~SingleInstance();
  SingleInstance(const SingleInstance&) = delete;
  SingleInstance& operator=(const SingleInstance&) = delete;

  bool held() const { return lock_->held(); }
  // Tries the lock again (a command line run holds it for a moment while no app runs).
  bool retry() { return lock_->retry(); }

  // In the holder: serves the socket on the main loop of the calling thread. ioLimit bounds
  // the reading of a message and the writing of its answer.
  Status listen(std::function<void()> onPresent, CallHandler onCall,
                std::chrono::milliseconds ioLimit = cli::kChannelIoLimit);

  // In a later start: asks the holder to present its window. False when nobody answered.
  bool askToPresent() const;

  struct Channel;  // what the connections share with the listener (single_instance.cpp)

 private:
  SingleInstance(std::unique_ptr<cli::InstanceLock> lock, std::string socketPath)
      : lock_(std::move(lock)), socketPath_(std::move(socketPath)) {}

  std::unique_ptr<cli::InstanceLock> lock_;
  std::string socketPath_;
  GSocketService* service_ = nullptr;
  std::shared_ptr<Channel> channel_;
};

}  // namespace hb::shell
