/*
 * Carries out a parsed command in one of two ways: on the database in this process while holding
 * the instance lock, or as bridge calls to the process that holds that lock, over its socket.
 * runCommandLine answers help and version itself and passes every other verb to runCommand.
 * runCommand prepares the data folder and the instance paths, then loops: each pass first tries
 * the lock again, and only while another process holds it does it try the socket. Performer maps
 * each verb to bridge method names and prints each answer's JSON text, either as it came or in
 * words. It does not care which way the calls travel.
 */
#include "cli/run.hpp"

#include <fmt/format.h>
#include <spdlog/logger.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <ostream>
#include <sstream>
#include <thread>

#include "bridge/envelope.hpp"
#include "cli/instance.hpp"
#include "cli/project_match.hpp"
#include "core/stored_names.hpp"
#include "startup/startup.hpp"

namespace hb::cli {

namespace {

namespace fs = std::filesystem;

// One bridge call: the method's name and its arguments; the value's JSON text or the refusal.
using Caller = std::function<Result<std::string>(const std::string& method, Json args)>;

// readReply uses this to cut the value's text out of a reply as the app wrote it, instead of
// serializing the parsed value again.
constexpr std::string_view kAnsweredPrefix = R"({"ok":true,"value":)";
// The wait between passes of runCommand's lock-then-socket loop.
constexpr std::chrono::milliseconds kRetryPause{100};

// Hours are not wrapped, and a negative count shows as zero: 3725 s gives "01:02:05", 90000 s
// gives "25:00:00".
std::string clockText(int64_t seconds) {
  if (seconds < 0) seconds = 0;
  return fmt::format("{:02}:{:02}:{:02}", seconds / 3600, seconds / 60 % 60, seconds % 60);
}

// The timer's time so far: its closed intervals, and the open one when running.
int64_t elapsedNow(const Timer& t, Instant now) {
  // The open interval is added only when its start parses and lies before now, so a start that is
  // unreadable or in the future adds nothing.
  int64_t seconds = t.elapsedSeconds;
  if (!t.paused)
    if (auto begin = parseRFC3339(t.segmentStartedAt); begin && *begin < now)
      seconds += wholeSeconds(*begin, now);
  return seconds;
}

// For example "Website — 01:02:05 (paused)".
std::string timerLine(const Timer& t, Instant now) {
  return fmt::format("{} — {}{}", t.projectName, clockText(elapsedNow(t, now)),
                     t.paused ? " (paused)" : "");
}

Result<Json> parseValue(const std::string& text) {
  // Parsing without exceptions: bad text yields a discarded value, which is turned into an
  // internal error.
  Json v = Json::parse(text, nullptr, false);
  if (v.is_discarded()) return fail(ErrorKind::Internal, "the answer is not JSON");
  return v;
}

template <typename T>
Result<T> decodeText(const std::string& text) {
  // HB_TRY returns the parse failure from here before decode runs.
  return decode<T>(HB_TRY(parseValue(text)));
}

// One item that fails to decode fails the whole list, with that item's error.
Result<std::vector<Project>> decodeProjects(const std::string& text) {
  Json v = HB_TRY(parseValue(text));
  if (!v.is_array()) return fail(ErrorKind::Internal, "the project list is not a list");
  std::vector<Project> out;
  for (const auto& item : v) out.push_back(HB_TRY(decode<Project>(item)));
  return out;
}

// What a command does with its calls, whichever way they travel.
class Performer {
 public:
  // call_ is kept by reference, so the caller must outlive the Performer; in this file each
  // Performer lives only for one expression.
  Performer(const Caller& call, Clock clock, std::ostream& out, std::ostream& err)
      : call_(call), clock_(std::move(clock)), out_(out), err_(err) {}

  int perform(const Command& c) {
    switch (c.verb) {
      case Verb::Status:
        // The answer text "null" means no timer; with --json that "null" is printed as it is.
        return show(call_("GetActiveTimer", Json::array()), c.json,
                    [&](const std::string& v) -> Status {
          if (v == "null") {
            print("No timer running");
            return {};
          }
          const Timer t = HB_TRY(decodeText<Timer>(v));
          print(timerLine(t, clock_()));
          if (!t.description.empty()) print(t.description);
          return {};
        });
      case Verb::Projects:
        return show(call_("ListProjects", Json::array({false})), c.json,
                    [&](const std::string& v) -> Status {
                      for (const auto& p : HB_TRY(decodeProjects(v))) print(p.name);
                      return {};
                    });
      // Start makes two calls, listing the projects and then starting the timer. A failure at any
      // step (the call, decoding or name matching) is refused with that step's own message, and
      // the timer is not started.
      case Verb::Start: {
        auto projects = call_("ListProjects", Json::array({true}));
        if (!projects) return refuse(projects.error());
        auto list = decodeProjects(*projects);
        if (!list) return refuse(list.error());
        auto id = resolveProject(*list, c.project);
        if (!id) return refuse(id.error());
        return showTimer(call_("StartTimer", Json::array({*id, c.description})), c.json,
                         "Started");
      }
      case Verb::Pause:
        return showTimer(call_("PauseTimer", Json::array()), c.json, "Paused");
      case Verb::Resume:
        return showTimer(call_("ResumeTimer", Json::array()), c.json, "Resumed");
      case Verb::Toggle:
        return show(call_("ToggleTimer", Json::array()), c.json,
                    [&](const std::string& v) -> Status {
                      const Timer t = HB_TRY(decodeText<Timer>(v));
                      print((t.paused ? "Paused " : "Running ") + timerLine(t, clock_()));
                      return {};
                    });
      case Verb::Stop:
        return show(call_("StopTimer", Json::array({c.description})), c.json,
                    [&](const std::string& v) -> Status {
                      const Entry e = HB_TRY(decodeText<Entry>(v));
                      print("Stopped " + e.projectName);
                      return {};
                    });
      case Verb::App:
      case Verb::Help:
      case Verb::Version:
        break;
    }
    // runCommandLine answers these verbs before runCommand; reaching here they give the usage
    // status.
    return kExitUsage;
  }

 private:
  void print(const std::string& line) { out_ << line << '\n'; }

  // The refusal's text goes to err and the status is 1; the error's kind is not used here.
  int refuse(const Error& e) {
    err_ << e.message << '\n';
    return kExitRefused;
  }

  // The value as the bridge wrote it with --json, otherwise in words.
  template <typename Words>
  int show(const Result<std::string>& answer, bool json, Words words) {
    // A failed call is refused in both modes. With --json, the answer is printed without being
    // decoded.
    if (!answer) return refuse(answer.error());
    if (json) {
      print(*answer);
      return kExitOk;
    }
    // In words mode, a decode failure inside the lambda becomes a refusal, status 1.
    if (Status s = words(*answer); !s) return refuse(s.error());
    return kExitOk;
  }

  int showTimer(const Result<std::string>& answer, bool json, const char* done) {
    return show(answer, json, [&](const std::string& v) -> Status {
      const Timer t = HB_TRY(decodeText<Timer>(v));
      print(std::string(done) + " " + timerLine(t, clock_()));
      return {};
    });
  }

  const Caller& call_;
  Clock clock_;
  std::ostream& out_;
  std::ostream& err_;
};

// An empty dataDir is resolved from the user's config folder. The owner-only steps run for a
// folder given explicitly too.
Result<std::string> dataFolder(const RunOptions& options) {
  std::string dir = options.dataDir;
  if (dir.empty()) dir = HB_TRY(resolveAppDataDir(HB_TRY(userConfigDir())));
  HB_TRY(makeOwnerOnlyDir(dir));
  HB_TRY(restrictDataDirToOwner(dir));
  return dir;
}

// The command on the database itself, while this process holds the instance lock.
int runHere(const Command& c, const RunOptions& options, const std::string& dataDir,
            std::ostream& out, std::ostream& err) {
  // The log file sits in the data folder. If it cannot be opened, the command is refused before
  // the database is touched.
  auto sink = openLogFile((fs::path(dataDir) / kLogName).string());
  if (!sink) {
    err << sink.error().message << '\n';
    return kExitRefused;
  }
  auto logger = makeServiceLogger(*sink);
  logger->info("Hourbeacon command line: the app is not running, the command runs here");
  // The command's clock is handed to the app too, so stored times and printed elapsed times come
  // from the same clock.
  auto app = NewApp((fs::path(dataDir) / kDatabaseName).string(),
                    AppOptions{.logger = logger, .clock = options.clock});
  if (!app) {
    logger->info("{}", app.error().message);
    err << app.error().message << '\n';
    return kExitRefused;
  }
  // The same bridge::Call the socket would carry, answered in this process by
  // bridge::dispatchText.
  const Caller call = [&](const std::string& method, Json args) {
    return bridge::dispatchText(**app, bridge::Call{method, std::move(args)});
  };
  return Performer(call, options.clock, out, err).perform(c);
}

// The reply envelope's outcome: the value's text exactly as the app wrote it, or its refusal.
Result<std::string> readReply(const std::string& reply) {
  // A reply must be a JSON object with a boolean "ok"; anything else is an internal error.
  Json v = Json::parse(reply, nullptr, false);
  if (v.is_discarded() || !v.is_object() || !v.contains("ok") || !v["ok"].is_boolean())
    return fail(ErrorKind::Internal, "The running Hourbeacon sent an unreadable answer.");
  if (v["ok"].get<bool>()) {
    // For example, the reply {"ok":true,"value":{"a":1}} gives {"a":1}. A reply not written in
    // that exact form falls back to serializing the parsed value.
    if (reply.starts_with(kAnsweredPrefix) && reply.ends_with('}'))
      return reply.substr(kAnsweredPrefix.size(), reply.size() - kAnsweredPrefix.size() - 1);
    return bridge::jsonText(v["value"]);
  }
  // A refusal without a string "error" carries the whole reply as its message; every refusal gets
  // the Conflict kind.
  const std::string message =
      v.contains("error") && v["error"].is_string() ? v["error"].get<std::string>() : reply;
  return fail(ErrorKind::Conflict, message);
}

// Calls over the socket. Remembers whether the first call found nobody listening: then
// nothing was done, and the command may still run here once the lock is free.
class SocketCaller {
 public:
  SocketCaller(std::string socketPath, std::chrono::milliseconds wait)
      : socketPath_(std::move(socketPath)), wait_(wait) {}

  Result<std::string> operator()(const std::string& method, Json args) {
    // The request is the JSON object {"method": ..., "args": [...]}.
    const std::string message = bridge::jsonText(Json{{"method", method}, {"args", args}});
    ChannelAnswer answer = sendToInstance(socketPath_, message, wait_);
    // Only the first call sets the flag. Under Start, for example, a StartTimer that finds nobody
    // after ListProjects reached the app is reported as a failure and never repeated here.
    const bool first = calls_++ == 0;
    using State = ChannelAnswer::State;
    if (answer.state == State::NotReached && first) unreached_ = true;
    // Every state other than Answered, NotReached included, fails with the channel's detail in the
    // text.
    if (answer.state != State::Answered)
      return fail(ErrorKind::Internal, "The running Hourbeacon did not answer (" + answer.detail +
                                           "). Check with \"hourbeacon status\".");
    return readReply(answer.reply);
  }

  bool unreached() const { return unreached_; }

 private:
  std::string socketPath_;
  std::chrono::milliseconds wait_;
  int calls_ = 0;
  bool unreached_ = false;
};

}  // namespace

int runCommand(const Command& c, const RunOptions& options, std::ostream& out,
               std::ostream& err) {
  auto dataDir = dataFolder(options);
  if (!dataDir) {
    err << dataDir.error().message << '\n';
    return kExitRefused;
  }
  auto paths = instancePaths(*dataDir);
  if (!paths) {
    err << paths.error().message << '\n';
    return kExitRefused;
  }
  // Failing to try the lock at all is refused; the lock being held by another process is not a
  // failure here.
  auto lock = InstanceLock::tryAcquire(paths->lock);
  if (!lock) {
    err << lock.error().message << '\n';
    return kExitRefused;
  }
  // The deadline is taken on the steady clock, so changes to the wall clock do not stretch or cut
  // the default 3000 ms.
  const auto giveUp = std::chrono::steady_clock::now() + options.reachFor;
  for (;;) {
    // When this pass gets the lock, the command runs here and the loop ends.
    if ((*lock)->retry()) return runHere(c, options, *dataDir, out, err);
    // Another process holds the lock: the app, or another command line run for a moment.
    // What the command prints is kept back until it is known to have reached the app.
    SocketCaller socket(paths->socket, options.answerWait);
    // std::ref keeps the std::function pointing at this socket object instead of a copy, so
    // unreached() sees the calls Performer made.
    const Caller call = std::ref(socket);
    std::ostringstream heldOut, heldErr;
    // Output is held back because a pass whose first call reached nobody is discarded and tried
    // again.
    const int status = Performer(call, options.clock, heldOut, heldErr).perform(c);
    // The first call reached the app, so its output is final and the command is never run again.
    if (!socket.unreached()) {
      out << heldOut.str();
      err << heldErr.str();
      return status;
    }
    // Checked only after a pass where nobody answered; that pass's held output is dropped.
    if (std::chrono::steady_clock::now() >= giveUp) {
      err << "Hourbeacon is starting or quitting and does not answer yet. Try again.\n";
      return kExitRefused;
    }
    std::this_thread::sleep_for(kRetryPause);
  }
}

// A parse failure writes the error and a pointer to --help, and returns status 2. Help and version
// are printed without opening the data folder.
int runCommandLine(const std::vector<std::string>& args, const RunOptions& options,
                   std::ostream& out, std::ostream& err) {
  auto command = parseCommandLine(args);
  if (!command) {
    err << "hourbeacon: " << command.error().message << "\nTry \"hourbeacon --help\".\n";
    return kExitUsage;
  }
  switch (command->verb) {
    case Verb::Help:
      out << helpText();
      return kExitOk;
    case Verb::Version:
      out << "hourbeacon " << HOURBEACON_VERSION << '\n';
      return kExitOk;
    case Verb::App:
      err << "hourbeacon: no command\n";
      return kExitUsage;
    default:
      return runCommand(*command, options, out, err);
  }
}

}  // namespace hb::cli
