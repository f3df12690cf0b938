#pragma once
// Service: the state and the work behind App. Only the service's own sources, its tests and
// its benchmarks include this header; hosts and the bridge see App alone.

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
#include "core/records.hpp"
#include "core/transfer_records.hpp"
#include "core/time.hpp"
#include "desktop/desktop.hpp"
#include "report/options.hpp"
#include "store/timer_segment.hpp"

namespace hb {

class Database;
class Session;
struct AwayGuard;
struct SnapshotReadBound;

// The state behind an App, for the service's sources and for tests that look inside.
Service& serviceOf(App& app);

class Service {
 public:
  Service() = default;
  ~Service();
  Service(const Service&) = delete;
  Service& operator=(const Service&) = delete;

  // ---- Settings and projects
  Result<Settings> GetSettings();
  Status UpdateSettings(const std::string& currency, int64_t globalRateCents);
  Result<std::vector<Project>> ListProjects(bool includeArchived);
  Result<Project> SaveProject(const Project& project);
  Status SetProjectArchived(const std::string& id, bool archived);
  Status DeleteProject(const std::string& id);

  // ---- Entries
  Result<std::vector<Entry>> ListEntries(const std::string& projectId, int64_t length);
  Result<EntryPage> ListEntriesPage(const std::string& projectId, const std::string& search,
                                    const std::string& from, const std::string& to, int64_t page,
                                    int64_t pageSize);
  Result<Entry> SaveEntry(const Entry& entry);
  Status DeleteEntry(const std::string& id);
  Result<std::vector<Entry>> listEntries(const std::string& projectId, int64_t length);
  // Fast paths of ListEntriesPage over the kept project totals. A page over all projects
  // without search or dates, read as a slice of the start index (false: not possible here,
  // take the query); and a page with a search and no dates, total included.
  Result<bool> slicedPage(Session& s, EntryPage& out);
  Status searchedPage(Session& s, const std::string& projectId, const std::string& needle,
                      EntryPage& out);

  // ---- Report
  // The entries of a project (all projects when empty) within the period from startAt
  // (inclusive) to endAt (exclusive), RFC 3339 instants, in listEntries' order and clipped to
  // the period; both empty: every entry as listEntries gives it.
  Result<std::vector<Entry>> GetReportEntries(const std::string& projectId,
                                              const std::string& startAt, const std::string& endAt);
  Result<std::vector<Entry>> reportEntries(const std::string& projectId, const std::string& startAt,
                                           const std::string& endAt);

  // ---- Report files (CSV exports, the logo chooser, the PDF preview and saving)
  // The native save dialog; a cancelled dialog gives an empty path and no error.
  Result<std::string> saveFile(const std::string& title, const std::string& proposedName,
                               const std::string& pattern);
  Result<std::string> exportCSV(const std::string& projectId, const std::string& startAt,
                                const std::string& endAt, const std::string& proposedName);
  Result<std::string> ExportCSV();
  Result<std::string> ExportReportCSV(const std::string& projectId, const std::string& startAt,
                                      const std::string& endAt);
  Result<std::optional<ReportLogo>> ChooseReportLogo();
  Result<std::string> SavePDF(const std::string& pdfBase64);
  Result<std::string> PreviewPDF(const std::string& projectId, const std::string& startAt,
                                 const std::string& endAt);
  Result<std::string> PreviewCustomizedPDF(const std::string& projectId, const std::string& startAt,
                                           const std::string& endAt, const ReportOptions& options);
  Result<std::string> buildCustomizedReportPDF(const std::string& projectId,
                                               const std::string& startAt, const std::string& endAt,
                                               const ReportOptions& options);

  // ---- Timer
  Result<std::optional<Timer>> GetActiveTimer();
  Result<Timer> StartTimer(const std::string& projectId, const std::string& description);
  Result<Timer> PauseTimer();
  Result<Timer> ResumeTimer();
  Result<Entry> StopTimer(const std::string& description);

  // ---- Away-time guard (away.cpp)
  Result<AwaySettings> GetAwaySettings();
  Result<AwaySettings> UpdateAwaySettings(int64_t awayMinutes, int64_t longRunHours);
  // The oldest unanswered span of the running timer, or null.
  Result<std::optional<AwaySpan>> GetPendingAway();
  // The three answers, each one transaction under timerMu.
  Status KeepAwayTime(const std::string& spanId);
  Result<Timer> RemoveAwayTime(const std::string& spanId);
  Result<Entry> StopAtAwayStart(const std::string& spanId);
  // One look at the shell's idle source and the long-running threshold; records a span and
  // sends "timer:away" when one is found. The guard's task calls it once per interval.
  void checkAway();

  // ---- Floating timer window
  Status BrowserOpenURL(const std::string& url);
  void ShowFloatingTimer();
  void HideFloatingTimer();
  void LogTimerSelection(const std::string& projectId, int64_t activeProjects, bool startPending);
  void syncTimerWindow();
  // Shell hooks: the floating window's closing hook and the application-started handler.
  void onTimerWindowClosing();
  void onApplicationStarted();

  // ---- Backups
  // A verified snapshot copy "manual-YYYYMMDD-HHMMSS.sqlite"; returns its full path.
  Result<std::string> CreateBackup();
  // The ".sqlite" files of the backup folder, newest first.
  Result<std::vector<BackupInfo>> ListBackups();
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
  // The same for a caller that holds backupWriteMu and the connection (the session s), so
  // that no other statement runs between the copy and what the caller does next.
  Status writeVerifiedSnapshotHeld(Session& s, const std::string& finalPath);
  // The bound of a read of a snapshot file from the backup folder: the token, and
  // snapshotReadLimit from now on the service's clock.
  SnapshotReadBound snapshotReadBound(std::stop_token token) const;
  // How long a read of a snapshot file may take before it is given up: a file that is no copy
  // of ours (a view that recurses, say) must not hold the timer lock for ever.
  std::chrono::seconds snapshotReadLimit{60};
  // Makes today's "auto-YYYY-MM-DD.sqlite" or verifies the existing one, then prunes.
  Status createAutomaticBackup();
  Status createAutomaticBackup(std::stop_token token);
  // The automatic backup task: a run at once, then one per interval until the token stops.
  void runBackupSchedule(std::stop_token token);
  // The schedule's period.
  std::chrono::nanoseconds backupInterval = std::chrono::hours(6);
  // How long the first run waits after the start: the desktop app lets its windows' first
  // calls have the one connection before the day's copy takes it. A stop during the wait ends
  // the task without a run.
  std::chrono::nanoseconds firstBackupDelay{0};
  // Verified writes run one at a time: two writes of one name would share its ".tmp" file.
  std::mutex backupWriteMu;

  // ---- Restore and portable data (restore.cpp, portable.cpp)
  // What the snapshot of that identifier holds; takes no lock and changes nothing.
  Result<RestorePreview> PreviewBackupRestore(const std::string& backupId);
  // Replaces all data with the snapshot's, after a "before-restore-" safety copy, under
  // timerMu; its timer comes back running or paused as it was. The connection is held from
  // before the copy to the swap's commit, so no other write falls between them.
  Result<std::string> RestoreBackup(const std::string& backupId);
  // Writes the portable document to a file chosen in the save dialog; "" when cancelled.
  Result<std::string> ExportPortable();
  // Reads and validates a chosen document and keeps it as the pending import.
  Result<ImportPreview> PreviewPortableImport();
  void CancelPortableImport();
  // Replaces all data with the pending document's, after a "before-import-" safety copy;
  // under timerMu and holding the connection from the copy to the swap, as a restore.
  Result<std::string> ConfirmPortableImport();
  // A previewed document waiting for confirmation: its file, kept open so that a file put
  // at its path meanwhile is not the one imported, and the size and modification time it had
  // when the preview read it. The preview checks the document as a stream without keeping
  // its entries; the confirmation reads it again. Read, set and cleared only under
  // pendingImportMu.
  struct PendingImport {
    std::shared_ptr<UniqueFd> file;
    std::string path;
    int64_t size = 0;
    timespec modified{};
    PortableCounts counts;
  };
  std::optional<PendingImport> pendingImport;

  // ---- Life
  // Called by the shell as it starts running, with a token that it stops on quit.
  Status ServiceStartup(std::stop_token ctx);
  // Called by the shell while it quits, after stopping that token.
  Status ServiceShutdown();

  // ---- Fields
  Desktop* desktop = nullptr;
  std::mutex timerMu;
  std::unique_ptr<Database> db;
  std::stop_token ctx;
  std::string path;
  std::mutex pendingImportMu;
  // Whether this file was opened with the extra indexes and the kept project totals
  // (storageSpeedups at NewApp); without them every list runs its plain query.
  bool fastStorage = true;

  // The service reads the time only through this clock.
  Clock clock = systemNow;
  std::shared_ptr<spdlog::logger> logger;

  // Writes one line through the service's log.
  void log(const std::string& message);

  // The connection for this call's statements.
  std::unique_ptr<Session> conn();

  Status migrate();
  void startup(std::stop_token ctx);
  Status close();

 private:
  Result<Timer> reloadTimer();
  // The away guard's state and task; its task stops before the database closes.
  std::shared_ptr<AwayGuard> away_;
  AwayGuard& awayGuard();
  void startAwayTask(std::stop_token token);
  void stopAwayTask();

  // The one background task, the backup schedule: stopped through its own token, which also
  // follows the host's token given at start-up.
  std::jthread backupTask_;
  std::optional<std::stop_callback<std::function<void()>>> backupFollow_;

 public:
  // The backup task's token (stopped when the service shuts down or the host stops).
  std::stop_token backupStopToken() const { return backupTask_.get_stop_token(); }
};

// The file: URI connection string for a database path.
std::string sqliteDSN(const std::string& path);

// Reads the closed work intervals through a session (live database, transaction or snapshot).
Result<timerSegment> makeTimerSegment(const std::string& start, Instant now);
// makeTimerSegment with an end that the row check accepts: see endSortingAfter.
Result<timerSegment> makeStorableTimerSegment(const std::string& start, Instant now);
// Ends the timer inside the caller's transaction: one entry per worked interval, with the
// project, description and rate of `last`, then the timer row goes. Returns `last` as the
// entry of the last interval (its value is left to the caller).
Result<Entry> writeStoppedTimer(Session& s, Entry last, const std::vector<timerSegment>& segments,
                                const std::string& nowText);

// The entries that overlap the period [start, end), in their order, each clipped to it: its
// start and end become the clipped instants as UTC time stamps, its duration and value are
// computed again from them with its own rate. A stored time that doesn't parse fails the call.
Result<std::vector<Entry>> clipToPeriod(std::vector<Entry> entries, Instant start, Instant end);

}  // namespace hb
