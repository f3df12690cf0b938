// Restoring a snapshot copy: its preview and the replacement of all data under the timer lock.

#include "app/restore.hpp"

#include <fmt/format.h>
#include <sys/stat.h>

#include <filesystem>

#include "app/backups.hpp"
#include "app/replace_data.hpp"

namespace hb {

namespace {

constexpr const char* kTimerExists = "Stop your timer before restoring a backup.";

std::unexpected<Error> unreadable(const std::string& cause) {
  return fail("This backup cannot be read: " + cause);
}

// SQLite reads a zero-length file as an empty database, which passes its integrity check;
// the file of a snapshot that was cut off is no backup at all.
Status refuseEmptyFile(const std::string& path) {
  struct stat st{};
  if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size == 0)
    return unreadable("the file is empty");
  return {};
}

Result<Instant> storedTime(const std::string& text) {
  auto t = parseRFC3339(text);
  if (!t) return fail("parsing time " + quote(text) + ": not an RFC 3339 time stamp");
  return *t;
}

Result<int64_t> schemaVersion(Session& s) {
  auto version = s.queryInt("SELECT COALESCE(MAX(version),0) FROM schema_migrations");
  if (!version || (*version != 1 && *version != 2))
    return fail("This backup uses an unsupported format.");
  return *version;
}

Status readSettings(Session& s, Settings& out) {
  auto st = s.query("SELECT currency,global_rate_cents FROM settings WHERE id=1");
  if (!st) return std::unexpected(st.error());
  auto row = st->step();
  if (!row) return std::unexpected(row.error());
  if (!*row) return fail("sql: no rows in result set");
  out = Settings{st->text(0), st->int64(1)};
  return {};
}

// Calls read for each row of the statement until the rows end or read fails.
template <typename Read>
Status eachRow(Stmt& st, Read read) {
  for (;;) {
    auto row = st.step();
    if (!row) return std::unexpected(row.error());
    if (!*row) return {};
    if (auto r = read(); !r) return r;
  }
}

Status readProjects(Session& s, std::vector<Project>& out) {
  auto st = s.query(
      "SELECT id,name,description,rate_cents,archived_at,created_at FROM projects"
      " ORDER BY name COLLATE NOCASE");
  if (!st) return std::unexpected(st.error());
  return eachRow(*st, [&]() -> Status {
    Project p;
    p.id = st->text(0);
    p.name = st->text(1);
    p.description = st->text(2);
    p.rateCents = st->optInt64(3);
    p.archived = !st->isNull(4);
    p.createdAt = st->text(5);
    out.push_back(std::move(p));
    return {};
  });
}

Status readEntries(Session& s, std::vector<Entry>& out) {
  auto st = s.query(
      "SELECT e.id,e.project_id,p.name,e.description,e.started_at,e.ended_at,e.rate_cents"
      " FROM entries e JOIN projects p ON p.id=e.project_id ORDER BY julianday(e.started_at)"
      // Equal starts keep their order of insertion, which the lists show them in.
      ",e.rowid");
  if (!st) return std::unexpected(st.error());
  return eachRow(*st, [&]() -> Status {
    Entry e;
    e.id = st->text(0);
    e.projectId = st->text(1);
    e.projectName = st->text(2);
    e.description = st->text(3);
    e.startedAt = st->text(4);
    e.endedAt = st->text(5);
    e.rateCents = st->int64(6);
    HB_TRY(storedTime(e.startedAt));
    HB_TRY(storedTime(e.endedAt));
    out.push_back(std::move(e));
    return {};
  });
}

Status readTimer(Session& s, int64_t version, backupSnapshot& out) {
  {
    auto st = s.query(
        "SELECT t.project_id,p.name,t.description,t.started_at,t.rate_cents FROM active_timer t"
        " JOIN projects p ON p.id=t.project_id WHERE t.singleton=1");
    if (!st) return std::unexpected(st.error());
    auto row = st->step();
    if (!row) return std::unexpected(row.error());
    if (!*row) return {};
    Timer t;
    t.projectId = st->text(0);
    t.projectName = st->text(1);
    t.description = st->text(2);
    t.startedAt = st->text(3);
    t.rateCents = st->int64(4);
    t.segmentStartedAt = t.startedAt;
    out.activeTimer = std::move(t);
  }
  if (version < 2) return {};
  {
    auto st = s.query(
        "SELECT COALESCE(paused_at,''),COALESCE(segment_started_at,started_at) FROM active_timer"
        " WHERE singleton=1");
    if (!st) return std::unexpected(st.error());
    auto row = st->step();
    if (!row) return std::unexpected(row.error());
    if (*row) {
      out.timerPausedAt = st->text(0);
      out.activeTimer->segmentStartedAt = st->text(1);
      out.activeTimer->paused = !out.timerPausedAt.empty();
    }
  }
  auto segments = readTimerSegments(s);
  if (!segments) return std::unexpected(segments.error());
  out.segments = std::move(*segments);
  return {};
}

Status insertTimer(Session& s, const backupSnapshot& snap) {
  const Timer& t = *snap.activeTimer;
  std::optional<std::string> pausedAt;
  if (!snap.timerPausedAt.empty()) pausedAt = snap.timerPausedAt;
  if (auto r = s.run(
          "INSERT INTO active_timer(singleton,project_id,description,started_at,rate_cents,"
          "paused_at,segment_started_at) VALUES(1,?,?,?,?,?,?)",
          t.projectId, t.description, t.startedAt, t.rateCents, pausedAt, t.segmentStartedAt);
      !r)
    return r;
  for (const auto& seg : snap.segments) {
    if (auto r = s.run(
            "INSERT INTO active_timer_segments(singleton,started_at,ended_at,duration_seconds)"
            " VALUES(1,?,?,?)",
            seg.StartedAt, seg.EndedAt, seg.DurationSeconds);
        !r)
      return r;
  }
  return {};
}

}  // namespace

Result<backupSnapshot> readBackupSnapshot(const std::string& path) {
  HB_TRY(refuseEmptyFile(path));
  if (auto r = verifySQLiteFile(path); !r) return unreadable(r.error().message);
  // Opened exactly as verification opens it: never created, never written.
  auto opened = Database::open(sqliteDSN(path) + "&mode=ro&_pragma=query_only(1)&_pragma=cache_size(16384)");
  if (!opened) return unreadable(opened.error().message);
  std::unique_ptr<Database> file = std::move(*opened);
  Result<backupSnapshot> out = [&]() -> Result<backupSnapshot> {
    auto s = file->session();
    auto version = schemaVersion(*s);
    if (!version) return std::unexpected(version.error());
    backupSnapshot snap;
    HB_TRY(readSettings(*s, snap.settings));
    HB_TRY(readProjects(*s, snap.projects));
    HB_TRY(readEntries(*s, snap.entries));
    HB_TRY(readTimer(*s, *version, snap));
    return snap;
  }();
  (void)file->close();
  return out;
}

Result<RestorePreview> Service::PreviewBackupRestore(const std::string& backupId) {
  auto path = backupPath(backupId);
  if (!path) return std::unexpected(path.error());
  auto snap = readBackupSnapshot(*path);
  if (!snap) return std::unexpected(snap.error());
  auto s = conn();
  auto timers = activeTimerCount(*s);
  if (!timers) return std::unexpected(timers.error());
  return RestorePreview{backupId, static_cast<int64_t>(snap->projects.size()),
                        static_cast<int64_t>(snap->entries.size()), snap->activeTimer.has_value(),
                        *timers > 0};
}

Result<std::string> Service::RestoreBackup(const std::string& backupId) {
  std::lock_guard lock(timerMu);
  // The preview's checks in its order (identifier, snapshot, live timer), with its one reading
  // of the snapshot kept as the data to restore: nothing can change the live timer meanwhile,
  // and verifying a large copy twice would double the wait.
  auto path = backupPath(backupId);
  if (!path) return std::unexpected(path.error());
  auto snap = readBackupSnapshot(*path);
  if (!snap) return std::unexpected(snap.error());
  {
    auto s = conn();
    HB_TRY(requireNoTimer(*s, kTimerExists));
  }

  const std::string safety =
      (std::filesystem::path(backupDirectory()) / backupFileName(BackupKind::BeforeRestore, clock()))
          .string();
  if (auto r = writeVerifiedSnapshot(safety); !r)
    return wrap("create safety backup before restore", r.error());
  auto addTimer = [&](Session& s) -> Status {
    return snap->activeTimer ? insertTimer(s, *snap) : Status{};
  };
  if (auto r = replaceAllData(*this, kTimerExists, snap->settings, snap->projects, snap->entries,
                              addTimer);
      !r)
    return std::unexpected(r.error());
  log(fmt::format("backup.restore done backup_id={} projects={} entries={} timer={}",
                  quoteForLog(backupId), snap->projects.size(), snap->entries.size(),
                  snap->activeTimer ? "true" : "false"));
  syncTimerWindow();
  return fmt::format("Restored {} projects and {} entries.", snap->projects.size(),
                     snap->entries.size());
}

}  // namespace hb
