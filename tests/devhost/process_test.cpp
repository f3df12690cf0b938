// The hourbeacon-devhost program: its command line, its first line on standard output, the
// app's start-up in the data folder, and a clean exit on SIGINT and SIGTERM.

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>

#include "http_client.hpp"

// posix_spawn takes the environment explicitly; passing this one lets the child inherit the test's
// environment.
extern char** environ;

namespace hb::devhost::test {
namespace {

// Both "--opt value" and "--opt=value" forms are read, in any order. An omitted port defaults to 0
// and omitted pages to an empty string.
TEST(CommandLine, ReadsItsOptions) {
  struct Case {
    std::vector<std::string> args;
    std::string dataDir;
    int port;
    std::string pages;
  };
  const Case cases[] = {
      {{"--data-dir", "/tmp/d", "--port", "8123"}, "/tmp/d", 8123, ""},
      {{"--port=0", "--data-dir=/tmp/e"}, "/tmp/e", 0, ""},
      {{"--data-dir", "d", "--pages", "frontend/dist"}, "d", 0, "frontend/dist"},
      {{"--data-dir", "d", "--port", "65535"}, "d", 65535, ""},
  };
  for (const auto& c : cases) {
    auto o = parseCommandLine(c.args);
    ASSERT_TRUE(o) << o.error().message;
    EXPECT_EQ(o->dataDir, c.dataDir);
    EXPECT_EQ(o->port, c.port);
    EXPECT_EQ(o->pagesDir, c.pages);
  }
}

// Each refusal carries its exact message. The data folder is required even when the other options
// are valid, and the port must be all digits within 0 to 65535. "--help" alone succeeds without a
// data folder and sets the help flag.
TEST(CommandLine, RefusesWhatItCannotUse) {
  struct Case {
    std::vector<std::string> args;
    std::string error;
  };
  const Case cases[] = {
      {{}, "--data-dir is required"},
      {{"--port", "80"}, "--data-dir is required"},
      {{"--data-dir"}, "--data-dir needs a value"},
      {{"--data-dir="}, "--data-dir needs a folder"},
      {{"--data-dir", "d", "--port", "65536"},
       "--port takes a number from 0 to 65535, not \"65536\""},
      {{"--data-dir", "d", "--port", "-1"}, "--port takes a number from 0 to 65535, not \"-1\""},
      {{"--data-dir", "d", "--port", "80x"}, "--port takes a number from 0 to 65535, not \"80x\""},
      {{"--data-dir", "d", "--bind", "0.0.0.0"}, "unknown option \"--bind\""},
  };
  for (const auto& c : cases) {
    auto o = parseCommandLine(c.args);
    ASSERT_FALSE(o) << c.error;
    EXPECT_EQ(o.error().message, c.error);
  }
  auto help = parseCommandLine(std::vector<std::string>{"--help"});
  ASSERT_TRUE(help);
  EXPECT_TRUE(help->help);
}

// The program, started with a pipe on its standard output.
class DevhostProcess {
 public:
  // The pipe's write end becomes the child's standard output, and both original ends are closed in
  // the child so only stdout holds the pipe.
  explicit DevhostProcess(std::vector<std::string> args) {
    int fds[2];
    if (pipe(fds) != 0) throw std::runtime_error("pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    posix_spawn_file_actions_addclose(&actions, fds[1]);
    // The program path becomes both argv[0] and the path posix_spawn runs.
    args.insert(args.begin(), HOURBEACON_DEVHOST_BINARY);
    std::vector<char*> argv;
    // data() gives writable pointers into the strings, which stay alive in args until the spawn
    // returns.
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    int rc = posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent closes its write end at once, so reading reaches end of file when the child exits
    // instead of blocking.
    close(fds[1]);
    if (rc != 0) throw std::runtime_error("posix_spawn");
    out_ = fdopen(fds[0], "r");
  }
  ~DevhostProcess() {
    if (pid_ > 0) {
      // A child still running at destruction is killed and reaped, so no test leaves a process
      // behind.
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (out_) fclose(out_);
  }
  // One line of standard output, without its line break; empty at the end.
  std::string line() {
    char buf[512];
    // fgets returns null at end of file, so a child that exits without printing gives an empty
    // string. A line of more than 511 characters would come back in pieces.
    if (!fgets(buf, sizeof buf, out_)) return {};
    std::string s(buf);
    if (!s.empty() && s.back() == '\n') s.pop_back();
    return s;
  }
  // Sends the signal and waits for the exit; the wait status.
  int stop(int sig) {
    // Signal 0 sends nothing, so stop(0) only waits for an exit the child makes by itself.
    // Resetting pid_ keeps the destructor from signalling a reaped pid.
    kill(pid_, sig);
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
    return status;
  }

 private:
  pid_t pid_ = -1;
  FILE* out_ = nullptr;
};

int portOf(const std::string& url) {
  std::smatch m;
  // The first output line must be exactly the loopback URL with a port and a trailing slash;
  // anything else yields 0, which callers assert against.
  static const std::regex re(R"(^http://127\.0\.0\.1:([0-9]+)/$)");
  if (!std::regex_match(url, m, re)) return 0;
  return std::stoi(m[1]);
}

class ProcessTest : public ::testing::TestWithParam<int> {};

TEST_P(ProcessTest, StartsLikeTheAppAndExitsCleanlyOnTheSignal) {
  hb::test::TempDir dir;
  // The nested folder doesn't exist yet, so start-up has to create its parents.
  std::string data = dir.file("nested/data");
  // Port 0 lets the program pick a free port, which it prints on its first line.
  DevhostProcess p({"--data-dir", data, "--port", "0"});
  std::string first = p.line();
  int port = portOf(first);
  ASSERT_GT(port, 0) << "first line: " << first;

  // The service runs on the given data folder, with the app's log and database.
  httplib::Client c(kLoopback, port);
  c.set_read_timeout(kHangGuard);
  auto res = c.Post("/bridge/call", R"({"method": "SaveProject", "args": [{"name": "CLI"}]})",
                    "application/json");
  ASSERT_TRUE(res);
  EXPECT_EQ(parseJson(res->body)["ok"], true) << res->body;
  EXPECT_TRUE(std::filesystem::is_regular_file(data + "/tockly.sqlite"));
  // The data folder must be open to its owner only.
  EXPECT_EQ(std::filesystem::status(data).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_all);

  // An open event stream does not hold up the exit; it ends with it.
  EventReader reader(port);
  // Waiting for the stream's first text makes sure it is open before the signal is sent.
  ASSERT_TRUE(reader.waitFor(": connected"));

  int status = p.stop(GetParam());
  ASSERT_TRUE(WIFEXITED(status)) << "status " << status;
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_TRUE(reader.waitForEnd());

  std::ifstream log(data + "/hourbeacon.log");
  std::string text{std::istreambuf_iterator<char>(log), std::istreambuf_iterator<char>()};
  // A single start line shows the app started exactly once in this data folder.
  EXPECT_EQ(count(text, " Hourbeacon starting\n"), 1) << text;
  EXPECT_NE(text.find("devhost listening on " + first), std::string::npos) << text;
}

INSTANTIATE_TEST_SUITE_P(Signals, ProcessTest, ::testing::Values(SIGINT, SIGTERM),
                         [](const auto& info) {
                           return info.param == SIGINT ? "SIGINT" : "SIGTERM";
                         });

TEST(Process, RefusesAPortInUse) {
  hb::test::TempDir dir;
  // No port is given here, so the program picks one, which the second instance then tries to take.
  DevhostProcess first({"--data-dir", dir.file("a")});
  int port = portOf(first.line());
  ASSERT_GT(port, 0);
  DevhostProcess second({"--data-dir", dir.file("b"), "--port", std::to_string(port)});
  // Unable to listen, the second program prints no address and exits with status 1.
  ASSERT_EQ(second.line(), "");  // no address printed
  int status = second.stop(0);   // signal 0: only waits for the exit
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);
  EXPECT_EQ(WEXITSTATUS(first.stop(SIGTERM)), 0);
}

TEST(Process, WrongCommandLineExitsWithUsage) {
  DevhostProcess p({"--port", "1"});
  ASSERT_EQ(p.line(), "");
  int status = p.stop(0);
  ASSERT_TRUE(WIFEXITED(status));
  // Command-line errors exit with 2, apart from the 1 of a start-up failure.
  EXPECT_EQ(WEXITSTATUS(status), 2);
}

}  // namespace
}  // namespace hb::devhost::test
