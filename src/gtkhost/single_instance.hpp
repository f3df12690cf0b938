#pragma once
// One running instance per user: an exclusive lock on a file in the user's runtime folder. The
// running instance listens on a socket beside it; a second start asks it there to present its
// main window and then ends.

#include <functional>
#include <memory>
#include <string>

#include "core/error.hpp"

typedef struct _GSocketService GSocketService;

namespace hb::shell {

class SingleInstance {
 public:
  // Tries to take the lock "<dir>/<id>.lock". An error when the lock file cannot be opened;
  // otherwise an object that says whether this process holds it.
  static Result<std::unique_ptr<SingleInstance>> acquire(const std::string& dir,
                                                         const std::string& id);
  ~SingleInstance();
  SingleInstance(const SingleInstance&) = delete;
  SingleInstance& operator=(const SingleInstance&) = delete;

  bool held() const { return held_; }

  // In the holder: calls onPresent on the main loop whenever a later start asks.
  Status listen(std::function<void()> onPresent);

  // In a later start: asks the holder to present its window. False when nobody answered.
  bool askToPresent() const;

 private:
  SingleInstance(int fd, bool held, std::string socketPath)
      : fd_(fd), held_(held), socketPath_(std::move(socketPath)) {}

  int fd_;
  bool held_;
  std::string socketPath_;
  GSocketService* service_ = nullptr;
  std::function<void()> onPresent_;
};

}  // namespace hb::shell
