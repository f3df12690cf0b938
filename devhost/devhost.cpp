#include "devhost.hpp"

#include <httplib.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstring>
#include <filesystem>

#include <sqlite3.h>

#include "../bench/datagen.hpp"
#include "bridge/envelope.hpp"
#include "core/stored_names.hpp"
#include "core/quoting.hpp"

namespace hb::devhost {

namespace {

// Event streams hold a worker each for as long as a page is open, and a closed page's stream
// until its next write fails; calls must still find a free worker.
constexpr size_t kWorkers = 2 * size_t{kMaxEventStreams};
// With kMaxEventStreams at 16 this gives 32 workers, so at least 16 threads stay free for calls
// even when every stream slot is taken.
static_assert(kWorkers > size_t{kMaxEventStreams}, "calls need workers beside the event streams");
// Browser tests open many connections at once; the library listens with a queue of 5.
constexpr int kListenBacklog = 64;
// The largest call the envelope reads: SavePDF's PDF in base64 travels in one call.
constexpr size_t kMaxBody = bridge::kMaxDocumentCallBytes;
constexpr time_t kKeepAliveSeconds = 1;  // bounds how long an idle connection delays the exit

std::string dump(const Json& j) {
  return bridge::jsonText(j);
}

void replyJson(httplib::Response& res, int status, const Json& body) {
  res.status = status;
  res.set_header("Cache-Control", "no-store");
  res.set_content(dump(body), "application/json");
}

// Errors travel in the same envelope as a failed bridge call, so a page reads host and test errors
// the way it reads service errors; the kind defaults to Internal.
void replyError(httplib::Response& res, int status, const std::string& message,
                ErrorKind kind = ErrorKind::Internal) {
  replyJson(res, status, bridge::envelope(std::unexpected(Error{message, kind})));
}

// Folds ASCII case byte by byte; strings of different lengths are unequal, because ranges::equal
// compares the sizes of sized ranges.
bool equalsIgnoringCase(std::string_view a, std::string_view b) {
  return std::ranges::equal(
      a, b, [](unsigned char x, unsigned char y) { return std::tolower(x) == std::tolower(y); });
}

// Accepts the text only when all of it is a decimal from 0 to 65535: "8080" gives 8080, while "",
// "80x", "-1" and "70000" fail. from_chars reads the minus sign, which is why the check for port <
// 0 is needed.
Result<int> parsePort(std::string_view text) {
  int port = -1;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), port);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size() || port < 0 ||
      port > 65535)
    return fail("--port takes a number from 0 to 65535, not " + quote(text));
  return port;
}

// Turns each filter into {name, patterns} for GET /test/dialogs; an empty list gives [].
Json filtersJson(const std::vector<FileFilter>& filters) {
  Json out = Json::array();
  for (const auto& f : filters) out.push_back({{"name", f.name}, {"patterns", f.patterns}});
  return out;
}

}  // namespace

const char* const kUsage =
    "usage: hourbeacon-devhost --data-dir DIR [--port N] [--pages DIR]\n"
    "\n"
    "Serves the Hourbeacon pages and service over HTTP on 127.0.0.1 for browser tests and\n"
    "page work. Prints its address (http://127.0.0.1:PORT/) as the first line.\n"
    "\n"
    "  --data-dir DIR  the data folder (database, log, backups); created when missing\n"
    "  --port N        the port to listen on; 0 (the default) picks a free one\n"
    "  --pages DIR     serve built pages from DIR (frontend/dist) instead of the embedded ones\n";

// Takes each option as "--name value" or as "--name=value", splitting only a word that begins with
// "--" at its first '='. A later repeat of an option overrides an earlier one. --help may come
// without --data-dir, and parsing goes on after it, so an unknown option still fails. Example:
// {"--port=0", "--data-dir", "d"} gives port 0 and dataDir "d".
Result<Options> parseCommandLine(std::span<const std::string> args) {
  Options options;
  bool haveDataDir = false;
  for (size_t i = 0; i < args.size(); ++i) {
    std::string name = args[i];
    std::optional<std::string> value;
    if (auto eq = name.find('='); name.starts_with("--") && eq != std::string::npos) {
      value = name.substr(eq + 1);
      name = name.substr(0, eq);
    }
    if (name == "--help" || name == "-h") {
      options.help = true;
      continue;
    }
    if (name != "--data-dir" && name != "--port" && name != "--pages")
      return fail("unknown option " + quote(args[i]));
    if (!value) {
      // A value-taking option given as the last word fails instead of reading past the end.
      if (i + 1 >= args.size()) return fail(name + " needs a value");
      value = args[++i];
    }
    if (name == "--data-dir") {
      if (value->empty()) return fail("--data-dir needs a folder");
      options.dataDir = *value;
      haveDataDir = true;
    } else if (name == "--port") {
      options.port = HB_TRY(parsePort(*value));
    } else {
      if (value->empty()) return fail("--pages needs a folder");
      options.pagesDir = *value;
    }
  }
  if (!haveDataDir && !options.help) return fail("--data-dir is required");
  return options;
}

bool hostAllowed(std::string_view host, int port) {
  std::string suffix = ":" + std::to_string(port);
  if (!host.ends_with(suffix)) return false;
  std::string_view name = host.substr(0, host.size() - suffix.size());
  return name == kLoopback || equalsIgnoringCase(name, "localhost");
}

bool originAllowed(std::string_view origin, int port) {
  if (origin.empty()) return true;  // not sent by browsers for same-origin navigation
  constexpr std::string_view kScheme = "http://";
  if (!origin.starts_with(kScheme)) return false;
  return hostAllowed(origin.substr(kScheme.size()), port);
}

// desktop_ is built from streams_, which is declared before it, so the reference desktop_ keeps
// points to a constructed member; only start() calls this constructor.
Devhost::Devhost(Started started, const Options& options)
    : started_(std::move(started)),
      pages_(options.pagesDir),
      keepAlive_(options.keepAlive),
      server_(std::make_unique<httplib::Server>()) {}

// The order matters. The service starts before the bind, and the bind comes before routes()
// because the Host check compares against port_. ServiceStartup runs before the listener thread
// starts. Each failure after the service has started sets shutDown_ and shuts the service down
// here, so the later destructor's shutdown() returns at once.
Result<std::unique_ptr<Devhost>> Devhost::start(const Options& options) {
  // A browser that goes away mid-response must not end the process.
  std::signal(SIGPIPE, SIG_IGN);

  if (!options.pagesDir.empty()) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(std::filesystem::path(options.pagesDir) / "index.html",
                                          ec))
      return fail("--pages " + quote(options.pagesDir) +
                  " has no index.html; build the pages first");
  }

  // The service's clock runs ahead of the system's by what POST /test/away moved it.
  auto ahead = std::make_shared<std::atomic<int64_t>>(0);
  // The shared atomic is captured by value, so the service's clock and clockAheadMs_ read the same
  // offset; it starts at 0, so the clock equals systemNow() until /test/away moves it.
  auto clock = [ahead] { return systemNow() + std::chrono::milliseconds(ahead->load()); };
  std::unique_ptr<Devhost> host(
      new Devhost(startServiceOrExit(options.dataDir, std::move(clock)), options));
  host->clockAheadMs_ = std::move(ahead);
  App& app = host->app();
  app.attachDesktop(&host->desktop_);
  // The desktop's quit only records the request and wakes waitForQuit; it does not stop the server
  // itself.
  host->desktop_.setQuitHandler([raw = host.get()] { raw->requestQuit(); });

  auto& server = *host->server_;
  // Replaces the library's pool with one of kWorkers threads; each connection occupies a worker
  // while it is served, so an open event stream pins one thread.
  server.new_task_queue = [] { return new httplib::ThreadPool(kWorkers); };
  server.set_keep_alive_timeout(kKeepAliveSeconds);
  server.set_payload_max_length(kMaxBody);
  // Small replies on a kept-alive connection would otherwise wait for the delayed ACK of the
  // previous one (Nagle); accepted sockets inherit the option from the listening one.
  server.set_tcp_nodelay(true);
  // The library's default also sets SO_REUSEPORT, which would let a second host share the port.
  server.set_socket_options([raw = host.get()](int sock) {
    int yes = 1;
    setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    // Keeping the socket here is how the listen() below finds the bound socket; the library calls
    // this when it creates the listening socket during the bind.
    raw->listenSocket_ = sock;
  });
  // bind_to_any_port returns the port it got, and bind_to_port only reports success, so port_
  // holds the asked port or -1; the check below treats any value not above 0 as a failed bind.
  if (options.port == 0) {
    host->port_ = server.bind_to_any_port(kLoopback);
  } else if (server.bind_to_port(kLoopback, options.port)) {
    host->port_ = options.port;
  } else {
    host->port_ = -1;
  }
  // The library has no setting for its listen queue; listening again on the bound socket
  // only resizes the queue.
  if (host->port_ > 0 && ::listen(host->listenSocket_, kListenBacklog) != 0)
    app.log("devhost: could not enlarge the listen queue: " + std::string(std::strerror(errno)));
  // Covers both kinds of failed bind. The service is already running, so it is shut down here, and
  // shutDown_ makes the destructor's shutdown() do nothing.
  if (host->port_ <= 0) {
    std::string message =
        "devhost: cannot listen on " + std::string(kLoopback) + ":" + std::to_string(options.port);
    app.log(message);
    host->shutDown_ = true;
    (void)app.ServiceShutdown();
    return fail(message);
  }
  // Installed before listening, and after the bind because the pre-routing handler needs port_.
  host->routes();

  // The stop token ties the service's context to stop_, which shutdown() cancels first.
  if (auto r = app.ServiceStartup(host->stop_.get_token()); !r) {
    app.log(r.error().message);
    host->shutDown_ = true;
    (void)app.ServiceShutdown();
    return std::unexpected(r.error());
  }
  // Runs before the listener thread starts, so no request reaches the service before the started
  // handler has run.
  app.onApplicationStarted();

  // listen_after_bind blocks until server_->stop(); listenerEnded_ marks its return, whether it
  // came at once or at shutdown.
  host->listener_ = std::thread([raw = host.get()] {
    raw->server_->listen_after_bind();
    raw->listenerEnded_ = true;
  });
  // stop() before the loop runs would be lost; wait until it runs.
  while (!server.is_running() && !host->listenerEnded_) std::this_thread::yield();
  // The loop returned without ever running: join the thread and undo the start-up as on the other
  // failures.
  if (host->listenerEnded_) {
    host->listener_.join();
    host->shutDown_ = true;
    (void)app.ServiceShutdown();
    return fail("devhost: the server did not start");
  }
  app.log("devhost listening on " + host->url());
  return host;
}

// A host destroyed without an earlier shutdown() is shut down here; after shutdown() this call
// does nothing.
Devhost::~Devhost() {
  (void)shutdown();
}

std::string Devhost::url() const {
  return "http://" + std::string(kLoopback) + ":" + std::to_string(port_) + "/";
}

// The flag is set under quitMu_ before the notify, so a waiter testing the predicate cannot miss
// it; calling this again has no further effect.
void Devhost::requestQuit() {
  {
    std::lock_guard lock(quitMu_);
    quitRequested_ = true;
  }
  quitCv_.notify_all();
}

// Returns at once when a quit was already asked; the predicate also absorbs spurious wake-ups.
void Devhost::waitForQuit() {
  std::unique_lock lock(quitMu_);
  quitCv_.wait(lock, [&] { return quitRequested_; });
}

// shutDown_ is tested and set under quitMu_, so of several callers one goes on and the rest return
// success at once. The final requestQuit makes waitForQuit return even when no quit was asked
// before.
Status Devhost::shutdown() {
  {
    std::lock_guard lock(quitMu_);
    if (shutDown_) return {};
    shutDown_ = true;
  }
  stop_.request_stop();
  // Stopping the server first makes each connection close as soon as its handler returns,
  // instead of waiting for another request on it; then the streams' handlers return.
  server_->stop();
  // Wakes each stream waiting in next() with Closed, so every content provider finishes and its
  // worker is released before the join.
  streams_.closeAll();
  if (listener_.joinable()) listener_.join();
  auto r = app().ServiceShutdown();
  if (!r) app().log(r.error().message);
  requestQuit();
  return r;
}

void Devhost::routes() {
  auto& server = *server_;

  // Runs before every route, the pages included: a request that fails either check gets a 403 and
  // never reaches a handler.
  server.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
    if (!hostAllowed(req.get_header_value("Host"), port_)) {
      replyError(res, 403,
                 "devhost: refused a request for host " + quote(req.get_header_value("Host")) +
                     "; use 127.0.0.1 or localhost with the port");
      return httplib::Server::HandlerResponse::Handled;
    }
    if (!originAllowed(req.get_header_value("Origin"), port_)) {
      replyError(res, 403,
                 "devhost: refused a request from origin " + quote(req.get_header_value("Origin")));
      return httplib::Server::HandlerResponse::Handled;
    }
    return httplib::Server::HandlerResponse::Unhandled;
  });

  // Any exception that escapes a handler becomes a 500 in the error envelope; what() is appended
  // only for a std::exception, and anything else gets the fixed text alone.
  server.set_exception_handler(
      [](const httplib::Request&, httplib::Response& res, std::exception_ptr ep) {
        std::string what = "devhost: internal error";
        try {
          if (ep) std::rethrow_exception(ep);
        } catch (const std::exception& e) {
          what += std::string(": ") + e.what();
        } catch (...) {
        }
        replyError(res, 500, what);
      });

  // A body that does not parse as a call gets a 400 of kind Invalid. Once it parses, the HTTP
  // status is always 200, and the service's success or failure travels inside the envelope from
  // dispatchText.
  server.Post("/bridge/call", [this](const httplib::Request& req, httplib::Response& res) {
    auto call = bridge::parseCall(req.body);
    if (!call)
      return replyError(res, 400, wrap("bridge call", call.error()).error().message,
                        ErrorKind::Invalid);
    res.status = 200;
    res.set_header("Cache-Control", "no-store");
    res.set_content(bridge::envelopeText(bridge::dispatchText(app(), *call)), "application/json");
  });

  server.Get("/bridge/events", [this](const httplib::Request&, httplib::Response& res) {
    // fetch_add reserves a slot before the test and returns it on refusal, so two concurrent opens
    // cannot both take the last slot. With 16 streams open, the next one gets a 503.
    if (eventStreams_.fetch_add(1) >= kMaxEventStreams) {
      --eventStreams_;
      return replyError(res, 503,
                        "devhost: too many event streams open (" +
                            std::to_string(kMaxEventStreams) + "); close a page and reload");
    }
    auto stream = streams_.open();
    res.set_header("Cache-Control", "no-store");
    // Without a length and unchunked, the body is written as it comes and never compressed,
    // so each event reaches the browser at once.
    res.set_content_provider(
        "text/event-stream",
        [this, stream](size_t offset, httplib::DataSink& sink) {
          // Offset 0 is the first call for this response, so it sends the browser's reconnect
          // delay (retry, 1000 ms) and a comment before any event.
          if (offset == 0) {
            std::string hello = "retry: 1000\n" + formatComment("connected");
            return sink.write(hello.data(), hello.size());
          }
          // Waits up to keepAlive_ for an event; if none comes the result is KeepAlive, and
          // closeAll turns it into Closed.
          auto next = streams_.next(*stream, keepAlive_);
          std::string text;
          switch (next.kind) {
            case EventStreams::Next::Kind::Event:
              text = formatEvent(next.name);
              break;
            case EventStreams::Next::Kind::KeepAlive:
              text = formatComment("keep-alive");
              break;
            case EventStreams::Next::Kind::Closed:
              // done() ends the response, and returning true tells the library that the provider
              // did not fail.
              sink.done();
              return true;
          }
          // A failed write returns false, which ends the response; that is how a stream whose page
          // has gone frees its worker.
          return sink.write(text.data(), text.size());
        },
        [this, stream](bool) {
          streams_.release(stream);
          --eventStreams_;
        });
  });

  server.Get("/test/windows", [this](const httplib::Request&, httplib::Response& res) {
    auto timer = desktop_.timerWindow();
    replyJson(res, 200,
              Json{{"timer",
                    {{"visible", timer.visible}, {"width", timer.width}, {"height", timer.height}}},
                   {"events", desktop_.timerEvents()}});
  });

  // Checks the forms in order, so a body with both "path" and "cancel" queues a Path answer. An
  // unparsable body yields a discarded value, which is not an object and so gets a 400. Each POST
  // queues one answer for the next dialog.
  server.Post("/test/dialog", [this](const httplib::Request& req, httplib::Response& res) {
    Json body = Json::parse(req.body, nullptr, false);
    DialogAnswer answer;
    if (body.is_object() && body.contains("path") && body["path"].is_string()) {
      answer = {DialogAnswer::Kind::Path, body["path"].get<std::string>()};
    } else if (body.is_object() && body.value("cancel", Json(false)) == Json(true)) {
      answer = {DialogAnswer::Kind::Cancel, {}};
    } else if (body.is_object() && body.contains("error") && body["error"].is_string()) {
      answer = {DialogAnswer::Kind::Failure, body["error"].get<std::string>()};
    } else {
      return replyError(res, 400,
                        "test dialog: send {\"path\": \"...\"}, {\"cancel\": true} or "
                        "{\"error\": \"...\"}");
    }
    desktop_.queueDialogAnswer(std::move(answer));
    replyJson(res, 200, Json{{"ok", true}, {"queued", desktop_.queuedDialogAnswers()}});
  });

  server.Get("/test/dialogs", [this](const httplib::Request&, httplib::Response& res) {
    Json out = Json::array();
    for (const auto& d : desktop_.dialogsShown())
      out.push_back({{"kind", d.kind},
                     {"title", d.title},
                     {"defaultName", d.defaultName},
                     {"filters", filtersJson(d.filters)}});
    replyJson(res, 200, out);
  });

  // The user works for workedSeconds (optional), then is away for seconds: the service's
  // clock moves ahead through both, the idle source reports the user present (a look every
  // 30 s of work), then the absence and the return; the guard looks each time.
  server.Post("/test/away", [this](const httplib::Request& req, httplib::Response& res) {
    Json body = Json::parse(req.body, nullptr, false);
    // A missing key counts as 0 only where 0 is allowed (workedSeconds) and is refused otherwise.
    // A present value must be an integer from min to 604800. Example: {"seconds": 600} gives 600 s
    // away and 0 s worked.
    constexpr int64_t kWeek = 7 * 24 * 3600;
    auto seconds = [&](const char* key, int64_t min) -> std::optional<int64_t> {
      if (!body.contains(key)) return min == 0 ? std::optional<int64_t>(0) : std::nullopt;
      if (!body[key].is_number_integer()) return std::nullopt;
      int64_t v = body[key].get<int64_t>();
      if (v < min || v > kWeek) return std::nullopt;
      return v;
    };
    auto awaySeconds = body.is_object() ? seconds("seconds", 1) : std::nullopt;
    auto workedSeconds = body.is_object() ? seconds("workedSeconds", 0) : std::nullopt;
    if (!awaySeconds || !workedSeconds)
      return replyError(res, 400,
                        "test away: send {\"seconds\": N, \"workedSeconds\": W} with N from 1 "
                        "and W from 0, both up to 604800");
    const std::chrono::milliseconds away = std::chrono::seconds(*awaySeconds);
    app().checkAway();
    // Moves the clock in steps of at most 30 s, with a look after each step: workedSeconds 75
    // gives steps of 30, 30 and 15. With nothing queued, each look reads idle 0, so the user
    // counts as present.
    for (int64_t done = 0; done < *workedSeconds; done += 30) {
      *clockAheadMs_ += std::min<int64_t>(30, *workedSeconds - done) * 1000;
      app().checkAway();
    }
    *clockAheadMs_ += away.count();
    desktop_.queueIdle(away);
    app().checkAway();
    app().checkAway();
    // An optional inside a Result: a failure becomes a 500, and no pending question becomes null.
    auto pending = app().GetPendingAway();
    if (!pending) return replyError(res, 500, pending.error().message);
    replyJson(res, 200, Json{{"pending", *pending ? toJson(**pending) : Json(nullptr)}});
  });

  // Fills the database with generated entries (bench/datagen.hpp) through a connection of its
  // own, as another process would; the service sees the change on its next call.
  server.Post("/test/entries", [this](const httplib::Request& req, httplib::Response& res) {
    // The body must be an object whose "entries" is an integer from 1 to 1000000; anything else,
    // including an unparsable body, gets a 400.
    Json body = Json::parse(req.body, nullptr, false);
    constexpr int64_t kMost = 1'000'000;
    if (!body.is_object() || !body.contains("entries") || !body["entries"].is_number_integer() ||
        body["entries"].get<int64_t>() < 1 || body["entries"].get<int64_t>() > kMost)
      return replyError(res, 400, "test entries: send {\"entries\": N} with N from 1 to 1000000");
    // Uses 40 projects, and the other fields keep datagen::Spec's defaults.
    datagen::Spec spec;
    spec.entries = body["entries"].get<int64_t>();
    spec.projects = 40;
    const std::string path = (std::filesystem::path(dataDir()) / kDatabaseName).string();
    sqlite3* db = nullptr;
    // Opened read-write without SQLITE_OPEN_CREATE, so the database must already exist in the data
    // folder.
    int rc = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
    std::string failure;
    if (rc == SQLITE_OK) {
      // A lock held by the service makes the generator wait up to 10 s instead of failing at once.
      sqlite3_busy_timeout(db, 10000);
      try {
        datagen::generate(db, spec);
        // Entries only: the generator's long-running timer would bring the away-time
        // question up over every page.
        datagen::detail::check(
            db,
            sqlite3_exec(db, "DELETE FROM active_timer_segments; DELETE FROM active_timer;",
                         nullptr, nullptr, nullptr),
            "remove the generated timer");
      } catch (const std::exception& e) {
        failure = e.what();
      }
    } else {
      // sqlite may hand back a handle carrying the error message even when the open fails;
      // sqlite3_close also accepts null, so the single close below covers every path.
      failure = db ? sqlite3_errmsg(db) : "cannot open the database";
    }
    sqlite3_close(db);
    if (!failure.empty()) return replyError(res, 500, "test entries: " + failure);
    replyJson(res, 200, Json{{"entries", spec.entries}});
  });

  server.Get("/test/opened-urls", [this](const httplib::Request&, httplib::Response& res) {
    replyJson(res, 200, Json(desktop_.openedURLs()));
  });

  // Registered last, so the bridge and test routes above match first; every other GET goes to
  // Pages, which chooses the status, body and content type.
  server.Get(".*", [this](const httplib::Request& req, httplib::Response& res) {
    Page page = pages_.get(req.path);
    res.status = page.status;
    res.set_header("Cache-Control", "no-store");
    res.set_content(std::move(page.body), page.contentType);
  });
}

}  // namespace hb::devhost
