#pragma once
// Snapshot backups: the copies' file names, their verification, the automatic copies' pruning
// and the schedule's tick arithmetic. The App methods that write and list copies are in
// app.hpp.

#include <chrono>
#include <ctime>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.hpp"
#include "core/time.hpp"
#include "store/database.hpp"

namespace hb {

// The four kinds of snapshot copy, each with its own file name.
enum class BackupKind { Manual, Automatic, BeforeRestore, BeforeImport };

// The name of a copy of that kind made at t, in the local time zone:
//   Manual         manual-YYYYMMDD-HHMMSS.sqlite
//   Automatic      auto-YYYY-MM-DD.sqlite
//   BeforeRestore  before-restore-YYYYMMDD-HHMMSS.NNNNNNNNN.sqlite (all nine fraction digits)
//   BeforeImport   before-import-YYYYMMDD-HHMMSS.NNNNNNNNN.sqlite
std::string backupFileName(BackupKind kind, Instant t);

// The kind shown for a listed file name, taken from its beginning: "Automatic",
// "Before restore", "Before import", otherwise "Manual".
std::string backupKindLabel(std::string_view fileName);

// RFC 3339 with whole seconds and the numeric offset of the broken-down local time
// (tm_gmtoff), "Z" when the offset is zero: 2025-01-31T15:05:09+01:00.
std::string localRFC3339(const std::tm& local);
std::string localRFC3339(Instant t);

// An automatic copy considered by pruning.
struct datedBackup {
  std::string path;
  std::chrono::year_month_day date;
};

// The date of a well-formed automatic copy's name, "auto-YYYY-MM-DD.sqlite" with a real
// calendar date; nothing for every other name.
std::optional<std::chrono::year_month_day> automaticBackupDate(std::string_view fileName);

// Creates the folder and any missing parents with permission bits exactly 0700.
Status makeBackupFolder(const std::string& dir);

// What bounds a read of a snapshot file: a stop requested on the token, or the clock reaching
// the deadline (no time limit when the clock is empty), interrupts the statement running.
struct SnapshotReadBound {
  std::stop_token token;
  std::function<Instant()> clock;
  Instant deadline{};
  std::chrono::seconds limit{};  // the time allowed, for the message
  bool expired() const { return clock && clock() >= deadline; }
  // Whether a failed read was interrupted by the time limit (and not by a stop).
  bool timedOut(const Error& err) const {
    return err.is(ErrorKind::Cancelled) && !token.stop_requested() && expired();
  }
  // The failure of a read that the time limit interrupted.
  std::string timedOutMessage() const;
  // The same bound for a session of the snapshot's connection.
  Interrupt interrupt() const;
};

// Opens a snapshot file for reading only: a regular file (or a link to one) and nothing else,
// so that a FIFO or a device in the folder never blocks the caller; immutable, so that a
// "-wal" or "-journal" file lying beside it is never read into it nor the file changed; and
// query-only. A missing file is not created. The bound interrupts its statements.
Result<std::unique_ptr<Database>> openSnapshotFile(const std::string& path,
                                                   const SnapshotReadBound& bound = {});

// Opens the file as openSnapshotFile does and requires its first integrity-check row to be
// exactly "ok"; the bound interrupts the check.
Status verifySQLiteFile(const std::string& path, const SnapshotReadBound& bound = {});

// Keeps the automatic copies of the 14 local days up to `now` (and any dated later), plus the
// newest copy of each of up to four older ISO weeks; deletes the other automatic copies.
Status pruneAutomaticBackups(const std::string& dir, Instant now);

// Removes what an interrupted snapshot left in the folder: files named "<copy>.sqlite.tmp" and
// SQLite's "-journal", "-wal" and "-shm" files beside them. Nothing else is touched; a missing
// folder is not an error. Returns the removed names.
Result<std::vector<std::string>> removeStaleBackupTemporaries(const std::string& dir);

// The schedule's next tick after the one due at `due` was taken and its run ended at `now`:
// the following tick of the grid, or, when ticks came while the run was busy, the latest of
// them (due at once: one held tick, the others dropped).
std::chrono::steady_clock::time_point nextBackupTick(std::chrono::steady_clock::time_point due,
                                                     std::chrono::steady_clock::time_point now,
                                                     std::chrono::nanoseconds interval);

}  // namespace hb
