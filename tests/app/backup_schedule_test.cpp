// The automatic backup task: its first run, its ticks, its failures and its end at shutdown.
// Waiting for the task is a bounded wait on a condition; time itself comes from the clock.

#include <spdlog/logger.h>
#include <spdlog/sinks/base_sink.h>
#include <sqlite3.h>

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <set>
#include <thread>

#include "support/support.hpp"

namespace hb::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr auto kPatience = 60s;  // a bound for waiting on the task, never a measured time

// Collects the service's log lines for threads other than the writer to wait on.
class LineSink : public spdlog::sinks::base_sink<std::mutex> {
 public:
  // Runs on the logging thread for every line before it is stored.
  std::function<void(const std::string&)> onLine;

  std::vector<std::string> lines() {
    std::lock_guard lock(mu_);
    return lines_;
  }
  bool waitFor(const std::function<bool(const std::vector<std::string>&)>& done) {
    std::unique_lock lock(mu_);
    return cv_.wait_for(lock, kPatience, [&] { return done(lines_); });
  }

 protected:
  void sink_it_(const spdlog::details::log_msg& msg) override {
    std::string line(msg.payload.data(), msg.payload.size());
    if (onLine) onLine(line);
    {
      std::lock_guard lock(mu_);
      lines_.push_back(std::move(line));
    }
    cv_.notify_all();
  }
  void flush_() override {}

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  std::vector<std::string> lines_;
};

// Holds the snapshot's copy of the entries at its start until the test lets it go on.
struct HoldSnapshot {
  std::mutex mu;
  std::condition_variable cv;
  bool started = false;
  bool released = false;

  static int onTrace(unsigned, void* self, void*, void* sql) {
    if (!sql || !std::string_view(static_cast<const char*>(sql)).starts_with("INSERT INTO snapshot_copy.\"entries\"")) return 0;
    auto* h = static_cast<HoldSnapshot*>(self);
    std::unique_lock lock(h->mu);
    h->started = true;
    h->cv.notify_all();
    h->cv.wait(lock, [h] { return h->released; });
    return 0;
  }
  bool waitStarted() {
    std::unique_lock lock(mu);
    return cv.wait_for(lock, kPatience, [this] { return started; });
  }
  void release() {
    {
      std::lock_guard lock(mu);
      released = true;
    }
    cv.notify_all();
  }
};

std::string integrityOf(const fs::path& path) {
  sqlite3* db = nullptr;
  std::string out = "<no row>";
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &st, nullptr) == SQLITE_OK &&
        sqlite3_step(st) == SQLITE_ROW)
      out = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
    sqlite3_finalize(st);
  }
  sqlite3_close(db);
  return out;
}

class BackupSchedule : public ServiceTest {
 protected:
  void SetUp() override {
    ServiceTest::SetUp();
    sink = std::make_shared<LineSink>();
    StateDoor::logger(*app) = std::make_shared<spdlog::logger>("schedule", sink);
    StateDoor::clock(*app) = [this] {
      std::lock_guard lock(clockMu);
      return now;
    };
  }

  fs::path backups() const { return stateOf(*app).backupDirectory(); }

  void advanceClock(std::chrono::nanoseconds d) {
    std::lock_guard lock(clockMu);
    now += d;
  }

  // Polls a condition on the task's files until it holds or the bound runs out.
  static bool eventually(const std::function<bool()>& done) {
    auto until = std::chrono::steady_clock::now() + kPatience;
    while (!done()) {
      if (std::chrono::steady_clock::now() > until) return false;
      std::this_thread::sleep_for(2ms);
    }
    return true;
  }

  // Shuts the service down; a shutdown that never returns ends the test run with a message.
  Status shutDown() {
    std::mutex mu;
    std::condition_variable cv;
    bool done = false;
    Status result;
    std::thread closer([&] {
      Status r = stateOf(*app).close();
      std::lock_guard lock(mu);
      result = r;
      done = true;
      cv.notify_all();
    });
    {
      std::unique_lock lock(mu);
      if (!cv.wait_for(lock, kPatience, [&] { return done; })) {
        std::fprintf(stderr, "the shutdown did not return: the backup task never ended\n");
        std::abort();
      }
    }
    closer.join();
    return result;
  }

  std::shared_ptr<LineSink> sink;
  std::mutex clockMu;
  Instant now = *parseRFC3339("2025-01-31T14:05:09Z");  // 15:05:09 in Berlin
};

TEST_F(BackupSchedule, RunsAtOnceThenWaitsUntilTheShutdown) {
  fs::create_directories(backups());
  std::ofstream(backups() / "auto-2024-01-01.sqlite").flush();
  std::ofstream(backups() / "auto-2024-01-02.sqlite").flush();  // same ISO week: one goes

  std::stop_source shell;
  stateOf(*app).startup(shell.get_token());
  ASSERT_TRUE(eventually([&] {
    return fs::exists(backups() / "auto-2025-01-31.sqlite") &&
           !fs::exists(backups() / "auto-2024-01-01.sqlite");
  }));
  // The next tick is six hours away: the shutdown's cancel ends the wait.
  must(shutDown());
  EXPECT_FALSE(StateDoor::db(*app).isOpen());
  EXPECT_FALSE(shell.stop_requested());
  EXPECT_EQ(namesIn(backups()),
            (std::set<std::string>{"auto-2024-01-02.sqlite", "auto-2025-01-31.sqlite"}));
  EXPECT_EQ(integrityOf(backups() / "auto-2025-01-31.sqlite"), "ok");
  EXPECT_TRUE(sink->lines().empty());
}

TEST_F(BackupSchedule, EveryTickMakesTheCopyOfTheClocksDay) {
  StateDoor::backupInterval(*app) = 1ms;
  std::stop_source shell;
  stateOf(*app).startup(shell.get_token());
  ASSERT_TRUE(eventually([&] { return fs::exists(backups() / "auto-2025-01-31.sqlite"); }));
  for (const char* next : {"auto-2025-02-01.sqlite", "auto-2025-02-02.sqlite"}) {
    advanceClock(24h);
    ASSERT_TRUE(eventually([&] { return fs::exists(backups() / next); })) << next;
  }
  // The day stays: the runs that follow only verify and prune, so the shutdown interrupts no
  // snapshot.
  must(shutDown());
  EXPECT_EQ(namesIn(backups()),
            (std::set<std::string>{"auto-2025-01-31.sqlite", "auto-2025-02-01.sqlite",
                                   "auto-2025-02-02.sqlite"}));
  for (const auto& name : namesIn(backups())) EXPECT_EQ(integrityOf(backups() / name), "ok");
  EXPECT_EQ(sink->lines(), std::vector<std::string>{});
}

TEST_F(BackupSchedule, FailuresAreOnlyLoggedAndTheNextTickTriesAgain) {
  std::ofstream(backups()) << "a file where the folder belongs";
  StateDoor::backupInterval(*app) = 1ms;
  std::stop_source shell;
  stateOf(*app).startup(shell.get_token());
  ASSERT_TRUE(sink->waitFor([](const auto& lines) { return lines.size() >= 3; }));
  fs::remove(backups());
  ASSERT_TRUE(eventually([&] { return fs::exists(backups() / "auto-2025-01-31.sqlite"); }));
  must(shutDown());

  auto lines = sink->lines();
  ASSERT_GE(lines.size(), 3u);
  const std::string failure =
      "Automatic backup failed: mkdir " + backups().string() + ": Not a directory";
  for (size_t i = 0; i < 3; ++i) EXPECT_EQ(lines[i], failure);
  // A run may have met the folder as it was being removed; every line is still a failure line.
  for (const auto& line : lines) EXPECT_TRUE(line.starts_with("Automatic backup failed: ")) << line;
  EXPECT_EQ(integrityOf(backups() / "auto-2025-01-31.sqlite"), "ok");
}

// A desktop that keeps the failures the schedule tells it of.
class FailureDesktop : public RecordingDesktop {
 public:
  void automaticBackupFailed(const std::string& message) override {
    std::lock_guard lock(mu_);
    told_.push_back(message);
  }
  std::vector<std::string> told() {
    std::lock_guard lock(mu_);
    return told_;
  }

 private:
  std::mutex mu_;
  std::vector<std::string> told_;
};

TEST_F(BackupSchedule, EachFailedRunIsToldToTheDesktopOnceWithItsMessage) {
  FailureDesktop desk;
  StateDoor::desktop(*app) = &desk;
  std::ofstream(backups()) << "a file where the folder belongs";
  StateDoor::backupInterval(*app) = 1ms;
  std::stop_source shell;
  stateOf(*app).startup(shell.get_token());
  ASSERT_TRUE(sink->waitFor([](const auto& lines) { return lines.size() >= 2; }));
  fs::remove(backups());
  ASSERT_TRUE(eventually([&] { return fs::exists(backups() / "auto-2025-01-31.sqlite"); }));
  must(shutDown());
  StateDoor::desktop(*app) = nullptr;

  // One report per logged failure, with the failure's own text; the good runs tell nothing.
  auto lines = sink->lines();
  auto told = desk.told();
  ASSERT_GE(told.size(), 2u);
  ASSERT_EQ(told.size(), lines.size());
  for (size_t i = 0; i < told.size(); ++i) EXPECT_EQ("Automatic backup failed: " + told[i], lines[i]);
  EXPECT_EQ(told[0], "mkdir " + backups().string() + ": Not a directory");
}

TEST_F(BackupSchedule, TheFirstRunWaitsForItsDelayAndAStopDuringItMakesNoCopy) {
  StateDoor::firstBackupDelay(*app) = 1h;
  std::stop_source shell;
  stateOf(*app).startup(shell.get_token());
  // The window's calls have the connection while the first run waits.
  must(app->ListProjects(true));
  must(app->GetActiveTimer());
  EXPECT_FALSE(fs::exists(backups()));
  // The wait ends with the shutdown: no copy, no failure.
  must(shutDown());
  EXPECT_FALSE(fs::exists(backups()));
  EXPECT_TRUE(sink->lines().empty());
}

TEST_F(BackupSchedule, AfterItsDelayTheFirstRunMakesTheDaysCopy) {
  StateDoor::firstBackupDelay(*app) = 1ms;
  std::stop_source shell;
  stateOf(*app).startup(shell.get_token());
  ASSERT_TRUE(eventually([&] { return fs::exists(backups() / "auto-2025-01-31.sqlite"); }));
  must(shutDown());
  EXPECT_EQ(namesIn(backups()), std::set<std::string>{"auto-2025-01-31.sqlite"});
  EXPECT_EQ(integrityOf(backups() / "auto-2025-01-31.sqlite"), "ok");
  EXPECT_TRUE(sink->lines().empty());
}

TEST_F(BackupSchedule, AShutdownWithoutStartClosesAtOnce) {
  must(stateOf(*app).close());
  EXPECT_FALSE(StateDoor::db(*app).isOpen());
  EXPECT_FALSE(fs::exists(backups()));
  EXPECT_TRUE(sink->lines().empty());
}

class BackupScheduleQuit : public BackupSchedule {
 protected:
  // A database of several megabytes, so that its snapshot is real work.
  void fillDatabase() {
    auto project = makeProject("Alpha");
    auto s = StateDoor::db(*app).session();
    must(s->run(R"sql(
      WITH RECURSIVE n(k) AS (SELECT 1 UNION ALL SELECT k+1 FROM n WHERE k<40000)
      INSERT INTO entries(id, project_id, description, started_at, ended_at, rate_cents,
                          created_at, updated_at)
      SELECT printf('entry-%08d', k), ?, hex(randomblob(100)),
             strftime('%Y-%m-%dT%H:%M:%SZ', 1700000000 + k*3600, 'unixepoch'),
             strftime('%Y-%m-%dT%H:%M:%SZ', 1700000000 + k*3600 + 1800, 'unixepoch'),
             7500, '2025-01-31T14:05:09Z', '2025-01-31T14:05:09Z'
      FROM n)sql",
                project.id));
    auto st = must(s->query("SELECT page_count * page_size FROM pragma_page_count, pragma_page_size"));
    ASSERT_TRUE(must(st.step()));
    ASSERT_GT(st.int64(0), 8 << 20);
  }

  // The application quits while the first run's snapshot statement is running: the shell
  // stops its context (or not), then the shutdown runs.
  void quitDuringSnapshot(bool shellStopsFirst) {
    fillDatabase();
    sqlite3* live = StateDoor::db(*app).session()->handle();
    sqlite3_trace_v2(live, SQLITE_TRACE_STMT, HoldSnapshot::onTrace, &hold);
    bool openWhenLogged = false;
    sink->onLine = [&](const std::string&) { openWhenLogged = StateDoor::db(*app).isOpen(); };
    FailureDesktop desk;
    StateDoor::desktop(*app) = &desk;

    std::stop_source shell;
    stateOf(*app).startup(shell.get_token());
    ASSERT_TRUE(hold.waitStarted());
    ASSERT_EQ(namesIn(backups()), std::set<std::string>{"auto-2025-01-31.sqlite.tmp"});

    // The held snapshot goes on only once the task is stopped (by the shell or the shutdown); it still
    // holds the connection then, so the shutdown must wait for it.
    std::stop_callback releaseOnStop(stateOf(*app).backupStopToken(), [this] { hold.release(); });
    if (shellStopsFirst) shell.request_stop();
    must(shutDown());

    EXPECT_EQ(sink->lines(),
              std::vector<std::string>{"Automatic backup failed: create backup: interrupted"});
    EXPECT_TRUE(openWhenLogged) << "the database was closed before the task had ended";
    // A run cut short by quitting is no failure to tell the user about.
    EXPECT_EQ(desk.told(), std::vector<std::string>{});
    StateDoor::desktop(*app) = nullptr;
    EXPECT_FALSE(StateDoor::db(*app).isOpen());
    // The interrupted copy is gone and no name of a backup was given.
    EXPECT_EQ(namesIn(backups()), std::set<std::string>{});
  }

  // A test that stopped early must not leave the task held inside its snapshot.
  void TearDown() override {
    hold.release();
    BackupSchedule::TearDown();
  }

  HoldSnapshot hold;
};

TEST_F(BackupScheduleQuit, TheShellsStopInterruptsARunningSnapshot) { quitDuringSnapshot(true); }

TEST_F(BackupScheduleQuit, TheShutdownAloneInterruptsARunningSnapshot) {
  quitDuringSnapshot(false);
}

}  // namespace
}  // namespace hb::test
