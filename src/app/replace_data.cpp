// Replacing every row in one transaction for a restore or an import.

#include "app/replace_data.hpp"

#include <unordered_map>
#include <unordered_set>

#include "store/change_queries.hpp"
#include "store/day_totals.hpp"
#include "store/project_queries.hpp"
#include "store/project_totals.hpp"
#include "store/settings_image.hpp"
#include "store/timer_queries.hpp"
#include "store/transfer_queries.hpp"

namespace hb {

namespace {

using Images = std::vector<std::pair<std::string, std::string>>;

// One change per record the replacement touched: every new record (imported or restored,
// with its old image when it existed before; unchanged ones are left out by the writer) and
// every old record it dropped (deleted), all with one cause. The dropped entries go first:
// another computer carries out a project's delete only once it holds no entry any more, so
// the entries' deletes must reach it before their project's.
Status recordReplacedRecords(Session& s, Images oldProjects, Images oldEntries,
                             const std::string& oldSettings, const std::vector<Project>& projects,
                             const std::vector<Entry>& entries, Instant now, const char* cause) {
  const char* kind = std::string_view(cause) == store::change::kByRestore
                         ? store::change::kRestored
                         : store::change::kImported;
  auto changes = HB_TRY(store::ChangeWriter::open(s, now));
  auto byId = [](Images old) {
    std::unordered_map<std::string, std::string> before;
    before.reserve(old.size());
    for (auto& [id, image] : old) before.emplace(std::move(id), std::move(image));
    return before;
  };
  auto recordDropped = [&](const char* entity, const auto& before, const auto& records) -> Status {
    std::unordered_set<std::string_view> kept;
    kept.reserve(records.size());
    for (const auto& r : records) kept.insert(r.id);
    for (const auto& [id, image] : before)
      if (!kept.contains(id))
        HB_TRY(changes.record(s, entity, id, store::change::kDeleted, cause, image, std::nullopt));
    return {};
  };
  auto recordKept = [&](const char* entity, const auto& before, const auto& records) -> Status {
    for (const auto& r : records) {
      std::optional<std::string> was;
      if (auto it = before.find(r.id); it != before.end()) was = it->second;
      if (std::string_view(entity) == store::change::kEntry)
        HB_TRY(changes.recordEntry(s, r.id, kind, cause, was));
      else
        HB_TRY(changes.recordProject(s, r.id, kind, cause, was));
    }
    return {};
  };
  const auto projectsBefore = byId(std::move(oldProjects));
  const auto entriesBefore = byId(std::move(oldEntries));
  // A project before the entries in it, as when they were made.
  HB_TRY(recordDropped(store::change::kEntry, entriesBefore, entries));
  HB_TRY(recordKept(store::change::kProject, projectsBefore, projects));
  HB_TRY(recordKept(store::change::kEntry, entriesBefore, entries));
  HB_TRY(recordDropped(store::change::kProject, projectsBefore, projects));
  HB_TRY(changes.recordSettings(s, kind, cause, oldSettings));
  return changes.finish(s);
}

}  // namespace

Status requireNoTimer(Session& s, std::string_view timerExists) {
  if (HB_TRY(store::countActiveTimers(s)) > 0)
    return fail(ErrorKind::Conflict, std::string(timerExists));
  return {};
}

Result<BulkEntryWrite> BulkEntryWrite::begin(Session& s) {
  HB_TRY(forgetProjectTotals(s));
  const bool dayTotals = HB_TRY(store::dayTotalsPresent(s));
  if (dayTotals) HB_TRY(store::dropDayTotals(s));
  // The statements cached on the connection are prepared again by SQLite on their next use.
  auto indexes = HB_TRY(store::readEntryIndexes(s));
  for (const auto& index : indexes) HB_TRY(store::dropIndex(s, index));
  return BulkEntryWrite(std::move(indexes), dayTotals);
}

Status BulkEntryWrite::finish(Session& s) {
  for (const auto& index : indexes_) HB_TRY(store::recreateIndex(s, index));
  if (dayTotals_) HB_TRY(store::remakeDayTotals(s));
  return {};
}

Status replaceProjectsAndEntries(Session& s, const Settings& settings,
                                 const std::vector<Project>& projects,
                                 const std::vector<Entry>& entries, const Clock& clock,
                                 const char* cause) {
  // The records as they were, for the record of changes: each new row is recorded with its
  // old image, and each old one left out as deleted.
  auto oldProjects = HB_TRY(store::projectImages(s));
  auto oldEntries = HB_TRY(store::entryImages(s, ""));
  const auto oldSettings = HB_TRY(store::settingsImage(s));
  auto bulk = HB_TRY(BulkEntryWrite::begin(s));
  // With no trigger left on entries, deleting them all at once empties the table without
  // visiting each row; deleting the projects then finds no entries to cascade to.
  HB_TRY(store::deleteEntriesAndProjects(s));
  HB_TRY(store::writeSettings(s, settings.currency, settings.globalRateCents));
  for (const auto& p : projects) {
    std::optional<std::string> archivedAt;
    if (p.archived) archivedAt = timestamp(clock());
    HB_TRY(store::insertProjectRow(s, p, archivedAt, timestamp(clock())));
  }
  for (const auto& e : entries) HB_TRY(store::insertEntryRow(s, e, timestamp(clock())));
  HB_TRY(recordReplacedRecords(s, std::move(oldProjects), std::move(oldEntries), oldSettings,
                               projects, entries, clock(), cause));
  return bulk.finish(s);
}

Status replaceAllData(App::State& state, Session& s, std::string_view timerExists,
                      const Settings& settings, const std::vector<Project>& projects,
                      const std::vector<Entry>& entries, const char* cause,
                      const std::function<Status(Session&)>& addMore) {
  Status swapped = [&]() -> Status {
    auto tx = HB_TRY(s.begin());
    HB_TRY(requireNoTimer(s, timerExists));
    // Nothing to delete after the test above; kept so that no timer row can outlive the swap.
    HB_TRY(store::deleteAllTimers(s));
    HB_TRY(replaceProjectsAndEntries(s, settings, projects, entries, state.clock(), cause));
    if (addMore) HB_TRY(addMore(s));
    return tx.commit();
  }();
  if (!swapped) {
    // The rolled-back rows leave the write-ahead log at its grown size until the file is
    // closed, and on a full disk that space is what the next backup needs: the log's committed
    // pages are folded into the file and the log is cut to nothing.
    if (auto r = s.execUnstopped("PRAGMA wal_checkpoint(TRUNCATE)"); !r)
      state.log("storage.checkpoint after failed replace: " + r.error().message);
    return swapped;
  }
  if (state.fastStorage()) {
    if (auto r = ensureProjectTotals(s); !r)
      state.log("storage.totals after replace: " + r.error().message);
  }
  return {};
}

}  // namespace hb
