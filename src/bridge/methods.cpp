/*
 * Builds the single table of callable App methods and answers lookups in it. instance() fills the
 * table once, on first use, binding each name through add, which records a text handler and a
 * signature under the same key. callText then only looks the name up and runs that handler, which
 * decodes the arguments, calls the method and writes its JSON text. contract() and names() read
 * the two maps; std::map keeps their keys sorted, so both lists come out in byte order of the
 * names.
 */
#include "bridge/methods.hpp"
#include "core/quoting.hpp"

namespace hb {

const MethodTable& MethodTable::instance() {
  // A function-local static built by an immediately invoked lambda is initialised exactly once,
  // even when the first calls come from several threads. It is never changed afterwards, so every
  // caller reads the same const table.
  static const MethodTable table = [] {
    MethodTable t;
    // add assigns into both maps by key, so registering a name a second time would silently
    // replace the earlier handler and signature.
    t.add("GetSettings", &App::GetSettings);
    t.add("UpdateSettings", &App::UpdateSettings);
    t.add("ListProjects", &App::ListProjects);
    t.add("SaveProject", &App::SaveProject);
    t.add("SetProjectArchived", &App::SetProjectArchived);
    t.add("DeleteProject", &App::DeleteProject);
    t.add("ListEntries", &App::ListEntries);
    t.add("ListEntriesPage", &App::ListEntriesPage);
    t.add("SaveEntry", &App::SaveEntry);
    t.add("DeleteEntry", &App::DeleteEntry);
    t.add("ListEntryHistory", &App::ListEntryHistory);
    t.add("ListDeletedEntries", &App::ListDeletedEntries);
    t.add("RestoreDeletedEntry", &App::RestoreDeletedEntry);
    t.add("GetSyncStatus", &App::GetSyncStatus);
    t.add("SetSyncFolder", &App::SetSyncFolder);
    t.add("SyncNow", &App::SyncNow);
    t.add("ListSyncConflicts", &App::ListSyncConflicts);
    t.add("ResolveSyncConflict", &App::ResolveSyncConflict);
    t.add("ChooseSyncFolder", &App::ChooseSyncFolder);
    t.add("GetReportEntries", &App::GetReportEntries);
    t.add("GetReportSummary", &App::GetReportSummary);
    t.add("GetReportPage", &App::GetReportPage);
    t.add("GetWeekTimesheet", &App::GetWeekTimesheet);
    t.add("GetDayTimeline", &App::GetDayTimeline);
    t.add("GetChartSeries", &App::GetChartSeries);
    t.add("GetRoundingRules", &App::GetRoundingRules);
    t.add("SetRoundingRule", &App::SetRoundingRule);
    t.add("ExportCSV", &App::ExportCSV);
    t.add("ExportReportCSV", &App::ExportReportCSV);
    t.add("ChooseReportLogo", &App::ChooseReportLogo);
    t.add("SavePDF", &App::SavePDF);
    t.add("PreviewPDF", &App::PreviewPDF);
    t.add("PreviewCustomizedPDF", &App::PreviewCustomizedPDF);
    t.add("GetActiveTimer", &App::GetActiveTimer);
    t.add("StartTimer", &App::StartTimer);
    t.add("PauseTimer", &App::PauseTimer);
    t.add("ResumeTimer", &App::ResumeTimer);
    t.add("StopTimer", &App::StopTimer);
    t.add("ToggleTimer", &App::ToggleTimer);
    t.add("GetTimersElsewhere", &App::GetTimersElsewhere);
    t.add("GetReminder", &App::GetReminder);
    t.add("UpdateReminder", &App::UpdateReminder);
    t.add("GetAwaySettings", &App::GetAwaySettings);
    t.add("UpdateAwaySettings", &App::UpdateAwaySettings);
    t.add("GetPendingAway", &App::GetPendingAway);
    t.add("KeepAwayTime", &App::KeepAwayTime);
    t.add("RemoveAwayTime", &App::RemoveAwayTime);
    t.add("StopAtAwayStart", &App::StopAtAwayStart);
    t.add("BrowserOpenURL", &App::BrowserOpenURL);
    t.add("ShowFloatingTimer", &App::ShowFloatingTimer);
    t.add("HideFloatingTimer", &App::HideFloatingTimer);
    t.add("LogTimerSelection", &App::LogTimerSelection);
    t.add("CreateBackup", &App::CreateBackup);
    t.add("ListBackups", &App::ListBackups);
    t.add("PreviewBackupRestore", &App::PreviewBackupRestore);
    t.add("RestoreBackup", &App::RestoreBackup);
    t.add("ExportPortable", &App::ExportPortable);
    t.add("PreviewPortableImport", &App::PreviewPortableImport);
    t.add("CancelPortableImport", &App::CancelPortableImport);
    t.add("ConfirmPortableImport", &App::ConfirmPortableImport);
    t.add("PreviewTrackerImport", &App::PreviewTrackerImport);
    t.add("ReviewTrackerImport", &App::ReviewTrackerImport);
    t.add("ConfirmTrackerImport", &App::ConfirmTrackerImport);
    t.add("CancelTrackerImport", &App::CancelTrackerImport);
    return t;
  }();
  return table;
}

Result<std::string> MethodTable::callText(App& app, std::string_view method,
                                          const Json& args) const {
  // The std::less<> comparator lets the string_view be looked up without building a std::string. A
  // miss fails as Invalid before any App code runs.
  auto it = textHandlers_.find(method);
  if (it == textHandlers_.end()) return fail(ErrorKind::Invalid, "unknown method " + quote(method));
  return it->second(app, args);
}

Json MethodTable::contract() const {
  Json out = Json::object();
  for (const auto& [name, sig] : signatures_)
    out[name] = Json{{"args", sig.args}, {"result", sig.result}};
  return out;
}

std::string MethodTable::contractText() const {
  // Indented by two spaces and ended with a newline. Because the signature map is sorted, the same
  // set of methods always gives the same text.
  return contract().dump(2) + "\n";
}

std::vector<std::string> MethodTable::names() const {
  std::vector<std::string> out;
  // The names come from textHandlers_, which add fills together with signatures_, so this list has
  // the same keys as the contract.
  for (const auto& [name, _] : textHandlers_) out.push_back(name);
  return out;
}

}  // namespace hb
