#pragma once
// App: the one service object. Every public method is a bound method that the pages call
// (except ServiceStartup/ServiceShutdown and the host hooks); each returns its result or one
// error text. The state lives behind it (app/service_state.hpp), so hosts, the bridge and
// the pages' transports compile without the database, JSON or logging headers.

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "core/away_records.hpp"
#include "app/portable_document.hpp"
#include "core/records.hpp"
#include "core/transfer_records.hpp"
#include "core/time.hpp"
#include "desktop/desktop.hpp"
#include "report/options.hpp"

namespace spdlog {
class logger;
}

namespace hb {

class Service;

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
  ~App();
  App(const App&) = delete;
  App& operator=(const App&) = delete;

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

  // ---- Report
  // The entries of a project (all projects when empty) within the period from startAt
  // (inclusive) to endAt (exclusive), RFC 3339 instants, in listEntries' order and clipped to
  // the period; both empty: every entry as listEntries gives it.
  Result<std::vector<Entry>> GetReportEntries(const std::string& projectId,
                                              const std::string& startAt, const std::string& endAt);

  // ---- Report files (CSV exports, the logo chooser, the PDF preview and saving)
  Result<std::string> ExportCSV();
  Result<std::string> ExportReportCSV(const std::string& projectId, const std::string& startAt,
                                      const std::string& endAt);
  Result<std::optional<ReportLogo>> ChooseReportLogo();
  Result<std::string> SavePDF(const std::string& pdfBase64);
  Result<std::string> PreviewPDF(const std::string& projectId, const std::string& startAt,
                                 const std::string& endAt);
  Result<std::string> PreviewCustomizedPDF(const std::string& projectId, const std::string& startAt,
                                           const std::string& endAt, const ReportOptions& options);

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
  // The three answers, each one transaction under the timer lock.
  Status KeepAwayTime(const std::string& spanId);
  Result<Timer> RemoveAwayTime(const std::string& spanId);
  Result<Entry> StopAtAwayStart(const std::string& spanId);

  // ---- The system browser
  // Hands a web address (http, https, mailto) to the desktop's browser; anything else, or no
  // desktop, is refused.
  Status BrowserOpenURL(const std::string& url);

  // ---- Floating timer window
  void ShowFloatingTimer();
  void HideFloatingTimer();
  void LogTimerSelection(const std::string& projectId, int64_t activeProjects, bool startPending);
  // Shell hooks: the floating window's closing hook and the application-started handler.
  void onTimerWindowClosing();
  void onApplicationStarted();

  // ---- Backups
  // A verified snapshot copy "manual-YYYYMMDD-HHMMSS.sqlite"; returns its full path.
  Result<std::string> CreateBackup();
  // The ".sqlite" files of the backup folder, newest first.
  Result<std::vector<BackupInfo>> ListBackups();

  // ---- Restore and portable data (restore.cpp, portable.cpp)
  // What the snapshot of that identifier holds; takes no lock and changes nothing.
  Result<RestorePreview> PreviewBackupRestore(const std::string& backupId);
  // Replaces all data with the snapshot's, after a "before-restore-" safety copy, under
  // timerMu; its timer comes back running or paused as it was.
  Result<std::string> RestoreBackup(const std::string& backupId);
  // Writes the portable document to a file chosen in the save dialog; "" when cancelled.
  Result<std::string> ExportPortable();
  // Reads and validates a chosen document and keeps it as the pending import.
  Result<ImportPreview> PreviewPortableImport();
  void CancelPortableImport();
  // Replaces all data with the pending document's, after a "before-import-" safety copy.
  Result<std::string> ConfirmPortableImport();

  // ---- Life
  // Called by the shell as it starts running, with a token that it stops on quit.
  Status ServiceStartup(std::stop_token ctx);
  // Called by the shell while it quits, after stopping that token.
  Status ServiceShutdown();

  // ---- Host hooks
  // The host's desktop, once its windows exist; nullptr detaches it while the host quits.
  void attachDesktop(Desktop* desktop);
  // How long the backup schedule's first run waits after ServiceStartup (none by default):
  // the desktop app lets its windows' first calls have the one connection before the day's
  // copy takes it. Set before ServiceStartup.
  void delayFirstBackup(std::chrono::nanoseconds delay);
  // One look at the desktop's idle source now, as the away guard's task takes once a second
  // (the development host's scripted spans are seen at once).
  void checkAway();
  // Writes one line through the service's log.
  void log(const std::string& message);

 private:
  friend Result<std::unique_ptr<App>> NewApp(const std::string& databasePath, AppOptions options);
  friend Service& serviceOf(App& app);
  explicit App(std::unique_ptr<Service> service);
  std::unique_ptr<Service> service_;
};

// Opens, configures and migrates the database at the path.
Result<std::unique_ptr<App>> NewApp(const std::string& databasePath, AppOptions options = {});
// The same with only a logger given (null: the process's default logger).
Result<std::unique_ptr<App>> NewApp(const std::string& databasePath,
                                    std::shared_ptr<spdlog::logger> logger);

}  // namespace hb
