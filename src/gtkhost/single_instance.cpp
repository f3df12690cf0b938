#include "gtkhost/single_instance.hpp"

#include <fcntl.h>
#include <gio/gio.h>
#include <gio/gunixsocketaddress.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace hb::shell {

namespace {

gboolean onIncoming(GSocketService*, GSocketConnection*, GObject*, gpointer data) {
  // A connection is the whole request; nothing is read, so no client can stall the loop.
  auto& onPresent = *static_cast<std::function<void()>*>(data);
  if (onPresent) onPresent();
  return TRUE;
}

}  // namespace

Result<std::unique_ptr<SingleInstance>> SingleInstance::acquire(const std::string& dir,
                                                                const std::string& id) {
  std::string lockPath = dir + "/" + id + ".lock";
  int fd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return fail("open " + lockPath + ": " + std::strerror(errno));
  bool held = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
  if (!held && errno != EWOULDBLOCK) {
    std::string err = std::strerror(errno);
    ::close(fd);
    return fail("lock " + lockPath + ": " + err);
  }
  return std::unique_ptr<SingleInstance>(new SingleInstance(fd, held, dir + "/" + id + ".sock"));
}

SingleInstance::~SingleInstance() {
  if (service_) {
    g_socket_service_stop(service_);
    g_socket_listener_close(G_SOCKET_LISTENER(service_));
    g_object_unref(service_);
    ::unlink(socketPath_.c_str());
  }
  ::close(fd_);  // releases the lock
}

Status SingleInstance::listen(std::function<void()> onPresent) {
  if (!held_) return fail("listen: this process does not hold the instance lock");
  onPresent_ = std::move(onPresent);
  // Holding the lock makes any socket file left there a stale one.
  ::unlink(socketPath_.c_str());
  service_ = g_socket_service_new();
  GSocketAddress* address = g_unix_socket_address_new(socketPath_.c_str());
  GError* error = nullptr;
  gboolean added =
      g_socket_listener_add_address(G_SOCKET_LISTENER(service_), address, G_SOCKET_TYPE_STREAM,
                                    G_SOCKET_PROTOCOL_DEFAULT, nullptr, nullptr, &error);
  g_object_unref(address);
  if (!added) {
    std::string message = "listen on " + socketPath_ + ": " + error->message;
    g_error_free(error);
    g_object_unref(service_);
    service_ = nullptr;
    return fail(message);
  }
  ::chmod(socketPath_.c_str(), 0600);
  g_signal_connect(service_, "incoming", G_CALLBACK(onIncoming), &onPresent_);
  g_socket_service_start(service_);
  return {};
}

bool SingleInstance::askToPresent() const {
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  if (socketPath_.size() >= sizeof addr.sun_path) return false;
  std::memcpy(addr.sun_path, socketPath_.c_str(), socketPath_.size() + 1);
  int s = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (s < 0) return false;
  // Connecting is the whole request.
  bool ok = ::connect(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  ::close(s);
  return ok;
}

}  // namespace hb::shell
