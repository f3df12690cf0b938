/*
 * Locates, locks and talks through the instance files. instancePaths keeps the lock and the socket
 * side by side, either in the data folder or under the runtime folder. InstanceLock holds a
 * non-blocking flock on the lock file for its lifetime. sendToInstance is the client side of the
 * socket: it sends one message, half-closes and reads the reply against one overall deadline, and
 * reports whether the call could have run.
 */
#include "cli/instance.hpp"

#include <fcntl.h>
#include <fmt/format.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "cli/channel.hpp"

namespace hb::cli {

namespace {

// sun_path must also hold the terminating NUL, so a path fits only when its length is strictly
// below this size.
constexpr size_t kSunPathBytes = sizeof(sockaddr_un{}.sun_path);

bool fitsAddress(const std::string& path) {
  return path.size() < kSunPathBytes;
}

// FNV-1a over the data folder's path: a short, stable name per folder for the runtime folder,
// where several data folders (a test's, the user's) may meet.
uint64_t pathHash(const std::string& text) {
  uint64_t h = 14695981039346656037ull;
  for (unsigned char c : text) {
    h ^= c;
    h *= 1099511628211ull;
  }
  return h;
}

struct Fd {
  int fd = -1;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

// Waits for the socket to be ready for `events` until the deadline; false on timeout or error.
bool waitFor(int fd, short events, std::chrono::steady_clock::time_point deadline) {
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    // The time left is recomputed on every pass, so restarting after EINTR never extends the
    // overall deadline. A remainder under one millisecond counts as expired.
    if (left.count() <= 0) return false;
    pollfd p{fd, events, 0};
    int n = ::poll(&p, 1, static_cast<int>(left.count()));
    if (n > 0) return true;
    if (n < 0 && errno != EINTR) return false;
  }
}

}  // namespace

Result<InstancePaths> instancePaths(const std::string& dataDir) {
  InstancePaths inData{dataDir + "/instance.lock", dataDir + "/instance.sock"};
  if (fitsAddress(inData.socket)) return inData;
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (!runtime || runtime[0] != '/')
    return fail(ErrorKind::Internal,
                "the data folder's path is too long for the instance socket and "
                "$XDG_RUNTIME_DIR is not set");
  // The hash is printed as 16 hex digits, so each data folder gets a name of fixed length whatever
  // its own path's length.
  std::string base = fmt::format("{}/hourbeacon-{:016x}", runtime, pathHash(dataDir));
  InstancePaths inRuntime{base + ".lock", base + ".sock"};
  if (!fitsAddress(inRuntime.socket))
    return fail(ErrorKind::Internal, "$XDG_RUNTIME_DIR is too long for the instance socket");
  return inRuntime;
}

Result<std::unique_ptr<InstanceLock>> InstanceLock::tryAcquire(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return fail("open " + path + ": " + std::strerror(errno));
  // EWOULDBLOCK means another process holds the lock. That is not an error: the object is still
  // returned with held() false, so retry can try again later.
  const bool held = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
  if (!held && errno != EWOULDBLOCK) {
    std::string err = std::strerror(errno);
    ::close(fd);
    return fail("lock " + path + ": " + err);
  }
  return std::unique_ptr<InstanceLock>(new InstanceLock(fd, held));
}

InstanceLock::~InstanceLock() {
  ::close(fd_);  // releases the lock
}

bool InstanceLock::retry() {
  // Once held, the lock is kept, and later calls do not touch flock again.
  if (!held_) held_ = ::flock(fd_, LOCK_EX | LOCK_NB) == 0;
  return held_;
}

ChannelAnswer sendToInstance(const std::string& socketPath, const std::string& message,
                             std::chrono::milliseconds wait) {
  using State = ChannelAnswer::State;
  const auto deadline = std::chrono::steady_clock::now() + wait;
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  if (!fitsAddress(socketPath)) return {State::NotReached, "", "socket path too long"};
  // The terminating NUL is copied too; the fitsAddress check above guarantees room for it.
  std::memcpy(addr.sun_path, socketPath.c_str(), socketPath.size() + 1);
  Fd s{::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0)};
  if (s.fd < 0) return {State::NotReached, "", std::strerror(errno)};
  if (::connect(s.fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0)
    return {State::NotReached, "", std::strerror(errno)};

  // From here on the app may have the call.
  size_t sent = 0;
  while (sent < message.size()) {
    if (!waitFor(s.fd, POLLOUT, deadline)) return {State::NoAnswer, "", "timed out sending"};
    // MSG_NOSIGNAL makes a peer that closed early produce an error return instead of a SIGPIPE
    // that would end the process.
    ssize_t n = ::send(s.fd, message.data() + sent, message.size() - sent, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return {State::NoAnswer, "", std::strerror(errno)};
    sent += static_cast<size_t>(n);
  }
  ::shutdown(s.fd, SHUT_WR);
  std::string reply;
  char buffer[16384];
  for (;;) {
    if (!waitFor(s.fd, POLLIN, deadline)) return {State::NoAnswer, "", "timed out waiting"};
    ssize_t n = ::recv(s.fd, buffer, sizeof buffer, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return {State::NoAnswer, "", std::strerror(errno)};
    // End of stream means the app closed the connection after writing its whole reply.
    if (n == 0) break;
    reply.append(buffer, static_cast<size_t>(n));
    // The size is checked after each chunk, so at most one buffer's worth beyond the limit is ever
    // held.
    if (reply.size() > kMaxChannelReplyBytes) return {State::NoAnswer, "", "reply too large"};
  }
  // An empty reply cannot be an envelope, so it counts as NoAnswer rather than Answered.
  if (reply.empty()) return {State::NoAnswer, "", "the app closed the connection"};
  return {State::Answered, std::move(reply), ""};
}

}  // namespace hb::cli
