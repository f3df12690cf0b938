// Import from another tracker: a dry run that reads the chosen file and keeps what it read as
// the pending import, and a confirmation that adds its projects and entries in one transaction
// after a safety copy. Unlike the portable import nothing stored is replaced.

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "app/backups.hpp"
#include "app/handles.hpp"
#include "app/replace_data.hpp"
#include "app/state.hpp"
#include "app/tracker_import.hpp"
#include "core/ids.hpp"
#include "store/change_queries.hpp"
#include "store/project_queries.hpp"
#include "store/project_totals.hpp"
#include "store/transfer_queries.hpp"

namespace hb {

namespace fs = std::filesystem;

namespace {

constexpr const char* kChooseFirst = "Choose a file to import first.";
constexpr const char* kChooseOrder =
    "Choose whether the file's dates give the day or the month first.";
constexpr const char* kChooseColumns =
    "Choose the columns that hold the project, the start, and the end or the duration.";
// How many new project names and problems the dry run lists; the counts are complete.
constexpr size_t kListedNames = 100;
constexpr size_t kListedProblems = 1000;

// Whether an import writes its entries with the indexes and kept totals dropped and made again
// afterwards (BulkEntryWrite): when it brings at least a thousand entries and at least a
// quarter as many as are stored, remaking them for every row costs less than fitting each new
// row into them.
bool bulkImport(size_t adding, size_t stored) {
  return adding >= 1000 && adding * 4 >= stored;
}

// The whole file, or nullopt when it is over the import's limit (a file that grows while it
// is read is held to the limit too).
Result<std::optional<std::string>> readWholeFile(const std::string& path) {
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd) return osError("open", path, errno);
  struct stat st{};
  if (::fstat(fd.get(), &st) != 0) return osError("stat", path, errno);
  if (st.st_size > kTrackerImportMaxBytes) return std::optional<std::string>();
  std::string bytes;
  bytes.reserve(static_cast<size_t>(st.st_size));
  char block[1 << 16];
  for (;;) {
    const ssize_t n = ::read(fd.get(), block, sizeof block);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return osError("read", path, errno);
    if (n == 0) break;
    bytes.append(block, static_cast<size_t>(n));
    if (static_cast<int64_t>(bytes.size()) > kTrackerImportMaxBytes)
      return std::optional<std::string>();
  }
  return std::optional<std::string>(std::move(bytes));
}

Result<DateOrder> dateOrderNamed(const std::string& name) {
  if (name.empty()) return DateOrder::Unset;
  if (name == "day-first") return DateOrder::DayFirst;
  if (name == "month-first") return DateOrder::MonthFirst;
  return fail(ErrorKind::Invalid, "dateOrder", "Choose day first or month first.");
}

std::string dateOrderName(DateOrder order) {
  switch (order) {
    case DateOrder::DayFirst: return "day-first";
    case DateOrder::MonthFirst: return "month-first";
    case DateOrder::Unset: break;
  }
  return "";
}

// The stored projects and entries a plan is set against, read on the caller's session.
Result<StoredForImport> readStored(Session& s) {
  StoredForImport stored;
  stored.globalRateCents = HB_TRY(store::readSettings(s)).globalRateCents;
  for (auto& p : HB_TRY(store::readAllProjects(s))) {
    std::string key = projectKey(p.name);
    stored.projects.emplace(std::move(key), std::move(p));
  }
  auto entries = HB_TRY(store::readAllEntries(s));
  stored.entryKeys.reserve(entries.size());
  for (const auto& e : entries) {
    auto start = parseRFC3339(e.startedAt);
    auto end = parseRFC3339(e.endedAt);
    if (start && end) stored.entryKeys.insert(entryKey(e.projectName, *start, *end));
  }
  return stored;
}

TrackerImportPreview previewOf(const std::string& path, const TrackerParse& parse,
                               const ImportPlan& plan) {
  TrackerImportPreview out;
  out.path = path;
  out.layout = parse.layout;
  out.timeZone = parse.timeZone;
  out.entries = static_cast<int64_t>(plan.entries.size());
  out.newProjects = static_cast<int64_t>(plan.newProjects.size());
  for (size_t i = 0; i < plan.newProjects.size() && i < kListedNames; ++i)
    out.newProjectNames.push_back(plan.newProjects[i]);
  out.duplicates = plan.duplicates;
  out.problemCount = static_cast<int64_t>(parse.problems.size());
  for (size_t i = 0; i < parse.problems.size() && i < kListedProblems; ++i)
    out.problems.push_back(parse.problems[i]);
  out.columns = parse.columns;
  out.mapping = parse.mapping;
  out.dateOrderAmbiguous = parse.dateOrderAmbiguous;
  out.dateOrder = dateOrderName(parse.dateOrder);
  return out;
}

}  // namespace

Result<TrackerImportPreview> App::PreviewTrackerImport(const std::string& timeZone) {
  CancelTrackerImport();
  // The zone is checked before the dialog, so that a wrong name does not cost a choice.
  HB_TRY(LocalZone::named(timeZone));
  Result<std::string> chosen = std::string();
  if (state_->desktop_)
    chosen = state_->desktop_->openFileDialog(OpenDialogOptions{
        "Choose a file from another tracker",
        {FileFilter{"Time entries (*.csv, *.json, *.txt)", {"*.csv", "*.json", "*.txt", "*.tsv"}},
         FileFilter{"All files", {"*"}}}});
  if (!chosen) {
    if (chosen.error().is(ErrorKind::Cancelled)) return TrackerImportPreview{};
    return std::unexpected(chosen.error());
  }
  if (chosen->empty()) return TrackerImportPreview{};
  auto bytes = HB_TRY(readWholeFile(*chosen));
  if (!bytes) {
    TrackerImportPreview tooLarge;
    tooLarge.path = *chosen;
    tooLarge.problems.push_back({0, "This file is larger than 256 MiB."});
    tooLarge.problemCount = 1;
    return tooLarge;
  }
  auto pending = std::make_shared<State::PendingTrackerImport>();
  pending->path = *chosen;
  pending->bytes = std::move(*bytes);
  {
    std::lock_guard lock(state_->pendingTrackerMu_);
    state_->pendingTracker_ = std::move(pending);
  }
  return ReviewTrackerImport(timeZone, "", {});
}

Result<TrackerImportPreview> App::ReviewTrackerImport(const std::string& timeZone,
                                                      const std::string& dateOrder,
                                                      const std::vector<std::string>& mapping) {
  std::shared_ptr<const State::PendingTrackerImport> pending;
  {
    std::lock_guard lock(state_->pendingTrackerMu_);
    pending = state_->pendingTracker_;
  }
  if (!pending) return fail(ErrorKind::Conflict, kChooseFirst);
  TrackerReadOptions options{timeZone, HB_TRY(dateOrderNamed(dateOrder)), mapping};
  auto parse = HB_TRY(readTrackerFile(pending->bytes, options));
  StoredForImport stored;
  {
    auto s = state_->conn();
    stored = HB_TRY(readStored(*s));
  }
  const ImportPlan plan = planTrackerImport(parse, stored);
  TrackerImportPreview preview = previewOf(pending->path, parse, plan);
  auto next = std::make_shared<State::PendingTrackerImport>(
      State::PendingTrackerImport{pending->path, pending->bytes, std::move(parse)});
  {
    std::lock_guard lock(state_->pendingTrackerMu_);
    // A cancel or another preview meanwhile wins: this reading is answered but not kept.
    if (state_->pendingTracker_ == pending) state_->pendingTracker_ = std::move(next);
  }
  return preview;
}

void App::CancelTrackerImport() {
  std::lock_guard lock(state_->pendingTrackerMu_);
  state_->pendingTracker_.reset();
}

Result<std::string> App::ConfirmTrackerImport() {
  std::shared_ptr<const State::PendingTrackerImport> pending;
  {
    std::lock_guard lock(state_->pendingTrackerMu_);
    pending.swap(state_->pendingTracker_);
  }
  if (!pending) return fail(ErrorKind::Conflict, kChooseFirst);
  const TrackerParse& parse = pending->parse;
  const auto keepPending = [&] {
    std::lock_guard lock(state_->pendingTrackerMu_);
    if (!state_->pendingTracker_) state_->pendingTracker_ = pending;
  };
  if (parse.layout == kLayoutUnrecognised) {
    keepPending();
    return fail(ErrorKind::Invalid, "mapping", kChooseColumns);
  }
  if (parse.dateOrderAmbiguous && parse.dateOrder == DateOrder::Unset) {
    keepPending();
    return fail(ErrorKind::Invalid, "dateOrder", kChooseOrder);
  }
  const std::string dir = state_->backupDirectory();
  HB_TRY(makeBackupFolder(dir));
  const std::string safety =
      (fs::path(dir) / backupFileName(BackupKind::BeforeImport, state_->now())).string();
  ImportPlan plan;
  {
    // The connection is held from before the safety copy until the import has committed, so
    // every write acknowledged meanwhile is in the copy or lands before the import reads
    // what is stored.
    std::lock_guard writes(state_->backupWriteMu_);
    auto s = state_->conn();
    if (auto r = state_->writeVerifiedSnapshotHeld(*s, safety); !r)
      return wrap("create safety backup before import", r.error());
    Status written = [&]() -> Status {
      auto tx = HB_TRY(s->begin());
      // Set against what is stored now, inside the transaction: an entry added since the dry
      // run is a duplicate too.
      auto stored = HB_TRY(readStored(*s));
      plan = planTrackerImport(parse, stored);
      const std::string now = timestamp(state_->now());
      // Many entries are written faster with the indexes and kept totals made again once
      // afterwards; a few added to a large file are cheaper to fit in one by one.
      std::optional<BulkEntryWrite> bulk;
      if (bulkImport(plan.entries.size(), stored.entryKeys.size()))
        bulk = HB_TRY(BulkEntryWrite::begin(*s));
      // Every new record enters the record of changes as imported, in this transaction.
      auto changes = HB_TRY(store::ChangeWriter::open(*s, state_->now()));
      for (const auto& name : plan.newProjects) {
        Project p;
        p.id = HB_TRY(newID());
        p.name = name;
        p.createdAt = now;
        HB_TRY(store::insertProjectRow(*s, p, std::nullopt, now));
        HB_TRY(changes.recordProject(*s, p.id, store::change::kImported, store::change::kByImport,
                                     std::nullopt));
        stored.projects.emplace(projectKey(name), std::move(p));
      }
      // The new rows follow the largest rowid stored now: their changes are read back by it.
      const int64_t storedRowid = HB_TRY(s->queryInt("SELECT coalesce(max(rowid),0) FROM entries"));
      Entry row;
      for (const auto& e : plan.entries) {
        const Project& p = stored.projects.at(projectKey(e.projectName));
        row.id = HB_TRY(newID());
        row.projectId = p.id;
        row.description = e.description;
        row.startedAt = timestamp(e.start);
        row.endedAt = timestamp(e.end);
        row.rateCents = e.rateCents.value_or(p.rateCents.value_or(stored.globalRateCents));
        HB_TRY(store::insertEntryRow(*s, row, now));
      }
      HB_TRY(changes.recordNewEntries(*s, storedRowid, store::change::kImported,
                                      store::change::kByImport, bulk.has_value()));
      HB_TRY(changes.finish(*s));
      if (bulk) HB_TRY(bulk->finish(*s));
      HB_TRY(tx.commit());
      if (bulk && state_->fastStorage()) {
        // As after a restore: the lists find their totals ready (a failure costs only speed).
        if (auto r = ensureProjectTotals(*s); !r)
          state_->log("storage.totals after tracker import: " + r.error().message);
      }
      return {};
    }();
    if (!written) {
      state_->log("tracker.import failed: " + written.error().message);
      return std::unexpected(written.error());
    }
  }
  state_->log(fmt::format("tracker.import done layout={} projects={} entries={} duplicates={}",
                          parse.layout, plan.newProjects.size(), plan.entries.size(),
                          plan.duplicates));
  return fmt::format("Imported {} entries and {} new projects", plan.entries.size(),
                     plan.newProjects.size());
}

}  // namespace hb
