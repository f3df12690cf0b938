// Opening the database, the connection string and the schema migrations; the service's life.

#include <fcntl.h>
#include <fmt/format.h>
#include <spdlog/spdlog.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <filesystem>

#include "app/backups.hpp"
#include "app/file_beside.hpp"
#include "app/state.hpp"
#include "core/quoting.hpp"
#include "core/utf8.hpp"
#include "core/ids.hpp"
#include "store/away_queries.hpp"
#include "store/change_queries.hpp"
#include "store/sync_journal_queries.hpp"
#include "store/sync_queries.hpp"
#include "store/sync_timer_queries.hpp"
#include "store/week_queries.hpp"
#include "store/rounding_queries.hpp"
#include "store/database.hpp"
#include "store/reminder_queries.hpp"
#include "store/storage_speed.hpp"

namespace hb {

namespace {

constexpr const char* kVersion1 = R"sql(
CREATE TABLE IF NOT EXISTS schema_migrations (
  version INTEGER PRIMARY KEY,
  applied_at TEXT NOT NULL
);
INSERT OR IGNORE INTO schema_migrations(version, applied_at)
  VALUES(1, strftime('%Y-%m-%dT%H:%M:%fZ','now'));
CREATE TABLE IF NOT EXISTS settings (
  id INTEGER PRIMARY KEY CHECK(id=1),
  currency TEXT NOT NULL DEFAULT 'USD',
  global_rate_cents INTEGER NOT NULL DEFAULT 7500 CHECK(global_rate_cents>=0)
);
INSERT OR IGNORE INTO settings(id) VALUES(1);
CREATE TABLE IF NOT EXISTS projects (
  id TEXT PRIMARY KEY,
  name TEXT NOT NULL COLLATE NOCASE UNIQUE,
  description TEXT NOT NULL DEFAULT '',
  rate_cents INTEGER CHECK(rate_cents IS NULL OR rate_cents>=0),
  archived_at TEXT,
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS entries (
  id TEXT PRIMARY KEY,
  project_id TEXT NOT NULL REFERENCES projects(id) ON DELETE CASCADE,
  description TEXT NOT NULL DEFAULT '',
  started_at TEXT NOT NULL,
  ended_at TEXT NOT NULL,
  rate_cents INTEGER NOT NULL CHECK(rate_cents>=0),
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL,
  CHECK(ended_at>started_at)
);
CREATE INDEX IF NOT EXISTS entries_project_started ON entries(project_id, started_at DESC);
CREATE TABLE IF NOT EXISTS active_timer (
  singleton INTEGER PRIMARY KEY CHECK(singleton=1),
  project_id TEXT NOT NULL REFERENCES projects(id),
  description TEXT NOT NULL DEFAULT '',
  started_at TEXT NOT NULL,
  rate_cents INTEGER NOT NULL CHECK(rate_cents>=0)
);
)sql";

constexpr const char* kVersion2 = R"sql(
ALTER TABLE active_timer ADD COLUMN paused_at TEXT;
ALTER TABLE active_timer ADD COLUMN segment_started_at TEXT;
CREATE TABLE active_timer_segments (
  singleton INTEGER NOT NULL REFERENCES active_timer(singleton) ON DELETE CASCADE,
  started_at TEXT NOT NULL,
  ended_at TEXT NOT NULL,
  duration_seconds INTEGER NOT NULL CHECK(duration_seconds>=0),
  CHECK(ended_at>started_at)
);
INSERT INTO schema_migrations(version, applied_at)
  VALUES(2, strftime('%Y-%m-%dT%H:%M:%fZ','now'));
)sql";

bool isUnreserved(unsigned char c) {
  return std::isalnum(c) || std::string_view("-_.~$&+,/:;=@").find(static_cast<char>(c)) !=
                                std::string_view::npos;
}

}  // namespace

Instant systemNow() {
  return std::chrono::time_point_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now());
}

std::string sqliteDSN(const std::string& path) {
  // A relative path would read as the URI's authority: anchor it at the working folder.
  std::string p = path;
  if (!p.empty() && p[0] != '/' && p[0] != '\\' && !(p.size() >= 2 && p[1] == ':')) {
    std::error_code ec;
    auto absolute = std::filesystem::absolute(p, ec);
    if (!ec) p = absolute.string();
  }
  for (char& c : p)
    if (c == '\\') c = '/';
  if (p.size() >= 2 && p[1] == ':') p = "/" + p;
  std::string out = "file://";
  for (unsigned char c : p) {
    if (isUnreserved(c) && c < 0x80) {
      out += static_cast<char>(c);
    } else {
      out += fmt::format("%{:02X}", c);
    }
  }
  out += "?_pragma=foreign_keys(1)&_pragma=busy_timeout(5000)";
  return out;
}

Result<std::unique_ptr<App>> NewApp(const std::string& databasePath,
                                    std::shared_ptr<spdlog::logger> logger) {
  AppOptions options;
  options.logger = std::move(logger);
  return NewApp(databasePath, std::move(options));
}

Result<std::unique_ptr<App>> NewApp(const std::string& databasePath, AppOptions options) {
  const std::string q = quote(databasePath);
  // Opening connects at once, where a lazy handle would first touch the file with the busy
  // timeout: a file that cannot be opened is reported as that step, naming the path.
  // A new database is created owner-only whatever the umask; SQLite gives its -wal and -shm
  // files the permission bits of the database file.
  if (int fd = ::open(databasePath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                      0600);
      fd >= 0) {
    (void)::fchmod(fd, 0600);
    ::close(fd);
  }
  auto opened = Database::open(sqliteDSN(databasePath));
  if (!opened)
    return fail(ErrorKind::Internal,
                fmt::format("configure SQLite busy timeout at {}: {}", q, opened.error().message));
  std::unique_ptr<Database> db = std::move(*opened);
  {
    auto s = db->session();
    if (auto r = s->exec("PRAGMA busy_timeout=5000"); !r) {
      s.reset();
      (void)db->close();
      return fail(ErrorKind::Internal,
                  fmt::format("configure SQLite busy timeout at {}: {}", q, r.error().message));
    }
    auto readMode = [&]() -> Result<std::string> {
      auto st = HB_TRY(s->prepare("PRAGMA journal_mode=WAL"));
      return HB_TRY(st.step()) ? st.text(0) : std::string();
    }();
    if (!readMode) {
      s.reset();
      (void)db->close();
      return fail(ErrorKind::Internal,
                  fmt::format("enable SQLite WAL at {}: {}", q, readMode.error().message));
    }
    if (asciiUpper(*readMode) != "WAL") {
      s.reset();
      (void)db->close();
      return fail(ErrorKind::Internal,
                  fmt::format("SQLite refused WAL mode at {} (mode {})", q, quote(*readMode)));
    }
    if (auto r = s->exec("PRAGMA foreign_keys=ON"); !r) {
      s.reset();
      (void)db->close();
      return fail(ErrorKind::Internal,
                  fmt::format("enable SQLite foreign keys at {}: {}", q, r.error().message));
    }
  }
  auto state = std::make_unique<App::State>(
      std::move(db), databasePath,
      options.logger ? std::move(options.logger) : spdlog::default_logger(),
      options.clock ? std::move(options.clock) : Clock(systemNow), options.desktop);
  if (auto r = state->migrate(); !r) {
    (void)state->close();
    return std::unexpected(r.error());
  }
  // A snapshot cut short (the process killed mid-copy) leaves its temporary behind, under a
  // name no later copy reuses; nothing else writes there while this process holds the file.
  if (auto removed = removeStaleBackupTemporaries(state->backupDirectory()); !removed)
    state->log("backup.cleanup failed: " + removed.error().message);
  else
    for (const auto& name : *removed) state->log("backup.cleanup removed " + name);
  // Likewise an export or a saved report cut short leaves its temporary beside the target.
  if (auto removed = removeUnfinishedFiles(unfinishedFilesDirectory(state->path())); !removed)
    state->log("export.cleanup failed: " + removed.error().message);
  else
    for (const auto& name : *removed) state->log("export.cleanup removed " + quote(name));
  {
    // Speed only: the service gives the same results without the indexes and the tuning,
    // so a failure here is logged and opening goes on.
    const bool speedups = storageSpeedups();
    state->fastStorage_ = speedups;
    auto s = state->db_->session();
    if (auto r = applySpeedIndexes(*s, speedups); !r)
      state->log("storage.indexes failed: " + r.error().message);
    if (speedups) {
      if (auto r = tuneConnection(*s); !r)
        state->log("storage.tuning failed: " + r.error().message);
    }
  }
  return std::unique_ptr<App>(new App(std::move(state)));
}

Status App::State::migrate() {
  auto s = db_->session();  // a background context: never cancelled
  auto tx = s->begin();
  if (!tx)
    return fail(ErrorKind::Internal,
                fmt::format("begin database migration at {}: {}", quote(path_), tx.error().message));
  if (auto r = s->exec(kVersion1); !r) return wrap("initialize database", r.error());
  int64_t version = 0;
  {
    auto st = HB_TRY(s->prepare("SELECT MAX(version) FROM schema_migrations"));
    if (HB_TRY(st.step())) version = st.int64(0);
  }
  if (version < 2) {
    HB_TRY(s->exec(kVersion2));
  }
  // Added tables that leave the version alone, so snapshots stay restorable by any version.
  if (auto r = ensureAwayTables(*s); !r) return wrap("initialize away tables", r.error());
  if (auto r = ensureReminderTable(*s); !r) return wrap("initialize reminder table", r.error());
  if (auto r = store::ensureActivityTable(*s); !r)
    return wrap("initialize activity table", r.error());
  if (auto r = store::ensureRoundingTable(*s); !r)
    return wrap("initialize rounding rules", r.error());
  {
    // The id this computer's changes carry, made the first time only.
    auto computerId = newID();
    if (!computerId) return wrap("initialize record of changes", computerId.error());
    if (auto r = store::ensureChangeTables(*s, *computerId); !r)
      return wrap("initialize record of changes", r.error());
  }
  if (auto r = store::ensureSyncTables(*s); !r) return wrap("initialize sync tables", r.error());
  if (auto r = store::ensureSyncJournalTable(*s); !r)
    return wrap("initialize sync tables", r.error());
  if (auto r = store::ensureSyncTimerTables(*s); !r)
    return wrap("initialize sync timer tables", r.error());
  if (auto r = tx->commit(); !r) return wrap("commit database migration", r.error());
  return {};
}

std::unique_ptr<Session> App::State::conn() {
  return db_->session(ctx_);
}

void App::State::log(const std::string& message) {
  std::string_view m = message;
  if (m.ends_with('\n')) m.remove_suffix(1);  // the sink ends every line itself
  logger_->info("{}", m);
  logger_->flush();
}

// ---- Life

App::State::State(std::unique_ptr<Database> db, std::string path,
                  std::shared_ptr<spdlog::logger> logger, Clock clock, Desktop* desktop)
    : desktop_(desktop),
      db_(std::move(db)),
      path_(std::move(path)),
      clock_(std::move(clock)),
      logger_(std::move(logger)) {}

App::App(std::unique_ptr<State> state) : state_(std::move(state)) {}

App::~App() = default;

Status App::ServiceStartup(std::stop_token token) {
  state_->startup(token);
  state_->startSyncTask(std::move(token), [this] { checkSync(); });
  return {};
}

Status App::ServiceShutdown() {
  return state_->close();
}

void App::attachDesktop(Desktop* desktop) {
  state_->desktop_ = desktop;
}

void App::delayFirstBackup(std::chrono::nanoseconds delay) {
  state_->firstBackupDelay_ = delay;
}

void App::log(const std::string& message) {
  state_->log(message);
}

void App::State::startup(std::stop_token token) {
  ctx_ = token;
  backupTask_ = std::jthread([this](std::stop_token own) { runBackupSchedule(own); });
  backupFollow_.emplace(token, [this] { backupTask_.request_stop(); });
  startAwayTask(std::move(token));
}

Status App::State::close() {
  // The backup is told to stop first: a snapshot in progress holds the connection, which the
  // away guard's task may be waiting for, so joining that task first could wait for ever.
  backupTask_.request_stop();
  stopSyncTask();
  stopAwayTask();
  backupFollow_.reset();
  if (backupTask_.joinable()) backupTask_.join();
  if (!db_) return {};
  return db_->close();
}

App::State::~State() {
  backupTask_.request_stop();
  stopSyncTask();
  stopAwayTask();
  backupFollow_.reset();
  if (backupTask_.joinable()) backupTask_.join();
}

}  // namespace hb
