#pragma once
// App::State: what the bound methods work over (the connection, the clock, the locks, the
// tasks) and the steps they share. Only the service's own sources include this header; the
// tests and benchmarks reach the fields through app/state_door.hpp. Hosts and the bridge see
// App alone.
//
// Locks, in the order they may be taken:
//   timerMu_         serialises every change of the timer, the restore and the import's swap;
//   pendingImportMu_ the previewed document (never held with another one of these);
//   backupWriteMu_   one verified snapshot at a time;
//   windowMu_        the floating window's updates, one after another, newest decision last;
//   syncMu_          one sync run at a time (taken before any other of these).
// None of them is held while a Desktop call waits for the UI thread, except windowMu_, which
// nothing on the UI thread takes.

#include <time.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "app/app.hpp"
#include "app/handles.hpp"
#include "app/portable_document.hpp"
#include "app/tracker_import.hpp"
#include "core/records.hpp"
#include "core/rounding.hpp"
#include "core/time.hpp"
#include "core/transfer_records.hpp"
#include "desktop/desktop.hpp"
#include "report/options.hpp"
#include "store/timer_segment.hpp"

namespace hb {

class Database;
class Session;
class Stmt;
struct AwayGuard;
struct SyncTask;
class ActivityTracker;
struct ActivityChange;
struct SnapshotReadBound;

// What the floating window should show after a change, decided under timerMu_: whether a
// timer exists, and the change's place in the order of all such decisions.
struct TimerWindowNote {
  uint64_t order = 0;
  bool timerActive = false;
};

class App::State {
 public:
  State(std::unique_ptr<Database> db, std::string path, std::shared_ptr<spdlog::logger> logger,
        Clock clock, Desktop* desktop);
  ~State();
  State(const State&) = delete;
  State& operator=(const State&) = delete;

  // ---- What the methods read
  // The connection for this call's statements, under the host's token.
  std::unique_ptr<Session> conn();
  // The service reads the time only through this clock.
  Instant now() const { return clock_(); }
  const Clock& clock() const { return clock_; }
  // The database file's path.
  const std::string& path() const { return path_; }
  // Whether this file was opened with the extra indexes and the kept project totals
  // (storageSpeedups at NewApp); without them every list runs its plain query.
  bool fastStorage() const { return fastStorage_; }
  // Writes one line through the service's log.
  void log(const std::string& message);

  // ---- Life (storage.cpp)
  Status migrate();
  // Starts the backup schedule and the away guard, both following the host's token.
  void startup(std::stop_token ctx);
  // Stops the tasks and closes the database.
  Status close();

  // ---- Entries (entries.cpp)
  // The entries of a project (all when empty), newest first: at most `length` (all when 0).
  Result<std::vector<Entry>> queryEntries(const std::string& projectId, int64_t length);
  // GetReportEntries' selection: the entries of the period, clipped to it.
  Result<std::vector<Entry>> reportEntries(const std::string& projectId, const std::string& startAt,
                                           const std::string& endAt);

  // What each entry of a selection bills under the stored rounding rules (rounding.cpp).
  Result<Billing> billing(const std::vector<Entry>& entries);
  // The note under a report's table naming the rules that rounded its entries; empty when
  // none did.
  Result<std::string> roundingNote(const std::vector<Entry>& entries);

  // ---- Report files (reports.cpp)
  // The native save dialog; a cancelled dialog (or no desktop) gives an empty path, no error.
  Result<std::string> saveFile(const std::string& title, const std::string& proposedName,
                               const std::string& pattern);
  // Asks for a file and writes the entries of the selection to it as CSV; "" when cancelled.
  // With `billed`, the billed columns are added when a rounding rule applies to an entry.
  Result<std::string> writeCSVFile(const std::string& projectId, const std::string& startAt,
                                   const std::string& endAt, const std::string& proposedName,
                                   bool billed);
  // The customised report's PDF bytes.
  Result<std::string> buildCustomizedReportPDF(const std::string& projectId,
                                               const std::string& startAt, const std::string& endAt,
                                               const ReportOptions& options);

  // ---- Timer (timer_pause.cpp, timer_window.cpp)
  // The timer as stored right after a change; the caller holds timerMu_, so it exists.
  Result<Timer> readChangedTimer();
  // Records what the floating window should show after a change; call it under timerMu_.
  TimerWindowNote noteTimerWindow(bool timerActive);
  // Reads the timer and records the window's note; call it under timerMu_. A failed read is
  // logged as "<action>: <error>" and gives nothing.
  std::optional<TimerWindowNote> readTimerWindowNote(const char* action);
  // Tells the floating window a note (see timer_window::follow), once timerMu_ is released.
  // A note older than one already told is dropped: its change has been overtaken.
  void followTimerWindow(std::optional<TimerWindowNote> note);
  // The same for the user's request to see the window (timer_window::open): it is opened in
  // any case, sized for the newest decision told or this one.
  void openTimerWindow(std::optional<TimerWindowNote> note);
  // The floating window follows the stored timer.
  void syncTimerWindow();
  // Sends an event to every window, if a desktop is attached. Never under timerMu_.
  void emitEvent(const char* name);

  // ---- Away time (away.cpp)
  // One look at the desktop's idle source and the long-running threshold; records a span and
  // sends "timer:away" when one is found. The guard's task calls it once per interval.
  void lookForAway();
  // Writes what one idle sample changed in the activity spans (activity.cpp); a failure is
  // logged and the tracker starts a new span at the next sample.
  void recordActivity(ActivityTracker& tracker, const ActivityChange& change, Instant now);
  // The open activity span's stored row and its end that is not written yet, if any.
  // Takes timerMu_.
  std::optional<std::pair<int64_t, Instant>> unwrittenActivity();

  // ---- The daily reminder (reminder.cpp)
  // Tells the desktop once on a chosen day, within an hour after the chosen time, when no timer
  // runs then. The away guard's task calls it on each of its looks.
  void lookForReminder();
  // The local date ("2025-01-31") of the last reminder told; under timerMu_.
  std::string lastReminderDay_;
  // The local date and minute of the last look; under timerMu_.
  std::string lastReminderLook_;
  int lastReminderMinute_ = -1;

  // ---- Backups (backups.cpp, backup_schedule.cpp)
  // The folder "backups" beside the database file; nothing is created.
  std::string backupDirectory() const;
  // The path in the backup folder for an identifier that is a bare ".sqlite" file name,
  // otherwise "Choose a valid backup.".
  Result<std::string> backupPath(const std::string& id) const;
  // Checkpoints the live database and copies it, without the extra list indexes, into the
  // empty target file (copyDatabase); statements run under the token, whose stop interrupts
  // them.
  Status snapshotTo(const std::string& target, std::stop_token token);
  // The same on a session the caller holds.
  Status snapshotTo(Session& s, const std::string& target);
  // Snapshot into "<finalPath>.tmp", verify it, then rename it to the final path. The first
  // form runs under the service's context.
  Status writeVerifiedSnapshot(const std::string& finalPath);
  Status writeVerifiedSnapshot(const std::string& finalPath, std::stop_token token);
  // The same for a caller that holds backupWriteMu_ and the connection (the session s), so
  // that no other statement runs between the copy and what the caller does next.
  Status writeVerifiedSnapshotHeld(Session& s, const std::string& finalPath);
  // The bound of a read of a snapshot file from the backup folder: the token, and
  // snapshotReadLimit_ from now on the service's clock.
  SnapshotReadBound snapshotReadBound(std::stop_token token) const;
  // Makes today's "auto-YYYY-MM-DD.sqlite" or verifies the existing one, then prunes.
  Status createAutomaticBackup();
  Status createAutomaticBackup(std::stop_token token);
  // The automatic backup task: a run at once, then one per interval until the token stops.
  void runBackupSchedule(std::stop_token token);
  // The backup task's token (stopped when the service shuts down or the host stops).
  std::stop_token backupStopToken() const { return backupTask_.get_stop_token(); }

  // A previewed document waiting for confirmation: its file, kept open so that a file put
  // at its path meanwhile is not the one imported, and the size and modification time it had
  // when the preview read it. The preview checks the document as a stream without keeping
  // its entries; the confirmation reads it again.
  struct PendingImport {
    std::shared_ptr<UniqueFd> file;
    std::string path;
    int64_t size = 0;
    timespec modified{};
    PortableCounts counts;
  };

  // A dry-run import from another tracker: the file's bytes as they were read (so that a
  // change of time zone, date order or columns reads the same file again) and the reading
  // the dry run showed, which is what a confirmation writes.
  struct PendingTrackerImport {
    std::string path;
    std::string bytes;
    TrackerParse parse;
  };

 private:
  friend class App;
  friend Result<std::unique_ptr<App>> NewApp(const std::string& databasePath, AppOptions options);
  friend struct StateDoor;

  // The sync schedule's task (sync_schedule.cpp): `look` once a second until the token stops;
  // it stops before the database closes.
  SyncTask& syncTask();
  void startSyncTask(std::stop_token token, std::function<void()> look);
  void stopSyncTask();

  // The away guard's task; it stops before the database closes.
  AwayGuard& awayGuard();
  void startAwayTask(std::stop_token token);
  void stopAwayTask();

  Desktop* desktop_ = nullptr;  // set only while no call or task runs (attachDesktop)
  std::unique_ptr<Database> db_;
  std::stop_token ctx_;
  std::string path_;
  bool fastStorage_ = true;
  Clock clock_ = systemNow;
  std::shared_ptr<spdlog::logger> logger_;

  std::mutex timerMu_;
  std::mutex syncMu_;
  // How many of its segments this computer writes before it writes a checkpoint of its state.
  uint64_t syncSegmentsPerCheckpoint_ = 50;
  // Read, set and cleared only under pendingImportMu_.
  std::mutex pendingImportMu_;
  std::optional<PendingImport> pendingImport_;
  // Read, set and cleared only under pendingTrackerMu_ (never held with another lock).
  std::mutex pendingTrackerMu_;
  std::shared_ptr<const PendingTrackerImport> pendingTracker_;

  // The floating window's notes: numbered under timerMu_, told in order under windowMu_.
  std::atomic<uint64_t> windowNotes_{0};
  std::mutex windowMu_;
  uint64_t windowTold_ = 0;        // under windowMu_
  bool windowToldActive_ = false;  // under windowMu_

  // Verified writes run one at a time: two writes of one name would share its ".tmp" file.
  std::mutex backupWriteMu_;
  // The schedule's period.
  std::chrono::nanoseconds backupInterval_ = std::chrono::hours(6);
  // How long the first run waits after the start: the desktop app lets its windows' first
  // calls have the one connection before the day's copy takes it. A stop during the wait ends
  // the task without a run.
  std::chrono::nanoseconds firstBackupDelay_{0};
  // How long a read of a snapshot file may take before it is given up: a file that is no copy
  // of ours (a view that recurses, say) must not hold the timer lock for ever.
  std::chrono::seconds snapshotReadLimit_{60};

  // The away guard's state and task.
  std::shared_ptr<AwayGuard> away_;
  // The sync schedule's state and task.
  std::shared_ptr<SyncTask> syncTask_;
  // The one background task, the backup schedule: stopped through its own token, which also
  // follows the host's token given at start-up.
  std::jthread backupTask_;
  std::optional<std::stop_callback<std::function<void()>>> backupFollow_;
};

// The file: URI connection string for a database path.
std::string sqliteDSN(const std::string& path);

// The open work interval from a stored start to now. Fails when the start does not read, and
// with "Your system clock changed. Check the clock before saving." when now is not after it.
Result<timerSegment> makeTimerSegment(const std::string& start, Instant now);
// makeTimerSegment with an end that the row check accepts: see endSortingAfter.
Result<timerSegment> makeStorableTimerSegment(const std::string& start, Instant now);
// Ends the timer inside the caller's transaction: one entry per worked interval, with the
// project, description and rate of `last`, each recorded as a change of the kind and cause
// given, then the timer row goes. Returns `last` as the entry of the last interval (its value
// is left to the caller).
Result<Entry> writeStoppedTimer(Session& s, Entry last, const std::vector<timerSegment>& segments,
                                Instant now, const char* kind, const char* cause);

// The entries that overlap the period [start, end), in their order, each clipped to it: its
// start and end become the clipped instants as UTC time stamps, its duration and value are
// computed again from them with its own rate. A stored time that doesn't parse fails the call.
Result<std::vector<Entry>> clipToPeriod(std::vector<Entry> entries, Instant start, Instant end);
// One entry clipped so: false (the entry unchanged) when it lies outside the period.
Result<bool> clipEntry(Entry& entry, Instant start, Instant end);

// Reads one joined entry row of the entry queries' columns and computes its duration and
// value from the stored texts.
Result<Entry> readEntry(const Stmt& st);

}  // namespace hb
