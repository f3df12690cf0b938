// Restoring a snapshot copy: its preview and the replacement of all data under the timer lock.

#include "app/restore.hpp"

#include <fmt/format.h>
#include <sys/stat.h>

#include <filesystem>

#include "app/backups.hpp"
#include "app/replace_data.hpp"
#include "store/project_queries.hpp"
#include "store/timer_queries.hpp"
#include "store/transfer_queries.hpp"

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

Result<int64_t> schemaVersion(Session& s) {
  auto version = store::readSchemaVersion(s);
  if (!version || (*version != 1 && *version != 2))
    return fail("This backup uses an unsupported format.");
  return *version;
}

// Entries whose stored times do not parse are no restorable data.
Result<std::vector<Entry>> readEntries(Session& s) {
  auto entries = HB_TRY(store::readAllEntries(s));
  for (const auto& e : entries) {
    HB_TRY(parseStoredTime(e.startedAt));
    HB_TRY(parseStoredTime(e.endedAt));
  }
  return entries;
}

Status readTimer(Session& s, int64_t version, backupSnapshot& out) {
  out.activeTimer = HB_TRY(store::readStoredTimer(s));
  if (!out.activeTimer || version < 2) return {};
  if (auto pause = HB_TRY(store::readStoredTimerPause(s))) {
    out.timerPausedAt = pause->pausedAt;
    out.activeTimer->segmentStartedAt = pause->segmentStartedAt;
    out.activeTimer->paused = !out.timerPausedAt.empty();
  }
  out.segments = HB_TRY(store::readTimerSegments(s));
  return {};
}

Status insertTimer(Session& s, const backupSnapshot& snap) {
  std::optional<std::string> pausedAt;
  if (!snap.timerPausedAt.empty()) pausedAt = snap.timerPausedAt;
  HB_TRY(store::insertRestoredTimer(s, *snap.activeTimer, pausedAt));
  for (const auto& seg : snap.segments)
    HB_TRY(store::insertTimerSegment(s, seg.StartedAt, seg.EndedAt, seg.DurationSeconds));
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
    const int64_t version = HB_TRY(schemaVersion(*s));
    backupSnapshot snap;
    snap.settings = HB_TRY(store::readSettings(*s));
    snap.projects = HB_TRY(store::readAllProjects(*s));
    snap.entries = HB_TRY(readEntries(*s));
    HB_TRY(readTimer(*s, version, snap));
    return snap;
  }();
  (void)file->close();
  return out;
}

Result<RestorePreview> Service::PreviewBackupRestore(const std::string& backupId) {
  const auto path = HB_TRY(backupPath(backupId));
  const auto snap = HB_TRY(readBackupSnapshot(path));
  auto s = conn();
  const int64_t timers = HB_TRY(store::countActiveTimers(*s));
  return RestorePreview{backupId, static_cast<int64_t>(snap.projects.size()),
                        static_cast<int64_t>(snap.entries.size()), snap.activeTimer.has_value(),
                        timers > 0};
}

Result<std::string> Service::RestoreBackup(const std::string& backupId) {
  std::lock_guard lock(timerMu);
  // The preview's checks in its order (identifier, snapshot, live timer), with its one reading
  // of the snapshot kept as the data to restore: nothing can change the live timer meanwhile,
  // and verifying a large copy twice would double the wait.
  const auto path = HB_TRY(backupPath(backupId));
  const auto snap = HB_TRY(readBackupSnapshot(path));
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
    return snap.activeTimer ? insertTimer(s, snap) : Status{};
  };
  HB_TRY(replaceAllData(*this, kTimerExists, snap.settings, snap.projects, snap.entries, addTimer));
  log(fmt::format("backup.restore done backup_id={} projects={} entries={} timer={}",
                  quoteForLog(backupId), snap.projects.size(), snap.entries.size(),
                  snap.activeTimer ? "true" : "false"));
  syncTimerWindow();
  return fmt::format("Restored {} projects and {} entries.", snap.projects.size(),
                     snap.entries.size());
}

}  // namespace hb
