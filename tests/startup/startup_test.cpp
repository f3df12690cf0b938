// Process start-up: the data folder and its one-time move, the log file and its rotation.

#include "startup/startup.hpp"

#include <spdlog/spdlog.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

#include <fstream>
#include <regex>

#include "support/support.hpp"

namespace hb::test {
namespace {

namespace fs = std::filesystem;

// Keeps only the permission bits. A path stat cannot read gives 0 from the zero-initialised
// struct.
mode_t modeOf(const fs::path& p) {
  struct stat st {};
  stat(p.c_str(), &st);
  return st.st_mode & 0777;
}

void writeFile(const fs::path& p, const std::string& text) {
  std::ofstream f(p);
  f << text;
}

std::string readFile(const fs::path& p) {
  std::ifstream f(p);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

// resolveAppDataDir names the folder without creating it. makeOwnerOnlyDir then builds it and its
// nested parents as 0700 even under umask 0277, which would otherwise strip the owner's write bit.
TEST(DataFolder, NewFolderIsCreatedOwnerOnly) {
  TempDir config;
  auto dir = must(resolveAppDataDir(config.path().string()));
  EXPECT_EQ(dir, (config.path() / "Hourbeacon").string());
  EXPECT_FALSE(fs::exists(dir));
  auto old = umask(0277);  // a strict umask must not leave the folders unusable
  must(makeOwnerOnlyDir(dir + "/nested/deeper"));
  umask(old);
  EXPECT_EQ(modeOf(dir), 0700u);
  EXPECT_EQ(modeOf(dir + "/nested/deeper"), 0700u);
}

// Any group or other bit is cleared and the former mode is returned. A folder that has none of
// them, even 0500, is left as it is and returns no mode, and a plain file is an error.
TEST(DataFolder, AnExistingFolderOpenToOthersBecomesOwnerOnly) {
  struct Case {
    mode_t before;
    mode_t after;
    bool changed;
  } cases[] = {{0777, 0700, true}, {0755, 0700, true}, {0710, 0700, true},
               {0701, 0700, true}, {0700, 0700, false}, {0500, 0500, false}};
  for (const auto& c : cases) {
    TempDir config;
    fs::path dir = config.path() / "Hourbeacon";
    fs::create_directory(dir);
    chmod(dir.c_str(), c.before);
    auto former = must(restrictDataDirToOwner(dir.string()));
    EXPECT_EQ(modeOf(dir), c.after) << std::oct << c.before;
    EXPECT_EQ(former.has_value(), c.changed) << std::oct << c.before;
    if (former) {
      EXPECT_EQ(*former, unsigned(c.before));
    }
    chmod(dir.c_str(), 0700);
  }
  TempDir config;
  writeFile(config.path() / "plain", "not a folder");
  EXPECT_FALSE(restrictDataDirToOwner((config.path() / "plain").string()));
}

// Under umask 0 new files would be open to everyone, so 0600 on the database and its -wal and -shm
// files shows the app sets those modes itself.
TEST(DatabaseFiles, AreCreatedOwnerOnlyWhateverTheUmask) {
  TempDir dir;
  auto old = umask(0);
  auto app = NewApp(dir.file("tockly.sqlite"));
  umask(old);
  ASSERT_TRUE(app) << app.error().message;
  // the migrations' write made -wal and -shm; they stay while the connection is open
  for (const char* name : {"tockly.sqlite", "tockly.sqlite-wal", "tockly.sqlite-shm"}) {
    ASSERT_TRUE(fs::exists(dir.path() / name)) << name;
    EXPECT_EQ(modeOf(dir.path() / name), 0600u) << name;
  }
  (void)stateOf(**app).close();
}

// With no Hourbeacon folder present, the old TocklyTracker folder is moved to that name along with
// its nested backups, and the old name no longer exists.
TEST(DataFolder, FormerFolderIsMovedOnceWithItsContents) {
  TempDir config;
  fs::create_directories(config.path() / "TocklyTracker" / "backups");
  writeFile(config.path() / "TocklyTracker" / "tockly.sqlite", "db");
  writeFile(config.path() / "TocklyTracker" / "backups" / "auto-2025-01-01.sqlite", "b");
  auto dir = must(resolveAppDataDir(config.path().string()));
  EXPECT_FALSE(fs::exists(config.path() / "TocklyTracker"));
  EXPECT_EQ(readFile(fs::path(dir) / "tockly.sqlite"), "db");
  EXPECT_TRUE(fs::exists(fs::path(dir) / "backups" / "auto-2025-01-01.sqlite"));
}

// Any existing entry named Hourbeacon, even a plain file, blocks the move, and its path is still
// returned.
TEST(DataFolder, ExistingFolderWinsAndTheFormerIsLeftAlone) {
  TempDir config;
  fs::create_directories(config.path() / "TocklyTracker");
  writeFile(config.path() / "TocklyTracker" / "tockly.sqlite", "old");
  writeFile(config.path() / "Hourbeacon", "any kind of entry counts");
  auto dir = must(resolveAppDataDir(config.path().string()));
  EXPECT_EQ(dir, (config.path() / "Hourbeacon").string());
  EXPECT_EQ(readFile(config.path() / "TocklyTracker" / "tockly.sqlite"), "old");
}

// XDG_CONFIG_HOME wins when set; otherwise the folder is HOME/.config. The saved value is put back
// afterwards.
TEST(DataFolder, ConfigFolderFromTheEnvironment) {
  const char* saved = std::getenv("XDG_CONFIG_HOME");
  std::string keep = saved ? saved : "";
  setenv("XDG_CONFIG_HOME", "/tmp/some-config", 1);
  EXPECT_EQ(must(userConfigDir()), "/tmp/some-config");
  unsetenv("XDG_CONFIG_HOME");
  EXPECT_EQ(must(userConfigDir()), std::string(std::getenv("HOME")) + "/.config");
  if (saved) setenv("XDG_CONFIG_HOME", keep.c_str(), 1);
}

// Runs in a forked child, since SIGXFSZ at its default would end the process. After
// openDataFolderOrExit, a write over RLIMIT_FSIZE must fail with EFBIG. The child exits 0 on
// success, 2 on any other outcome and 3 if the limit cannot be set.
TEST(StartUp, AWritePastTheFileSizeLimitFailsInsteadOfEndingTheProcess) {
  TempDir dir;
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    std::signal(SIGXFSZ, SIG_DFL);  // as a shell starts the app
    Started started = openDataFolderOrExit(dir.path().string());
    rlimit lim{};
    ::getrlimit(RLIMIT_FSIZE, &lim);
    lim.rlim_cur = 4096;
    if (::setrlimit(RLIMIT_FSIZE, &lim) != 0) ::_exit(3);
    const int fd = ::open((dir.path() / "big").c_str(), O_WRONLY | O_CREAT, 0600);
    const std::string bytes(8192, 'x');
    (void)!::write(fd, bytes.data(), bytes.size());  // up to the limit
    // The first write stopped at the 4096-byte limit, so this one cannot add a byte. _exit skips
    // the test framework's exit handlers in the child.
    const ssize_t past = ::write(fd, bytes.data(), bytes.size());
    ::_exit(past < 0 && errno == EFBIG ? 0 : 2);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  // A child ended by a signal is not WIFEXITED, and the failure names the signal.
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

// The limit is exactly 5 MiB = 5242880 bytes. One byte less appends to the log. At or past the
// limit, the old log replaces .previous and a fresh log starts with the one new line.
TEST(LogFile, RotatesAtFiveMebibytes) {
  struct Case {
    uintmax_t size;
    bool rotated;
  } cases[] = {{5242879, false}, {5242880, true}, {6000000, true}};
  for (const auto& c : cases) {
    TempDir dir;
    fs::path log = dir.path() / "hourbeacon.log";
    writeFile(dir.path() / "hourbeacon.log.previous", "older");
    writeFile(log, "");
    fs::resize_file(log, c.size);
    auto sink = must(openLogFile(log.string()));
    auto logger = makeServiceLogger(sink);
    logger->info("Hourbeacon starting");
    logger->flush();
    if (c.rotated) {
      EXPECT_EQ(fs::file_size(dir.path() / "hourbeacon.log.previous"), c.size);
      EXPECT_LT(fs::file_size(log), 100u);
    } else {
      EXPECT_EQ(readFile(dir.path() / "hourbeacon.log.previous"), "older");
      EXPECT_GT(fs::file_size(log), c.size);
    }
  }
}

TEST(LogFile, NewLogIsOwnerOnlyAndLinesHaveTheUtcHeader) {
  TempDir dir;
  fs::path log = dir.path() / "hourbeacon.log";
  auto logger = makeServiceLogger(must(openLogFile(log.string())));
  logger->info("Hourbeacon starting");
  logger->info("{}", "second line");
  logger->flush();
  EXPECT_EQ(modeOf(log), 0600u);
  std::string text = readFile(log);
  // Each line starts "YYYY/MM/DD HH:MM:SS ", so offset 11 of the text holds the first line's hour,
  // which is compared below with the hour from gmtime.
  std::regex line(R"(\d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2} Hourbeacon starting\n)"
                  R"(\d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2} second line\n)");
  EXPECT_TRUE(std::regex_match(text, line)) << text;
  // The header's time is UTC, whatever TZ says.
  std::time_t now = std::time(nullptr);
  std::tm utc{};
  gmtime_r(&now, &utc);
  char hour[8];
  std::strftime(hour, sizeof hour, "%H:", &utc);
  EXPECT_EQ(text.substr(11, 3), hour) << text;
}

// A trailing newline is not doubled, and a missing one is added.
TEST_F(ServiceTest, ServiceLogLinesEndOnceAndCarryNoPrefix) {
  app->log("ends with a break\n");
  app->log("plain");
  EXPECT_EQ(logText->str(), "ends with a break\nplain\n");
}

}  // namespace
}  // namespace hb::test
