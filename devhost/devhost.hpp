#pragma once
// The development host: the service's start-up without windows, and an HTTP server on
// 127.0.0.1 that serves the pages, the method table (POST /bridge/call), the event stream
// (GET /bridge/events) and the test controls (/test/...).

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <span>
#include <stop_token>
#include <string>
#include <string_view>
#include <thread>

#include "app/app.hpp"
#include "startup/startup.hpp"
#include "devhost_desktop.hpp"
#include "event_streams.hpp"
#include "pages.hpp"

namespace httplib {
class Server;
}

namespace hb::devhost {

inline constexpr const char* kLoopback = "127.0.0.1";
// Each open event stream holds a worker thread for as long as it lasts; beyond this many the
// next is refused (503), so that the remaining workers always serve calls.
inline constexpr int kMaxEventStreams = 16;

struct Options {
  std::string dataDir;   // used as the data folder as it is
  int port = 0;          // 0 picks a free port
  std::string pagesDir;  // serve built pages from this folder instead of the embedded ones
  bool help = false;
  // How long an event stream stays silent before a keep-alive comment. The second write
  // after a browser has gone fails, which frees the stream's worker.
  std::chrono::milliseconds keepAlive{2000};
};

extern const char* const kUsage;

// Reads the command line (without the program name).
Result<Options> parseCommandLine(std::span<const std::string> args);

// Whether a request's Host header names this server: "127.0.0.1:PORT" or "localhost:PORT".
// Anything else is refused, so that a foreign name resolved to 127.0.0.1 (DNS rebinding)
// reaches nothing.
bool hostAllowed(std::string_view host, int port);
// Whether a request's Origin header (empty when absent) is this server's own origin, so that
// pages of other sites cannot call the service from the user's browser.
bool originAllowed(std::string_view origin, int port);

class Devhost {
 public:
  // Start-up as in the app, minus the windows: data folder, log, NewApp, this desktop,
  // ServiceStartup, the application-started handler; then the server listens. A failure of
  // the service's start-up ends the process as the app's does; a server that cannot listen
  // is an error (the service is shut down again).
  static Result<std::unique_ptr<Devhost>> start(const Options& options);

  ~Devhost();
  Devhost(const Devhost&) = delete;
  Devhost& operator=(const Devhost&) = delete;

  int port() const { return port_; }
  std::string url() const;
  const std::string& dataDir() const { return started_.dataDir; }
  App& app() { return *started_.app; }
  DevhostDesktop& desktop() { return desktop_; }
  EventStreams& streams() { return streams_; }

  // Asks the host to end (a signal, or the desktop's quit); waitForQuit returns once asked.
  void requestQuit();
  void waitForQuit();

  // Cancels the service's context, ends every event stream, stops the server (waiting for
  // the calls in progress) and shuts the service down. Only the first call does anything.
  Status shutdown();

 private:
  Devhost(Started started, const Options& options);
  void routes();

  EventStreams streams_;
  DevhostDesktop desktop_{streams_};
  Started started_;
  Pages pages_;
  std::chrono::milliseconds keepAlive_;
  std::stop_source stop_;
  std::unique_ptr<httplib::Server> server_;
  std::thread listener_;
  std::atomic<bool> listenerEnded_ = false;
  int port_ = 0;
  int listenSocket_ = -1;
  // How far the service's clock runs ahead of the system's (moved by POST /test/away).
  std::shared_ptr<std::atomic<int64_t>> clockAheadMs_;
  std::atomic<int> eventStreams_ = 0;

  std::mutex quitMu_;
  std::condition_variable quitCv_;
  bool quitRequested_ = false;
  bool shutDown_ = false;
};

}  // namespace hb::devhost
