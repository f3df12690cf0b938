#include "gtkhost/single_instance.hpp"

#include <gio/gio.h>
#include <gio/gunixsocketaddress.h>
#include <sys/stat.h>
#include <unistd.h>


namespace hb::shell {

struct SingleInstance::Channel {
  std::function<void()> onPresent;
  CallHandler onCall;
  GMainContext* context = nullptr;  // the listener's loop, where every step of a connection runs
  std::chrono::milliseconds ioLimit{};
  int open = 0;                     // connections being served

  ~Channel() {
    if (context) g_main_context_unref(context);
  }
};

namespace {

using Channel = SingleInstance::Channel;

constexpr size_t kReadChunk = 16384;

// One connection: its message read to its end, one answer written, then closed. Lives until
// the last step, whichever way it ends (an error, the time limit, the sender going away).
struct Connection {
  std::shared_ptr<Channel> channel;
  GSocketConnection* socket;
  GCancellable* cancel = g_cancellable_new();
  guint timer = 0;
  std::string message;
  std::string reply;
  char chunk[kReadChunk];

  Connection(std::shared_ptr<Channel> c, GSocketConnection* s)
      : channel(std::move(c)), socket(G_SOCKET_CONNECTION(g_object_ref(s))) {
    ++channel->open;
  }
  ~Connection() {
    if (timer) g_source_remove(timer);
    g_io_stream_close(G_IO_STREAM(socket), nullptr, nullptr);
    g_object_unref(socket);
    g_object_unref(cancel);
    --channel->open;
  }

  // The limit for the step that starts now: past it the step is cancelled and the
  // connection closed.
  void limitTime() {
    if (timer) g_source_remove(timer);
    timer = g_timeout_add_full(
        G_PRIORITY_DEFAULT, static_cast<guint>(channel->ioLimit.count()),
        [](gpointer self) -> gboolean {
          auto* c = static_cast<Connection*>(self);
          c->timer = 0;
          g_cancellable_cancel(c->cancel);
          return G_SOURCE_REMOVE;
        },
        this, nullptr);
  }

  void readMore() {
    g_input_stream_read_async(g_io_stream_get_input_stream(G_IO_STREAM(socket)), chunk,
                              sizeof chunk, G_PRIORITY_DEFAULT, cancel, &Connection::onRead,
                              this);
  }

  static void onRead(GObject* stream, GAsyncResult* result, gpointer self) {
    auto* c = static_cast<Connection*>(self);
    gssize n = g_input_stream_read_finish(G_INPUT_STREAM(stream), result, nullptr);
    if (n < 0) return delete c;  // cancelled at the time limit, or the sender went away
    if (n > 0) {
      c->message.append(c->chunk, static_cast<size_t>(n));
      if (c->message.size() > cli::kMaxChannelMessageBytes) return c->write(cli::oversizeReply());
      return c->readMore();
    }
    // The end of the message.
    if (c->timer) g_source_remove(c->timer);
    c->timer = 0;
    if (c->message.empty()) {
      if (c->channel->onPresent) c->channel->onPresent();
      return delete c;
    }
    if (!c->channel->onCall) return delete c;
    // The answer may come from any thread; the write starts on the listener's loop.
    GMainContext* context = c->channel->context;
    c->channel->onCall(std::move(c->message), [c, context](std::string reply) {
      c->reply = std::move(reply);
      g_main_context_invoke(
          context,
          [](gpointer self) -> gboolean {
            auto* conn = static_cast<Connection*>(self);
            conn->write(std::move(conn->reply));
            return G_SOURCE_REMOVE;
          },
          c);
    });
  }

  void write(std::string text) {
    reply = std::move(text);
    limitTime();
    g_output_stream_write_all_async(g_io_stream_get_output_stream(G_IO_STREAM(socket)),
                                    reply.data(), reply.size(), G_PRIORITY_DEFAULT, cancel,
                                    &Connection::onWritten, this);
  }

  static void onWritten(GObject* stream, GAsyncResult* result, gpointer self) {
    (void)g_output_stream_write_all_finish(G_OUTPUT_STREAM(stream), result, nullptr, nullptr);
    delete static_cast<Connection*>(self);
  }
};

gboolean onIncoming(GSocketService*, GSocketConnection* socket, GObject*, gpointer data) {
  auto& channel = *static_cast<std::shared_ptr<Channel>*>(data);
  // Beyond the limit a connection is closed unread (the service drops it on return).
  if (channel->open >= cli::kMaxChannelConnections) return TRUE;
  auto* c = new Connection(channel, socket);
  c->limitTime();
  c->readMore();
  return TRUE;
}

}  // namespace

Result<std::unique_ptr<SingleInstance>> SingleInstance::acquire(const cli::InstancePaths& paths) {
  auto lock = HB_TRY(cli::InstanceLock::tryAcquire(paths.lock));
  return std::unique_ptr<SingleInstance>(new SingleInstance(std::move(lock), paths.socket));
}

SingleInstance::~SingleInstance() {
  if (service_) {
    g_socket_service_stop(service_);
    g_socket_listener_close(G_SOCKET_LISTENER(service_));
    g_object_unref(service_);
    ::unlink(socketPath_.c_str());
  }
}

Status SingleInstance::listen(std::function<void()> onPresent, CallHandler onCall,
                              std::chrono::milliseconds ioLimit) {
  if (!held()) return fail("listen: this process does not hold the instance lock");
  channel_ = std::make_shared<Channel>();
  channel_->onPresent = std::move(onPresent);
  channel_->onCall = std::move(onCall);
  channel_->context = g_main_context_ref_thread_default();
  channel_->ioLimit = ioLimit;
  // Holding the lock makes any socket file left there a stale one.
  ::unlink(socketPath_.c_str());
  service_ = g_socket_service_new();
  GSocketAddress* address = g_unix_socket_address_new(socketPath_.c_str());
  GError* error = nullptr;
  // Owner-only from its creation: no moment in which another user could connect.
  const mode_t mask = ::umask(0077);
  gboolean added =
      g_socket_listener_add_address(G_SOCKET_LISTENER(service_), address, G_SOCKET_TYPE_STREAM,
                                    G_SOCKET_PROTOCOL_DEFAULT, nullptr, nullptr, &error);
  ::umask(mask);
  g_object_unref(address);
  if (!added) {
    std::string message = "listen on " + socketPath_ + ": " + error->message;
    g_error_free(error);
    g_object_unref(service_);
    service_ = nullptr;
    return fail(message);
  }
  ::chmod(socketPath_.c_str(), 0600);
  g_signal_connect(service_, "incoming", G_CALLBACK(onIncoming), &channel_);
  g_socket_service_start(service_);
  return {};
}

bool SingleInstance::askToPresent() const {
  // An empty message is the whole request; the app closes the connection without a reply.
  auto answer = cli::sendToInstance(socketPath_, "", std::chrono::seconds(2));
  return answer.state != cli::ChannelAnswer::State::NotReached;
}

}  // namespace hb::shell
