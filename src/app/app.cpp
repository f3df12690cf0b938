// App's bound methods and host hooks hand each call to the service behind it.

#include "app/app.hpp"

#include "app/service_state.hpp"

namespace hb {

// Takes ownership of the service. Every method below dereferences service_ without a check, so the
// pointer passed here must not be null.
App::App(std::unique_ptr<Service> service) : service_(std::move(service)) {}

// Defined here rather than inline so that the unique_ptr's deleter sees the complete service type,
// which this source gets from service_state.hpp.
App::~App() = default;

// Gives code outside the class direct access to the owned service. The reference is valid only
// while the App that owns it lives.
Service& serviceOf(App& app) {
  return *app.service_;
}

// Returns the service's result as it is. A value or an error text reaches the caller unchanged, as
// in every forwarding method below.
Result<Settings> App::GetSettings() {
  return service_->GetSettings();
}

Status App::UpdateSettings(const std::string& currency, int64_t globalRateCents) {
  return service_->UpdateSettings(currency, globalRateCents);
}

Result<std::vector<Project>> App::ListProjects(bool includeArchived) {
  return service_->ListProjects(includeArchived);
}

Result<Project> App::SaveProject(const Project& project) {
  return service_->SaveProject(project);
}

Status App::SetProjectArchived(const std::string& id, bool archived) {
  return service_->SetProjectArchived(id, archived);
}

Status App::DeleteProject(const std::string& id) {
  return service_->DeleteProject(id);
}

Result<std::vector<Entry>> App::ListEntries(const std::string& projectId, int64_t length) {
  return service_->ListEntries(projectId, length);
}

// All six filter and paging arguments go on without any check here, so empty strings and
// out-of-range pages are the service's to handle.
Result<EntryPage> App::ListEntriesPage(const std::string& projectId, const std::string& search,
                                       const std::string& from, const std::string& to, int64_t page,
                                       int64_t pageSize) {
  return service_->ListEntriesPage(projectId, search, from, to, page, pageSize);
}

Result<Entry> App::SaveEntry(const Entry& entry) {
  return service_->SaveEntry(entry);
}

Status App::DeleteEntry(const std::string& id) {
  return service_->DeleteEntry(id);
}

Result<std::vector<Entry>> App::GetReportEntries(const std::string& projectId,
                                                 const std::string& startAt,
                                                 const std::string& endAt) {
  return service_->GetReportEntries(projectId, startAt, endAt);
}

Result<std::string> App::ExportCSV() {
  return service_->ExportCSV();
}

Result<std::string> App::ExportReportCSV(const std::string& projectId, const std::string& startAt,
                                         const std::string& endAt) {
  return service_->ExportReportCSV(projectId, startAt, endAt);
}

Result<std::optional<ReportLogo>> App::ChooseReportLogo() {
  return service_->ChooseReportLogo();
}

// The base64 text is passed on untouched; decoding it and choosing where to write are both done by
// the service.
Result<std::string> App::SavePDF(const std::string& pdfBase64) {
  return service_->SavePDF(pdfBase64);
}

Result<std::string> App::PreviewPDF(const std::string& projectId, const std::string& startAt,
                                    const std::string& endAt) {
  return service_->PreviewPDF(projectId, startAt, endAt);
}

Result<std::string> App::PreviewCustomizedPDF(const std::string& projectId,
                                              const std::string& startAt, const std::string& endAt,
                                              const ReportOptions& options) {
  return service_->PreviewCustomizedPDF(projectId, startAt, endAt, options);
}

Result<std::optional<Timer>> App::GetActiveTimer() {
  return service_->GetActiveTimer();
}

Result<Timer> App::StartTimer(const std::string& projectId, const std::string& description) {
  return service_->StartTimer(projectId, description);
}

Result<Timer> App::PauseTimer() {
  return service_->PauseTimer();
}

Result<Timer> App::ResumeTimer() {
  return service_->ResumeTimer();
}

Result<Entry> App::StopTimer(const std::string& description) {
  return service_->StopTimer(description);
}

Result<AwaySettings> App::GetAwaySettings() {
  return service_->GetAwaySettings();
}

Result<AwaySettings> App::UpdateAwaySettings(int64_t awayMinutes, int64_t longRunHours) {
  return service_->UpdateAwaySettings(awayMinutes, longRunHours);
}

Result<std::optional<AwaySpan>> App::GetPendingAway() {
  return service_->GetPendingAway();
}

Status App::KeepAwayTime(const std::string& spanId) {
  return service_->KeepAwayTime(spanId);
}

Result<Timer> App::RemoveAwayTime(const std::string& spanId) {
  return service_->RemoveAwayTime(spanId);
}

Result<Entry> App::StopAtAwayStart(const std::string& spanId) {
  return service_->StopAtAwayStart(spanId);
}

Status App::BrowserOpenURL(const std::string& url) {
  return service_->BrowserOpenURL(url);
}

// Returns nothing, so nothing that goes wrong inside the service can reach the caller from here.
void App::ShowFloatingTimer() {
  service_->ShowFloatingTimer();
}

void App::HideFloatingTimer() {
  service_->HideFloatingTimer();
}

void App::LogTimerSelection(const std::string& projectId, int64_t activeProjects,
                            bool startPending) {
  service_->LogTimerSelection(projectId, activeProjects, startPending);
}

// Forwards on whatever thread the host calls it. The service's handler must keep the lock rules of
// the UI thread, because this adds no locking of its own.
void App::onTimerWindowClosing() {
  service_->onTimerWindowClosing();
}

void App::onApplicationStarted() {
  service_->onApplicationStarted();
}

Result<std::string> App::CreateBackup() {
  return service_->CreateBackup();
}

Result<std::vector<BackupInfo>> App::ListBackups() {
  return service_->ListBackups();
}

Result<RestorePreview> App::PreviewBackupRestore(const std::string& backupId) {
  return service_->PreviewBackupRestore(backupId);
}

Result<std::string> App::RestoreBackup(const std::string& backupId) {
  return service_->RestoreBackup(backupId);
}

Result<std::string> App::ExportPortable() {
  return service_->ExportPortable();
}

Result<ImportPreview> App::PreviewPortableImport() {
  return service_->PreviewPortableImport();
}

void App::CancelPortableImport() {
  service_->CancelPortableImport();
}

Result<std::string> App::ConfirmPortableImport() {
  return service_->ConfirmPortableImport();
}

// The stop token is copied by value, and copies share one stop state, so the service sees the
// shell's stop request on its own copy.
Status App::ServiceStartup(std::stop_token ctx) {
  return service_->ServiceStartup(ctx);
}

Status App::ServiceShutdown() {
  return service_->ServiceShutdown();
}

// Writes the service's field directly with no lock; passing nullptr detaches the desktop.
void App::attachDesktop(Desktop* desktop) {
  service_->desktop = desktop;
}

// Only stores the delay in the service; nothing is scheduled or run by this call.
void App::delayFirstBackup(std::chrono::nanoseconds delay) {
  service_->firstBackupDelay = delay;
}

// Runs one away check on the calling thread through the service.
void App::checkAway() {
  service_->checkAway();
}

void App::log(const std::string& message) {
  service_->log(message);
}

}  // namespace hb
