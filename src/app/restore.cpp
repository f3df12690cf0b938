// Restoring a snapshot copy: its preview and the replacement of all data under the timer lock.

#include "app/restore.hpp"

#include <fmt/format.h>
#include <sys/stat.h>

#include <filesystem>

#include "app/backups.hpp"
#include "app/replace_data.hpp"
#include "store/change_queries.hpp"
#include "store/project_queries.hpp"
#include "store/timer_queries.hpp"
#include "store/transfer_queries.hpp"
#include "core/quoting.hpp"

namespace hb {

namespace {

constexpr const char* kTimerExists = "Stop your timer before restoring a backup.";
constexpr const char* kUnsupported = "This backup uses an unsupported format.";
constexpr const char* kRateTooHigh = "This backup holds a rate above $100,000 per hour.";

std::unexpected<Error> unreadable(const std::string& cause) {
  return fail(ErrorKind::Invalid, "This backup cannot be read: " + cause);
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
  if (!version || (*version != 1 && *version != 2)) return fail(ErrorKind::Invalid, kUnsupported);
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

// A view read in place of a table can run for ever or give rows the file does not hold, and
// a trigger belongs to no copy of ours: the file is read only when every name is a plain table.
Status requirePlainTables(Session& s) {
  if (HB_TRY(store::countNonPlainTables(s)) > 0) return fail(ErrorKind::Invalid, kUnsupported);
  return {};
}

// Entries whose project is missing cannot be written back (each needs its project), and leaving
// them out would restore less than the file holds without a word.
Status refuseOrphanedEntries(Session& s) {
  const int64_t orphans = HB_TRY(store::countOrphanedEntries(s));
  if (orphans == 1)
    return fail(ErrorKind::Invalid, "This backup holds 1 time entry whose project is missing.");
  if (orphans > 1)
    return fail(
        ErrorKind::Invalid,
        fmt::format("This backup holds {} time entries whose project is missing.", orphans));
  return {};
}

// The same ceiling as every rate typed in: a larger one would overflow the totals of the lists.
Status requireRatesWithinLimit(const backupSnapshot& snap) {
  bool within = rateWithinLimit(snap.settings.globalRateCents);
  for (const auto& p : snap.projects) within = within && (!p.rateCents || rateWithinLimit(*p.rateCents));
  for (const auto& e : snap.entries) within = within && rateWithinLimit(e.rateCents);
  if (snap.activeTimer) within = within && rateWithinLimit(snap.activeTimer->rateCents);
  if (!within) return fail(ErrorKind::Invalid, kRateTooHigh);
  return {};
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

Result<backupSnapshot> readBackupSnapshot(const std::string& path,
                                          const SnapshotReadBound& bound) {
  HB_TRY(refuseEmptyFile(path));
  if (auto r = verifySQLiteFile(path, bound); !r) {
    if (r.error().is(ErrorKind::Cancelled)) return std::unexpected(r.error());
    return unreadable(r.error().message);
  }
  // Opened exactly as verification opens it: never created, never written, nothing beside it.
  auto opened = openSnapshotFile(path, bound);
  if (!opened) return unreadable(opened.error().message);
  std::unique_ptr<Database> file = std::move(*opened);
  Result<backupSnapshot> out = [&]() -> Result<backupSnapshot> {
    auto s = file->session(bound.interrupt());
    HB_TRY(requirePlainTables(*s));
    const int64_t version = HB_TRY(schemaVersion(*s));
    backupSnapshot snap;
    snap.settings = HB_TRY(store::readSettings(*s));
    snap.projects = HB_TRY(store::readAllProjects(*s));
    HB_TRY(refuseOrphanedEntries(*s));
    snap.entries = HB_TRY(readEntries(*s));
    HB_TRY(readTimer(*s, version, snap));
    HB_TRY(requireRatesWithinLimit(snap));
    return snap;
  }();
  (void)file->close();
  if (!out && bound.timedOut(out.error())) return unreadable(bound.timedOutMessage());
  return out;
}

Result<RestorePreview> App::PreviewBackupRestore(const std::string& backupId) {
  const auto path = HB_TRY(state_->backupPath(backupId));
  const auto snap = HB_TRY(readBackupSnapshot(path, state_->snapshotReadBound(state_->ctx_)));
  auto s = state_->conn();
  const int64_t timers = HB_TRY(store::countActiveTimers(*s));
  return RestorePreview{backupId, static_cast<int64_t>(snap.projects.size()),
                        static_cast<int64_t>(snap.entries.size()), snap.activeTimer.has_value(),
                        timers > 0};
}

Result<std::string> App::RestoreBackup(const std::string& backupId) {
  // The preview's checks in its order (identifier, snapshot, live timer), with its one reading
  // of the snapshot kept as the data to restore: verifying a large copy twice would double the
  // wait. The file is read before the timer lock is taken, so that a slow file keeps no timer
  // change waiting; from the timer test on, nothing can change the live timer.
  const auto path = HB_TRY(state_->backupPath(backupId));
  const auto snap = HB_TRY(readBackupSnapshot(path, state_->snapshotReadBound(state_->ctx_)));
  std::unique_lock lock(state_->timerMu_);
  const std::string safety = (std::filesystem::path(state_->backupDirectory()) /
                              backupFileName(BackupKind::BeforeRestore, state_->now()))
                                 .string();
  {
    // The connection is held from before the safety copy until the swap has committed: a
    // write that another call makes meanwhile waits and lands after the swap, where the
    // caller sees it, instead of slipping in after the copy's read and being deleted unseen.
    std::lock_guard writes(state_->backupWriteMu_);
    auto s = state_->conn();
    HB_TRY(requireNoTimer(*s, kTimerExists));
    if (auto r = state_->writeVerifiedSnapshotHeld(*s, safety); !r)
      return wrap("create safety backup before restore", r.error());
    auto addTimer = [&](Session& tx) -> Status {
      if (!snap.activeTimer) return {};
      HB_TRY(insertTimer(tx, snap));
      return store::recordTimerChange(tx, state_->now(), store::change::kRestored,
                                      store::change::kByRestore, std::nullopt);
    };
    HB_TRY(replaceAllData(*state_, *s, kTimerExists, snap.settings, snap.projects, snap.entries,
                          store::change::kByRestore, addTimer));
  }
  log(fmt::format("backup.restore done backup_id={} projects={} entries={} timer={}",
                  quoteForLog(backupId), snap.projects.size(), snap.entries.size(),
                  snap.activeTimer ? "true" : "false"));
  const auto window = state_->readTimerWindowNote("timer window sync");
  lock.unlock();
  state_->followTimerWindow(window);
  return fmt::format("Restored {} projects and {} entries.", snap.projects.size(),
                     snap.entries.size());
}

}  // namespace hb
