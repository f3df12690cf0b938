#pragma once
// App: the one service object. Every public method is a bound method that the pages call
// (except ServiceStartup/ServiceShutdown and the host hooks); each returns its result or one
// error text. Each is defined once, in the source of its use case (timer.cpp, entries.cpp,
// ...), over the state behind it (App::State, app/state.hpp), so hosts, the bridge and the
// pages' transports compile without the database, JSON or logging headers.
//
// Threads: the hosts call the bound methods on worker threads, several at a time. The window
// calls of the Desktop wait for the UI thread, so no method holds a lock of the service while
// it tells the windows (it decides under the lock and tells them after releasing it), and
// the hooks that run on the UI thread take no lock that another call holds while it waits.

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "core/away_records.hpp"
#include "core/reminder_records.hpp"
#include "core/chart_records.hpp"
#include "core/history_records.hpp"
#include "app/portable_document.hpp"
#include "core/records.hpp"
#include "core/rounding.hpp"
#include "core/sync_records.hpp"
#include "core/sync_timer_records.hpp"
#include "core/transfer_records.hpp"
#include "core/week_records.hpp"
#include "core/time.hpp"
#include "desktop/desktop.hpp"
#include "report/options.hpp"

namespace spdlog {
class logger;
}

namespace hb {

using Clock = std::function<Instant()>;
Instant systemNow();

// What a service is made with; the defaults serve the app.
struct AppOptions {
  // Without a logger the process's default logger is used.
  std::shared_ptr<spdlog::logger> logger;
  // The service reads the time only through this clock.
  Clock clock = systemNow;
  // The desktop the service asks for dialogs, windows and events; none until a host attaches.
  Desktop* desktop = nullptr;
};

class App {
 public:
  // The state behind the methods: the connection, the clock, the locks, the tasks. Opaque
  // here; the service's own sources see its definition in app/state.hpp.
  class State;

  ~App();
  App(const App&) = delete;
  App& operator=(const App&) = delete;

  // ---- Settings and projects (settings_projects.cpp)
  Result<Settings> GetSettings();
  Status UpdateSettings(const std::string& currency, int64_t globalRateCents);
  Result<std::vector<Project>> ListProjects(bool includeArchived);
  Result<Project> SaveProject(const Project& project);
  Status SetProjectArchived(const std::string& id, bool archived);
  Status DeleteProject(const std::string& id);

  // ---- Entries (entries.cpp)
  Result<std::vector<Entry>> ListEntries(const std::string& projectId, int64_t length);
  Result<EntryPage> ListEntriesPage(const std::string& projectId, const std::string& search,
                                    const std::string& from, const std::string& to, int64_t page,
                                    int64_t pageSize);
  Result<Entry> SaveEntry(const Entry& entry);
  Status DeleteEntry(const std::string& id);

  // ---- Entry history (history.cpp)
  // The entry's changes, newest first.
  Result<std::vector<EntryChange>> ListEntryHistory(const std::string& entryId);
  // The entries whose last change deleted them within the last 30 days, newest delete first.
  Result<std::vector<DeletedEntry>> ListDeletedEntries();
  // Brings a deleted entry back as it was before the delete.
  Result<Entry> RestoreDeletedEntry(const std::string& entryId);

  // ---- Sync between computers (sync.cpp)
  // Where and as whom this computer syncs, the others seen, the last run and its problem.
  Result<SyncStatus> GetSyncStatus();
  // Turns sync on with a folder (absolute, existing) and this computer's name (empty: the host
  // name), or off with an empty folder; the journals stay where they are.
  Status SetSyncFolder(const std::string& folder, const std::string& deviceName);
  // Writes this computer's new changes into its journal and applies the others'.
  Result<SyncResult> SyncNow();
  // The conflicts still open, newest first (sync_conflicts.cpp).
  Result<std::vector<SyncConflict>> ListSyncConflicts();
  // "keep" settles a conflict as it is; "other" makes the version set aside this computer's
  // newest change (so it wins everywhere after the next sync) and settles it.
  Status ResolveSyncConflict(const std::string& id, const std::string& choice);
  // The desktop's folder dialog for the sync folder; path "" when cancelled or no desktop.
  Result<ChosenFolder> ChooseSyncFolder();
  // The timers running or paused on the other computers as their journals last told (none
  // while sync is off), by computer name (sync_timers.cpp).
  Result<std::vector<TimerElsewhere>> GetTimersElsewhere();

  // ---- Report (entries.cpp)
  // The entries of a project (all projects when empty) within the period from startAt
  // (inclusive) to endAt (exclusive), RFC 3339 instants, in the entry list's order and clipped
  // to the period; both empty: every entry of the list.
  // Each entry carries what it bills under the rounding rules (the worked figures where no
  // rule rounds).
  Result<std::vector<ReportEntry>> GetReportEntries(const std::string& projectId,
                                                    const std::string& startAt,
                                                    const std::string& endAt);
  // The same report a page at a time (report_pages.cpp): its totals, and up to `limit` rows
  // (1 to 1000) after the cursor of the page before ("" for the first), with the billed
  // figures the whole report gives them.
  Result<ReportSummary> GetReportSummary(const std::string& projectId, const std::string& startAt,
                                         const std::string& endAt);
  Result<ReportPage> GetReportPage(const std::string& projectId, const std::string& startAt,
                                   const std::string& endAt, const std::string& cursor,
                                   int64_t limit);

  // ---- Rounding rules (rounding.cpp)
  // The default rule and the projects' own rules.
  Result<RoundingRules> GetRoundingRules();
  // Sets the default for an empty projectId, else that project's rule; a null rule drops the
  // project's rule so the default applies again (the default itself cannot be dropped).
  Result<RoundingRules> SetRoundingRule(const std::string& projectId,
                                        const std::optional<RoundingRule>& rule);

  // ---- Week and day (week.cpp)
  // A project's time per local day over the seven days from weekStart, which must be a local
  // midnight; entries crossing midnight or the week's edges are split there.
  Result<WeekTimesheet> GetWeekTimesheet(const std::string& weekStart);
  // The entries, the timer's work intervals and the untracked active stretches of a span of
  // at most 48 hours (a local day, usually), clipped to it.
  Result<DayTimeline> GetDayTimeline(const std::string& dayStart, const std::string& dayEnd);

  // ---- Charts (charts.cpp)
  // Each project's whole seconds and cents per local day or week ("day", "week"; weeks start
  // on Monday) from startAt (inclusive) to endAt (exclusive), RFC 3339 instants; an entry
  // crossing a bound counts in each bucket as if clipped to it. Both empty: the weeks (or
  // days) that hold entries, the latest kMaxChartBuckets of them.
  Result<ChartSeries> GetChartSeries(const std::string& startAt, const std::string& endAt,
                                     const std::string& bucket);

  // ---- Report files (reports.cpp: CSV exports, the logo chooser, the PDF preview and saving)
  Result<std::string> ExportCSV();
  Result<std::string> ExportReportCSV(const std::string& projectId, const std::string& startAt,
                                      const std::string& endAt);
  Result<std::optional<ReportLogo>> ChooseReportLogo();
  Result<std::string> SavePDF(const std::string& pdfBase64);
  Result<std::string> PreviewPDF(const std::string& projectId, const std::string& startAt,
                                 const std::string& endAt);
  Result<std::string> PreviewCustomizedPDF(const std::string& projectId, const std::string& startAt,
                                           const std::string& endAt, const ReportOptions& options);

  // ---- Timer (timer.cpp, timer_pause.cpp)
  // The changes take the timer lock for their database work and release it before the
  // floating window follows the new state.
  Result<std::optional<Timer>> GetActiveTimer();
  Result<Timer> StartTimer(const std::string& projectId, const std::string& description);
  Result<Timer> PauseTimer();
  Result<Timer> ResumeTimer();
  Result<Entry> StopTimer(const std::string& description);
  // One step for a single key: pauses a running timer, resumes a paused one, and otherwise
  // starts the last used project (the active project of the newest entry) with no
  // description. Decided and done under the timer lock, so that two presses in quick
  // succession cannot both see "no timer" and start twice.
  Result<Timer> ToggleTimer();

  // ---- The daily reminder (reminder.cpp)
  Result<Reminder> GetReminder();
  Result<Reminder> UpdateReminder(const Reminder& reminder);

  // ---- Away-time guard (away.cpp)
  Result<AwaySettings> GetAwaySettings();
  Result<AwaySettings> UpdateAwaySettings(int64_t awayMinutes, int64_t longRunHours);
  // The oldest unanswered span of the running timer, or null.
  Result<std::optional<AwaySpan>> GetPendingAway();
  // The three answers, each one transaction under the timer lock; the window and the event
  // follow after its release.
  Status KeepAwayTime(const std::string& spanId);
  Result<Timer> RemoveAwayTime(const std::string& spanId);
  Result<Entry> StopAtAwayStart(const std::string& spanId);

  // ---- The system browser (timer_window.cpp)
  // Hands a web address (http, https, mailto) to the desktop's browser; anything else, or no
  // desktop, is refused.
  Status BrowserOpenURL(const std::string& url);

  // ---- Floating timer window (timer_window.cpp)
  // Sizes the window for the timer's state, shows it and sends "timer:changed"; the timer is
  // read under the timer lock, the window told after it is released.
  void ShowFloatingTimer();
  // Hides the window. Takes no lock: hiding needs no look at the timer, and the closing hook
  // below does the same on the UI thread, where no lock may be taken.
  void HideFloatingTimer();
  void LogTimerSelection(const std::string& projectId, int64_t activeProjects, bool startPending);
  // Host hook, called on the UI thread when the user closes the floating window: hides it
  // (the Desktop's window calls run at once on that thread). Takes no lock.
  void onTimerWindowClosing();
  // Host hook, called once the event loop runs, on a worker thread (never the UI thread: it
  // waits for window work there): the window follows the stored timer. Takes the timer lock
  // to read the timer and releases it before telling the window.
  void onApplicationStarted();

  // ---- Backups (backups.cpp)
  // A verified snapshot copy "manual-YYYYMMDD-HHMMSS.sqlite"; returns its full path.
  Result<std::string> CreateBackup();
  // The ".sqlite" files of the backup folder, newest first.
  Result<std::vector<BackupInfo>> ListBackups();

  // ---- Restore and portable data (restore.cpp, portable.cpp)
  // What the snapshot of that identifier holds; takes no lock and changes nothing.
  Result<RestorePreview> PreviewBackupRestore(const std::string& backupId);
  // Replaces all data with the snapshot's, after a "before-restore-" safety copy, under
  // the timer lock; its timer comes back running or paused as it was.
  Result<std::string> RestoreBackup(const std::string& backupId);
  // Writes the portable document to a file chosen in the save dialog; "" when cancelled.
  Result<std::string> ExportPortable();
  // Reads and validates a chosen document and keeps it as the pending import.
  Result<ImportPreview> PreviewPortableImport();
  void CancelPortableImport();
  // Replaces all data with the pending document's, after a "before-import-" safety copy.
  Result<std::string> ConfirmPortableImport();

  // ---- Import from another tracker (tracker_import_service.cpp)
  // Opens the file dialog, reads the chosen file as a dry run (times without an offset in
  // timeZone, "" the computer's zone) and keeps it as the pending import; path "" when the
  // dialog was cancelled.
  Result<TrackerImportPreview> PreviewTrackerImport(const std::string& timeZone);
  // Reads the pending file again with the user's choices: the time zone, the date order
  // ("day-first", "month-first" or "" to judge from the file) and a role for each column
  // (empty to recognise the header), and keeps that reading as the pending import.
  Result<TrackerImportPreview> ReviewTrackerImport(const std::string& timeZone,
                                                   const std::string& dateOrder,
                                                   const std::vector<std::string>& mapping);
  // Writes the pending import's new projects and entries in one transaction after a
  // "before-import-" safety copy; duplicates of stored entries are skipped.
  Result<std::string> ConfirmTrackerImport();
  void CancelTrackerImport();

  // ---- Life (storage.cpp)
  // Called by the shell as it starts running, with a token that it stops on quit. The host's
  // main thread calls it, before any call of the pages; takes no lock.
  Status ServiceStartup(std::stop_token ctx);
  // Called by the shell while it quits, after stopping that token and once no call runs;
  // waits for the service's tasks, which take the timer lock and the connection.
  Status ServiceShutdown();

  // ---- Host hooks
  // The host's desktop, once its windows exist; nullptr detaches it while the host quits.
  // Called on the host's main thread while no call and no task of the service runs (before
  // ServiceStartup, after ServiceShutdown); takes no lock.
  void attachDesktop(Desktop* desktop);
  // How long the backup schedule's first run waits after ServiceStartup (none by default):
  // the desktop app lets its windows' first calls have the one connection before the day's
  // copy takes it. Set before ServiceStartup, on the thread that calls it; takes no lock.
  void delayFirstBackup(std::chrono::nanoseconds delay);
  // One look at the desktop's idle source now, as the away guard's task takes once a second
  // (the development host's scripted spans are seen at once). Any thread but the UI thread:
  // it takes the timer lock, and sends "timer:away" after releasing it.
  void checkAway();
  // One look at the clock for the daily reminder, as the away guard's task takes. Any thread but
  // the UI thread: it takes the timer lock and tells the desktop after releasing it.
  void checkReminder();
  // One look at the sync schedule (sync_schedule.cpp), as the sync task takes once a second:
  // runs SyncNow when sync is on and a local change has rested ~2 s, a minute has passed
  // since the last run, or another computer's segments in the folder changed. Any thread but
  // the UI thread; true when it ran.
  bool checkSync();
  // Writes one line through the service's log. Any thread; takes only the log's own lock.
  void log(const std::string& message);

 private:
  friend Result<std::unique_ptr<App>> NewApp(const std::string& databasePath, AppOptions options);
  friend struct StateDoor;  // the tests' and benchmarks' way in (app/state_door.hpp)
  explicit App(std::unique_ptr<State> state);
  // The timer changes with the timer lock already taken (ToggleTimer picks one of them under
  // it); each releases the lock before the floating window follows.
  Result<Timer> startTimerHeld(std::unique_lock<std::mutex>& lock, const std::string& projectId,
                               const std::string& description);
  Result<Timer> pauseTimerHeld(std::unique_lock<std::mutex>& lock);
  Result<Timer> resumeTimerHeld(std::unique_lock<std::mutex>& lock);
  std::unique_ptr<State> state_;
};

// Opens, configures and migrates the database at the path.
Result<std::unique_ptr<App>> NewApp(const std::string& databasePath, AppOptions options = {});
// The same with only a logger given (null: the process's default logger).
Result<std::unique_ptr<App>> NewApp(const std::string& databasePath,
                                    std::shared_ptr<spdlog::logger> logger);

}  // namespace hb
