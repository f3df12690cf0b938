// The command line against a real service, with the app running (the same listener the app
// uses, on this test's main loop, without windows) and without it (the command opens the
// database itself): the same words give the same output, exit status and stored timer.

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <future>
#include <sstream>
#include <tuple>

#include "bridge/methods.hpp"
#include "cli/instance.hpp"
#include "cli/run.hpp"
#include "gtkhost/main_loop.hpp"
#include "gtkhost/single_instance.hpp"
#include "gtkhost/worker_pool.hpp"
#include "support/support.hpp"

namespace hb::test {
namespace {

using shell::SingleInstance;
using shell::testing::onWorker;
using std::chrono::seconds;

// A service with projects, optionally served on the instance socket as the app serves it.
class CommandLineHost : public ServiceTest {
 protected:
  // Alpha and Alpine share the prefix "Alp" for the ambiguous-prefix case, and Old is archived, so
  // plain "projects" lists three names and "start Old" is refused. The recording desktop is
  // attached so a change made inside the app shows up as "event timer:changed".
  void SetUp() override {
    ServiceTest::SetUp();
    app->attachDesktop(&desktop);
    alpha = makeProject("Alpha");
    alpine = makeProject("Alpine");
    beta = makeProject("Beta");
    old = makeProject("Old");
    must(app->SetProjectArchived(old.id, true));
  }
  // The instance goes first so the listener takes no new messages. The pool is stopped next, so no
  // queued reply still runs against the app when the desktop is detached and the service torn
  // down.
  void TearDown() override {
    instance.reset();
    pool.stop();
    app->attachDesktop(nullptr);
    ServiceTest::TearDown();
  }

  // Takes the lock and socket under the test's data folder as the running app would. ioLimit is
  // handed to listen and bounds how long a connection may take to send its message.
  void serve(std::chrono::milliseconds ioLimit = cli::kChannelIoLimit) {
    auto paths = must(cli::instancePaths(dir.path().string()));
    instance = must(SingleInstance::acquire(paths));
    ASSERT_TRUE(instance->held());
    // Each message and its answer callback are moved into a pool task. cli::channelReply then
    // computes the reply off the listener.
    auto run = [this](std::string message, SingleInstance::Answer answer) {
      pool.submit([this, message = std::move(message), answer = std::move(answer)] {
        answer(cli::channelReply(*app, message));
      });
    };
    must(instance->listen([this] { ++presented; }, run, ioLimit));
  }

  struct Outcome {
    int status;
    std::string out, err;
  };
  // The command runs through onWorker rather than directly on this thread. With serve() active,
  // the listener lives on this test's main loop and must still answer while the command waits on
  // the socket.
  Outcome run(std::vector<std::string> args) {
    // The test clock is passed in, so durations printed by the command match the advances made in
    // the test exactly.
    cli::RunOptions options{.dataDir = dir.path().string(), .clock = clock.fn()};
    return onWorker([&] {
      std::ostringstream out, err;
      int status = cli::runCommandLine(args, options, out, err);
      return Outcome{status, out.str(), err.str()};
    });
  }

  // The stored timer and the newest entry, in words.
  std::string stored() {
    // With no timer and no entry this stays "none". After a 65-second run stopped with "final" it
    // becomes "none; newest entry Alpha: final 65s".
    std::string out = "none";
    if (auto t = must(app->GetActiveTimer()))
      out = std::string(t->paused ? "paused " : "running ") + t->projectName + ": " +
            t->description;
    // Only the newest entry is fetched (limit 1), because the summary names only that one.
    auto entries = must(app->ListEntries("", 1));
    if (!entries.empty())
      out += "; newest entry " + entries[0].projectName + ": " + entries[0].description + " " +
             std::to_string(entries[0].durationSeconds) + "s";
    return out;
  }

  // Yields the exact JSON text the bridge produces for a method, so "--json" output is compared
  // against the bridge rather than a hand-written string.
  std::string bridgeText(const std::string& method, const Json& args) {
    return must(MethodTable::instance().callText(*app, method, args));
  }

  RecordingDesktop desktop;
  // Two workers take the replies handed over by serve().
  shell::WorkerPool pool{2};
  std::unique_ptr<SingleInstance> instance;
  // Counts requests to present the window. An empty message raises it; a partial or refused one
  // must not.
  int presented = 0;
  Project alpha, alpine, beta, old;
};

// The state set up before the command runs, through the app directly.
enum class Before { Nothing, Running, Paused, EarlierEntries };

// A single row of the table; each row runs twice, once with the app serving and once without.
struct CliCase {
  const char* name;
  Before before;
  std::vector<std::string> args;  // "{alpine}" stands for that project's id
  int status;
  std::string out;  // "=Method" stands for that method's JSON text from the bridge, and a line end
  std::string err;
  std::string stored;
};

class CommandLine : public CommandLineHost,
                    public ::testing::WithParamInterface<std::tuple<CliCase, bool>> {};

// Running: 65 seconds elapse, so status reads 00:01:05. Paused: 65 seconds running, then 10 more
// while paused, which are not counted, so it still reads 00:01:05. EarlierEntries: Beta's entry is
// the later one and lasts 30 minutes, so toggle restarts Beta and the newest entry reads 1800s.
TEST_P(CommandLine, GivesTheSameAnswerWithTheAppRunningOrNot) {
  const auto& [c, appRunning] = GetParam();
  // Without serve() no socket is listening, so the command must open the database itself.
  if (appRunning) serve();
  switch (c.before) {
    case Before::Nothing:
      break;
    case Before::Running:
      must(app->StartTimer(alpha.id, "docs"));
      clock.advance(seconds(65));
      break;
    case Before::Paused:
      must(app->StartTimer(alpha.id, "docs"));
      clock.advance(seconds(65));
      must(app->PauseTimer());
      clock.advance(seconds(10));
      break;
    case Before::EarlierEntries:
      makeEntry(alpha.id, "2025-01-20T09:00:00Z", "2025-01-20T10:00:00Z", 0, "a");
      makeEntry(beta.id, "2025-01-21T09:00:00Z", "2025-01-21T09:30:00Z", 0, "b");
      break;
  }
  // Kept so the event check below can tell whether the command changed anything.
  const std::string before = stored();
  // Cleared so that only what the command itself triggers is counted.
  desktop.clear();

  std::vector<std::string> args = c.args;
  // Project ids exist only after SetUp, so the placeholder is swapped in at run time.
  for (auto& a : args)
    if (a == "{alpine}") a = alpine.id;
  Outcome got = run(args);

  std::string out = c.out;
  // ListProjects is called with false, which leaves out the archived project; ListProjects(true)
  // elsewhere counts all four.
  if (out.starts_with("="))
    out = bridgeText(out.substr(1), out == "=ListProjects" ? Json::array({false}) : Json::array()) +
          "\n";
  EXPECT_EQ(got.status, c.status);
  EXPECT_EQ(got.out, out);
  EXPECT_EQ(got.err, c.err);
  EXPECT_EQ(stored(), c.stored);
  // The call ran in the app: its windows and pages heard of the change at once.
  const auto calls = desktop.calls();
  // The event is expected only when the app served the call and the stored state moved. Failed
  // commands and commands run without the app must not raise it.
  const bool told = std::find(calls.begin(), calls.end(), "event timer:changed") != calls.end();
  EXPECT_EQ(told, appRunning && stored() != before);
}

// Every usage error ends with this hint after the specific message.
const std::string kUsage = "\nTry \"hourbeacon --help\".\n";

// Combine crosses each case with a bool for app running, so every row is checked both ways.
INSTANTIATE_TEST_SUITE_P(
    Cases, CommandLine,
    ::testing::Combine(
        ::testing::Values(
            CliCase{"StatusWithoutTimer", Before::Nothing, {"status"}, 0, "No timer running\n",
                    "", "none"},
            CliCase{"StatusRunning", Before::Running, {"status"}, 0, "Alpha — 00:01:05\ndocs\n",
                    "", "running Alpha: docs"},
            CliCase{"StatusPaused", Before::Paused, {"status"}, 0,
                    "Alpha — 00:01:05 (paused)\ndocs\n", "", "paused Alpha: docs"},
            CliCase{"StatusAsJson", Before::Paused, {"status", "--json"}, 0, "=GetActiveTimer", "",
                    "paused Alpha: docs"},
            CliCase{"StatusAsJsonWithoutTimer", Before::Nothing, {"status", "--json"}, 0,
                    "null\n", "", "none"},
            CliCase{"ProjectsAreTheActiveOnes", Before::Nothing, {"projects"}, 0,
                    "Alpha\nAlpine\nBeta\n", "", "none"},
            CliCase{"ProjectsAsJson", Before::Nothing, {"projects", "--json"}, 0, "=ListProjects",
                    "", "none"},
            CliCase{"StartByExactName", Before::Nothing, {"start", "Alpha", "write docs"}, 0,
                    "Started Alpha — 00:00:00\n", "", "running Alpha: write docs"},
            CliCase{"StartByPrefixIgnoringCase", Before::Nothing, {"start", "BE"}, 0,
                    "Started Beta — 00:00:00\n", "", "running Beta: "},
            CliCase{"StartById", Before::Nothing, {"start", "{alpine}"}, 0,
                    "Started Alpine — 00:00:00\n", "", "running Alpine: "},
            CliCase{"StartByAmbiguousPrefix", Before::Nothing, {"start", "alp"}, 1, "",
                    "More than one project starts with \"alp\": Alpha, Alpine\n", "none"},
            CliCase{"StartUnknown", Before::Nothing, {"start", "Gamma"}, 1, "",
                    "No project is named \"Gamma\". Closest matches: Alpha, Beta, Alpine\n",
                    "none"},
            CliCase{"StartArchived", Before::Nothing, {"start", "Old"}, 1, "",
                    "Restore this project before tracking time.\n", "none"},
            CliCase{"StartWhileRunning", Before::Running, {"start", "Beta"}, 1, "",
                    "A timer is already running. Stop it first.\n", "running Alpha: docs"},
            CliCase{"PauseRunning", Before::Running, {"pause"}, 0,
                    "Paused Alpha — 00:01:05 (paused)\n", "", "paused Alpha: docs"},
            CliCase{"PauseWithoutTimer", Before::Nothing, {"pause"}, 1, "",
                    "There is no timer to pause.\n", "none"},
            CliCase{"ResumePaused", Before::Paused, {"resume"}, 0, "Resumed Alpha — 00:01:05\n",
                    "", "running Alpha: docs"},
            CliCase{"ResumeWithoutTimer", Before::Nothing, {"resume"}, 1, "",
                    "There is no paused timer to resume.\n", "none"},
            CliCase{"StopWithDescription", Before::Running, {"stop", "final"}, 0,
                    "Stopped Alpha\n", "", "none; newest entry Alpha: final 65s"},
            CliCase{"StopKeepsTheDescription", Before::Paused, {"stop"}, 0, "Stopped Alpha\n", "",
                    "none; newest entry Alpha: docs 65s"},
            CliCase{"StopWithoutTimer", Before::Nothing, {"stop"}, 1, "",
                    "There’s no running timer.\n", "none"},
            CliCase{"TogglePausesRunning", Before::Running, {"toggle"}, 0,
                    "Paused Alpha — 00:01:05 (paused)\n", "", "paused Alpha: docs"},
            CliCase{"ToggleResumesPaused", Before::Paused, {"toggle"}, 0,
                    "Running Alpha — 00:01:05\n", "", "running Alpha: docs"},
            CliCase{"ToggleStartsTheLastProject", Before::EarlierEntries, {"toggle"}, 0,
                    "Running Beta — 00:00:00\n", "",
                    "running Beta: ; newest entry Beta: b 1800s"},
            CliCase{"ToggleWithNothingToStart", Before::Nothing, {"toggle"}, 1, "",
                    "There is no project to start yet. Start a timer on a project first.\n",
                    "none"},
            CliCase{"UsageError", Before::Running, {"pause", "now"}, 2, "",
                    "hourbeacon: pause: unexpected argument \"now\"" + kUsage,
                    "running Alpha: docs"}),
        ::testing::Bool()),
    [](const auto& info) {
      // A name such as "StopWithoutTimer_AppRunning" keeps the two runs of a row apart in the
      // output.
      return std::string(std::get<0>(info.param).name) +
             (std::get<1>(info.param) ? "_AppRunning" : "_AppNotRunning");
    });

// ---- What the socket does with what any program may send it

class InstanceSocket : public CommandLineHost {
 protected:
  // A one-second I/O limit keeps the silent-sender test short; everything else answers well within
  // it.
  void SetUp() override {
    CommandLineHost::SetUp();
    serve(std::chrono::milliseconds(1000));
    socketPath = must(cli::instancePaths(dir.path().string())).socket;
  }
  // parse is called with exceptions off, so a reply that is not JSON yields a discarded value
  // instead of throwing. The EXPECT above the parse reports the channel's detail.
  Json send(const std::string& message) {
    auto answer =
        onWorker([&] { return cli::sendToInstance(socketPath, message, std::chrono::seconds(20)); });
    EXPECT_EQ(answer.state, cli::ChannelAnswer::State::Answered) << answer.detail;
    return Json::parse(answer.reply, nullptr, false);
  }
  // The app still answers a proper call after whatever came before.
  void expectStillAnswers() {
    // Sent after each refused message, to show that a bad sender leaves the listener serving.
    auto ok = send(R"({"method":"GetActiveTimer","args":[]})");
    EXPECT_EQ(ok.dump(), R"({"ok":true,"value":null})");
  }
  std::string socketPath;
};

TEST_F(InstanceSocket, RefusesWhatIsNotOneOfferedCallWithAClearReply) {
  struct Case {
    const char* name;
    std::string message;
    std::string error;
  };
  // 4096 deterministic bytes from a 32-bit xorshift (shifts 13, 17, 5), taking the low byte of
  // each step.
  std::string randomBytes;
  uint32_t x = 2463534242u;  // xorshift: the same bytes on every run
  for (int i = 0; i < 4096; ++i) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    randomBytes.push_back(static_cast<char>(x & 0xff));
  }
  // The two-call message is valid JSON twice over but not one object. The oversized one pads the
  // description with kMaxChannelMessageBytes characters, so the whole message is past the limit.
  const std::vector<Case> cases = {
      {"random bytes", randomBytes, "instance socket: a call is an object {method, args}"},
      {"two calls in one message",
       R"({"method":"StartTimer","args":[")" + alpha.id + R"(",""]}{"method":"StopTimer","args":[""]})",
       "instance socket: a call is an object {method, args}"},
      {"a method the command line does not use", R"({"method":"DeleteProject","args":[")" +
                                                     beta.id + R"("]})",
       "instance socket: method \"DeleteProject\" is not offered here"},
      {"a message over the limit",
       R"({"method":"StartTimer","args":[")" + alpha.id + R"(",")" +
           std::string(cli::kMaxChannelMessageBytes, 'x') + R"("]})",
       "instance socket: a message may hold at most 65536 bytes"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Json reply = send(c.message);
    // The default of true makes a reply that lacks "ok" fail the check.
    EXPECT_EQ(reply.value("ok", true), false);
    EXPECT_EQ(reply.value("error", std::string()), c.error);
    EXPECT_EQ(reply.value("kind", std::string()), "invalid");
    expectStillAnswers();
  }
  // None of them ran a call.
  EXPECT_EQ(stored(), "none");
  // All four projects are still there, archived one included, so the offered-method check kept
  // DeleteProject from running.
  EXPECT_EQ(must(app->ListProjects(true)).size(), 4u);
}

TEST_F(InstanceSocket, ASilentSenderHoldsNothingUpAndIsDroppedAtTheLimit) {
  // A raw client that sends six bytes of a message and then stays silent.
  int silent = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  // The size plus one also copies the terminating NUL into sun_path.
  std::memcpy(addr.sun_path, socketPath.c_str(), socketPath.size() + 1);
  ASSERT_EQ(::connect(silent, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  // MSG_NOSIGNAL turns a closed peer into an error return instead of SIGPIPE.
  ASSERT_EQ(::send(silent, "{\"meth", 6, MSG_NOSIGNAL), 6);  // a start, then nothing
  // Meanwhile another client is served.
  expectStillAnswers();
  // At the limit the app closes the silent connection without an answer.
  char byte;
  // recv blocks on its own thread until the app closes the connection. A return of 0 means an
  // orderly close with no reply byte.
  std::future<ssize_t> closed = std::async(std::launch::async, [&] {
    return ::recv(silent, &byte, 1, 0);
  });
  // runUntil keeps the main loop turning, where the listener and its I/O limit run, while the
  // close is awaited.
  EXPECT_TRUE(shell::testing::runUntil(
      [&] { return closed.wait_for(seconds(0)) == std::future_status::ready; }));
  EXPECT_EQ(closed.get(), 0);
  ::close(silent);
  // A cut-off message must not count as the empty message that presents the window.
  EXPECT_EQ(presented, 0);
  expectStillAnswers();
}

TEST_F(InstanceSocket, AnEmptyMessagePresentsTheWindow) {
  // An empty message gets no reply (NoAnswer). It only asks the running app to show its window.
  auto answer = onWorker([&] { return cli::sendToInstance(socketPath, "", seconds(20)); });
  EXPECT_EQ(answer.state, cli::ChannelAnswer::State::NoAnswer);
  EXPECT_TRUE(shell::testing::runUntil([&] { return presented == 1; }));
  EXPECT_EQ(stored(), "none");
}

// ---- Either the app or the database, never both

TEST_F(CommandLineHost, ALockHeldByAnAppThatDoesNotAnswerDoesNothingAndSaysSo) {
  // An app that holds the lock but does not listen yet (starting) or any more (quitting).
  auto paths = must(cli::instancePaths(dir.path().string()));
  // Holding the lock without listening stands in for an app that is starting or quitting.
  auto holder = must(cli::InstanceLock::tryAcquire(paths.lock));
  ASSERT_TRUE(holder->held());
  must(app->StartTimer(alpha.id, "docs"));
  // reachFor of zero makes the command give up on the socket at once instead of retrying.
  cli::RunOptions options{.dataDir = dir.path().string(),
                          .clock = clock.fn(),
                          .reachFor = std::chrono::milliseconds(0)};
  std::ostringstream out, err;
  // Status 1 and an unchanged timer show the command neither reached an app nor opened the
  // database behind the lock.
  EXPECT_EQ(cli::runCommandLine({"stop"}, options, out, err), 1);
  EXPECT_EQ(out.str(), "");
  EXPECT_EQ(err.str(), "Hourbeacon is starting or quitting and does not answer yet. Try again.\n");
  EXPECT_EQ(stored(), "running Alpha: docs");
}

TEST_F(CommandLineHost, WithoutTheAppTheCommandTakesTheLockForItsCall) {
  // While a command runs here, an app that starts finds the lock taken; once it is done the
  // lock is free again for the app.
  auto paths = must(cli::instancePaths(dir.path().string()));
  // Taking the lock right after the command shows that it released its own hold when done.
  EXPECT_EQ(run({"start", "Alpha"}).status, 0);
  auto lock = must(cli::InstanceLock::tryAcquire(paths.lock));
  EXPECT_TRUE(lock->held());
  EXPECT_EQ(stored(), "running Alpha: ");
  struct stat st {};
  ASSERT_EQ(::stat(paths.lock.c_str(), &st), 0);
  // The lock file is created readable and writable by the owner only.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(CommandLineHost, TheSocketIsOwnerOnlyInTheDataFolder) {
  serve();
  auto paths = must(cli::instancePaths(dir.path().string()));
  EXPECT_EQ(paths.socket, dir.path().string() + "/instance.sock");
  EXPECT_EQ(paths.lock, dir.path().string() + "/instance.lock");
  struct stat st {};
  ASSERT_EQ(::stat(paths.socket.c_str(), &st), 0);
  EXPECT_TRUE(S_ISSOCK(st.st_mode));
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST(InstancePaths, ALongDataFolderPutsLockAndSocketTogetherInTheRuntimeFolder) {
  // "/home/" plus 120 characters leaves no room for the socket name in sun_path, so instancePaths
  // must move both files elsewhere.
  const std::string longDir = "/home/" + std::string(120, 'd');
  const char* former = std::getenv("XDG_RUNTIME_DIR");
  const std::optional<std::string> kept = former ? std::optional<std::string>(former) : std::nullopt;
  ASSERT_EQ(::setenv("XDG_RUNTIME_DIR", "/run/user/1000", 1), 0);
  auto a = must(cli::instancePaths(longDir));
  auto b = must(cli::instancePaths(longDir + "x"));
  EXPECT_TRUE(a.socket.starts_with("/run/user/1000/hourbeacon-")) << a.socket;
  EXPECT_LT(a.socket.size(), sizeof(sockaddr_un{}.sun_path));
  // Both strings are compared without their last five characters, so lock and socket share one
  // stem.
  EXPECT_EQ(a.lock.substr(0, a.lock.size() - 5), a.socket.substr(0, a.socket.size() - 5));
  EXPECT_NE(a.socket, b.socket);  // each data folder its own instance
  // A second call with the same folder gives the same path, so app and command meet on one socket.
  EXPECT_EQ(must(cli::instancePaths(longDir)).socket, a.socket);
  ASSERT_EQ(::unsetenv("XDG_RUNTIME_DIR"), 0);
  // With a long folder and no runtime folder there is nowhere to put the socket, so instancePaths
  // fails.
  EXPECT_FALSE(cli::instancePaths(longDir));
  if (kept) ::setenv("XDG_RUNTIME_DIR", kept->c_str(), 1);
}

}  // namespace
}  // namespace hb::test
