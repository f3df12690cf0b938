// Time entries: the short list, the filtered page, the report selection, save and delete.
// The rules and the paging live here; the statements are in store/entry_queries.

#include <algorithm>
#include <iterator>

#include <nlohmann/json.hpp>

#include "app/state.hpp"
#include "core/ids.hpp"
#include "core/limits.hpp"
#include "core/utf8.hpp"
#include "store/change_queries.hpp"
#include "store/database.hpp"
#include "store/entry_queries.hpp"
#include "store/entry_search.hpp"
#include "store/project_totals.hpp"
#include "store/text_fold.hpp"

namespace hb {

namespace {

using limits::kMaxDescription;
constexpr const char* kSameSecondMessage =
    "The end falls in the start’s second in a way that can’t be stored. Move the end to the next "
    "second.";

// The message for a text that gave no instant: its own for a malformed one.
const char* instantMessage(InstantError why, const char* malformed) {
  return why == InstantError::OutOfRange ? kInstantRangeMessage : malformed;
}

// Reads one joined entry row and computes its duration and value from the stored texts.
Result<Entry> readEntry(const Stmt& st) {
  Entry e = store::entryColumns(st);
  const Instant start = HB_TRY(parseStoredTime(e.startedAt));
  const Instant end = HB_TRY(parseStoredTime(e.endedAt));
  e.durationSeconds = wholeSeconds(start, end);
  auto value = checkedValueCents(e.durationSeconds, e.rateCents);
  if (!value) return fail(ErrorKind::Internal, kValueTooLargeMessage);
  e.valueCents = *value;
  return e;
}

Result<std::vector<Entry>> readEntries(Stmt& st) {
  std::vector<Entry> out;
  while (HB_TRY(st.step())) out.push_back(HB_TRY(readEntry(st)));
  return out;
}

}  // namespace

Result<std::vector<Entry>> App::ListEntries(const std::string& projectId, int64_t length) {
  if (length < 1 || length > 2000) length = 500;
  return state_->queryEntries(projectId, length);
}

Result<std::vector<Entry>> App::State::queryEntries(const std::string& projectId, int64_t length) {
  auto s = conn();
  auto st = HB_TRY(store::queryEntryList(*s, projectId, length > 0 ? length : int64_t{-1}));
  return readEntries(st);
}

namespace {

// The page's order: newest instant first, entries without a readable start last (SQLite's
// place for NULL in a descending order), equal instants in insertion order (rowid).
struct PageKey {
  std::optional<double> day;  // julianday(started_at)
  int64_t rowid;
};
bool pageOrder(const PageKey& a, const PageKey& b) {
  if (a.day.has_value() != b.day.has_value()) return a.day.has_value();
  if (a.day && *a.day != *b.day) return *a.day > *b.day;
  return a.rowid < b.rowid;
}

// The rows before a page: page size × (page - 1), or the largest count when that product
// overflows (no file holds that many rows, so such a page is past the end).
int64_t pageOffset(int64_t page, int64_t pageSize) {
  int64_t offset;
  if (__builtin_mul_overflow(pageSize, page - 1, &offset)) return INT64_MAX;
  return offset;
}

// Fast paths of ListEntriesPage over the kept project totals. A page over all projects
// without search or dates, read as a slice of the start index (false: not possible here,
// take the query); and a page with a search and no dates, total included.
Result<bool> slicedPage(Session& s, EntryPage& out) {
  // Over all projects the page is a slice of entries_started_day, read from the index alone
  // however deep it lies, then joined. That skips the join for the entries before the page,
  // which is only right when every entry has its project: the kept counts tell.
  if (HB_TRY(store::keptEntriesWithoutProject(s))) return false;
  auto st = HB_TRY(store::queryStartSlice(s, out.pageSize, pageOffset(out.page, out.pageSize)));
  out.items = HB_TRY(readEntries(st));
  return true;
}

// Fills the page from the matches' keys (their number is the total), picking the page in
// memory.
Status pageFromKeys(Session& s, std::vector<PageKey> keys, EntryPage& out) {
  out.total = static_cast<int64_t>(keys.size());
  const auto first = static_cast<size_t>(pageOffset(out.page, out.pageSize));
  if (first >= keys.size()) return {};
  const size_t end = std::min(keys.size(), first + static_cast<size_t>(out.pageSize));
  std::partial_sort(keys.begin(), keys.begin() + static_cast<std::ptrdiff_t>(end), keys.end(),
                    pageOrder);
  for (size_t i = first; i < end; ++i) {
    auto st = HB_TRY(store::queryEntryByRowid(s, keys[i].rowid));
    for (auto& e : HB_TRY(readEntries(st))) out.items.push_back(std::move(e));
  }
  return {};
}

Status searchedPage(Session& s, const std::string& projectId, const std::string& needle,
                    EntryPage& out) {
  // One pass over the entries collects the start and rowid of every match. The text searched
  // is the project name, a space and the description, case folded (store/text_fold.hpp).
  std::vector<PageKey> keys;
  {
    auto st = HB_TRY(store::querySearchKeys(s, projectId, needle));
    while (HB_TRY(st.step()))
      keys.push_back(
          {st.isNull(0) ? std::nullopt : std::optional<double>(st.real(0)), st.int64(1)});
  }
  return pageFromKeys(s, std::move(keys), out);
}

// Whether a match of the folded text can run from the end of the folded project name across
// the joining space into the description: the text holds a space with the part before it at
// the name's end.
bool crossesJoin(std::string_view name, std::string_view folded) {
  for (size_t k = folded.find(' '); k != std::string_view::npos; k = folded.find(' ', k + 1)) {
    if (name.ends_with(folded.substr(0, k))) return true;
  }
  return false;
}

Result<std::vector<int64_t>> rowidsOf(Stmt st) {
  std::vector<int64_t> out;
  while (HB_TRY(st.step())) out.push_back(st.int64(0));
  return out;
}

// The rowids of the entries a search matches (sorted), found through the search index; nullopt
// when the index can't answer here and the search takes the one pass. A match lies in the
// description (the index answers exactly), in the project name (every entry of that project
// matches), or across the joining space (that project's entries are tested one by one).
Result<std::optional<std::vector<int64_t>>> indexedMatches(Session& s, const std::string& projectId,
                                                           const std::string& needle) {
  const std::string folded = foldCase(needle);
  const auto query = store::searchIndexQuery(folded);
  if (!query) return std::nullopt;
  // The index knows entries, not their projects: it answers only while every entry has one.
  if (HB_TRY(store::keptEntriesWithoutProject(s))) return std::nullopt;
  if (!HB_TRY(store::searchIndexPresent(s))) return std::nullopt;
  // Writes the entries noted since the last search into the index; should that fail (a file
  // opened read-only, a full disk), the index may be behind and the one pass answers.
  if (!store::syncSearchIndex(s)) return std::nullopt;
  std::vector<int64_t> rowids = HB_TRY(store::searchIndexMatches(s, *query));
  if (!projectId.empty()) {
    const auto own = HB_TRY(rowidsOf(HB_TRY(store::queryProjectRowids(s, projectId))));
    std::vector<int64_t> kept;
    std::set_intersection(rowids.begin(), rowids.end(), own.begin(), own.end(),
                          std::back_inserter(kept));
    rowids = std::move(kept);
  }
  std::vector<std::pair<std::string, std::string>> projects;  // id, name
  {
    auto st = HB_TRY(store::queryProjectNames(s));
    while (HB_TRY(st.step())) projects.emplace_back(st.text(0), st.text(1));
  }
  for (const auto& [id, name] : projects) {
    if (!projectId.empty() && id != projectId) continue;
    const std::string foldedName = foldCase(name);
    std::vector<int64_t> more;
    if (foldedName.find(folded) != std::string::npos)
      more = HB_TRY(rowidsOf(HB_TRY(store::queryProjectRowids(s, id))));
    else if (crossesJoin(foldedName, folded))
      more = HB_TRY(rowidsOf(HB_TRY(store::queryProjectMatches(s, id, name, folded))));
    rowids.insert(rowids.end(), more.begin(), more.end());
  }
  std::sort(rowids.begin(), rowids.end());
  rowids.erase(std::unique(rowids.begin(), rowids.end()), rowids.end());
  return rowids;
}

// Fills the page from the matching rowids (sorted). Each match's start costs a table lookup;
// walking the start index to the page's last match costs a step per entry passed, about 50
// times less each. So a common search's early pages come from the index, where the entries
// before them are few, and a rare one's from its matches.
Status pageFromMatches(Session& s, const std::vector<int64_t>& rowids, EntryPage& out) {
  out.total = static_cast<int64_t>(rowids.size());
  const auto first = static_cast<size_t>(pageOffset(out.page, out.pageSize));
  if (first >= rowids.size()) return {};
  const size_t end = std::min(rowids.size(), first + static_cast<size_t>(out.pageSize));
  const double entries = static_cast<double>(HB_TRY(store::countKeptEntries(s, "")));
  const double walked = static_cast<double>(end) * entries / static_cast<double>(rowids.size());
  if (walked > 50.0 * static_cast<double>(rowids.size())) {
    std::vector<PageKey> keys;
    keys.reserve(rowids.size());
    for (int64_t rowid : rowids) {
      auto st = HB_TRY(store::queryStartDay(s, rowid));
      if (!HB_TRY(st.step())) continue;  // gone since the index answered
      keys.push_back({st.isNull(0) ? std::nullopt : std::optional<double>(st.real(0)), rowid});
    }
    return pageFromKeys(s, std::move(keys), out);
  }
  std::vector<int64_t> page;
  {
    auto st = HB_TRY(store::queryRowidsInPageOrder(s));
    size_t seen = 0;
    while (seen < end && HB_TRY(st.step())) {
      if (!std::binary_search(rowids.begin(), rowids.end(), st.int64(0))) continue;
      if (seen++ >= first) page.push_back(st.int64(0));
    }
  }
  for (int64_t rowid : page) {
    auto st = HB_TRY(store::queryEntryByRowid(s, rowid));
    for (auto& e : HB_TRY(readEntries(st))) out.items.push_back(std::move(e));
  }
  return {};
}

}  // namespace

Result<EntryPage> App::ListEntriesPage(const std::string& projectId, const std::string& search,
                                       const std::string& from, const std::string& to, int64_t page,
                                       int64_t pageSize) {
  if (pageSize != 10 && pageSize != 25 && pageSize != 50 && pageSize != 100) pageSize = 25;
  if (page < 1) page = 1;
  std::string needle(trimSpace(search));
  std::optional<std::string> fromTs, toTs;
  if (!from.empty()) {
    auto t = parseRFC3339(from);
    if (!t) return fail(ErrorKind::Invalid, "from", "Start date is invalid.");
    fromTs = timestamp(*t);
  }
  if (!to.empty()) {
    auto t = parseRFC3339(to);
    if (!t) return fail(ErrorKind::Invalid, "to", "End date is invalid.");
    toTs = timestamp(*t);
  }
  EntryPage out;
  out.page = page;
  out.pageSize = pageSize;
  auto s = state_->conn();
  store::EntryFilter filter{projectId, needle, {}, fromTs, toTs};
  if (state_->fastStorage()) {
    // The kept totals count pages without dates and tell the search whether every entry has
    // its project.
    if (!needle.empty() || (!fromTs && !toTs)) HB_TRY(ensureProjectTotals(*s));
    std::optional<std::vector<int64_t>> matches;
    if (!needle.empty()) matches = HB_TRY(indexedMatches(*s, projectId, needle));
    if (!fromTs && !toTs) {
      // Without dates a search is its matches or one pass over the entries, the kept totals
      // give the count, and a page over all projects is a slice of the start index.
      if (matches) {
        HB_TRY(pageFromMatches(*s, *matches, out));
        return out;
      }
      if (!needle.empty()) {
        HB_TRY(searchedPage(*s, projectId, needle, out));
        return out;
      }
      out.total = HB_TRY(store::countKeptEntries(*s, projectId));
      if (projectId.empty() && HB_TRY(slicedPage(*s, out))) return out;
      auto st = HB_TRY(store::queryFilteredPage(*s, filter, pageSize, pageOffset(page, pageSize)));
      out.items = HB_TRY(readEntries(st));
      return out;
    }
    // With dates the search's matches bound the statement's rows.
    if (matches) filter.candidates = nlohmann::json(*matches).dump();
  }
  out.total = HB_TRY(store::countFiltered(*s, filter));
  auto st = HB_TRY(store::queryFilteredPage(*s, filter, pageSize, pageOffset(page, pageSize)));
  out.items = HB_TRY(readEntries(st));
  return out;
}

Result<std::vector<ReportEntry>> App::GetReportEntries(const std::string& projectId,
                                                       const std::string& startAt,
                                                       const std::string& endAt) {
  auto entries = HB_TRY(state_->reportEntries(projectId, startAt, endAt));
  const Billing billed = HB_TRY(state_->billing(entries));
  return withBilling(std::move(entries), billed);
}

Result<std::vector<Entry>> App::State::reportEntries(const std::string& projectId,
                                                     const std::string& startAt,
                                                     const std::string& endAt) {
  if (startAt.empty() && endAt.empty()) return queryEntries(projectId, 0);
  auto start = parseRFC3339(startAt);
  auto end = parseRFC3339(endAt);
  if (!start || !end || *end <= *start)
    return fail(ErrorKind::Invalid, "Choose a valid date range.");
  // With the extra indexes SQLite reads only the entries near the period from
  // entries_started_day: those that start before its end and end after its start, with a
  // margin of a second on both sides, as julianday() keeps milliseconds where the instants
  // have nanoseconds; clipToPeriod then decides exactly. An entry that ends after the start
  // began at most the longest entry (entries_span) before it, which bounds the index range
  // from below (a day of margin covers any rounding). The rows come in queryEntries' order, so
  // the result is the one of clipping the whole list. One difference: an entry far from the
  // period whose stored times don't parse is not read and no longer fails the call; the
  // service writes only valid times, and the schema keeps every end after its start.
  // Without that index (opened with the speedups off) the whole list is clipped.
  if (!fastStorage_) {
    return clipToPeriod(HB_TRY(queryEntries(projectId, 0)), *start, *end);
  }
  auto s = conn();
  auto st = HB_TRY(
      store::queryReportCandidates(*s, projectId, julianDay(*start), julianDay(*end), 1.0 / 86400));
  return clipToPeriod(HB_TRY(readEntries(st)), *start, *end);
}

Result<std::vector<Entry>> clipToPeriod(std::vector<Entry> entries, Instant start, Instant end) {
  // The kept entries move to the front of the same vector: no second list is allocated.
  size_t kept = 0;
  for (Entry& e : entries) {
    const Instant from = HB_TRY(parseStoredTime(e.startedAt));
    const Instant to = HB_TRY(parseStoredTime(e.endedAt));
    if (from >= end || to <= start) continue;  // kept: starts before end, ends after start
    const Instant clippedStart = std::max(from, start);
    const Instant clippedEnd = std::min(to, end);
    e.startedAt = timestamp(clippedStart);
    e.endedAt = timestamp(clippedEnd);
    e.durationSeconds = wholeSeconds(clippedStart, clippedEnd);
    auto value = checkedValueCents(e.durationSeconds, e.rateCents);
    if (!value) return fail(ErrorKind::Internal, kValueTooLargeMessage);
    e.valueCents = *value;
    if (&entries[kept] != &e) entries[kept] = std::move(e);
    ++kept;
  }
  entries.erase(entries.begin() + static_cast<std::ptrdiff_t>(kept), entries.end());
  return entries;
}

Result<Entry> App::SaveEntry(const Entry& in) {
  auto start = readInstant(in.startedAt);
  if (!start)
    return fail(ErrorKind::Invalid, "startedAt",
                instantMessage(start.error(), "Enter a valid start time."));
  auto end = readInstant(in.endedAt);
  if (!end && end.error() == InstantError::OutOfRange)
    return fail(ErrorKind::Invalid, "endedAt", kInstantRangeMessage);
  if (!end || *end <= *start)
    return fail(ErrorKind::Invalid, "endedAt", "End time must be after start time.");
  // The row check compares the stored texts, which within one second can sort against time.
  if (endSortingAfter(timestamp(*start), *end) != *end)
    return fail(ErrorKind::Invalid, "endedAt", kSameSecondMessage);
  if (in.description.size() > kMaxDescription)
    return fail(ErrorKind::Invalid, "description", limits::kDescriptionTooLong);
  if (in.rateCents < 0) return fail(ErrorKind::Invalid, "rateCents", "Enter a rate of 0 or more.");
  if (!rateWithinLimit(in.rateCents))
    return fail(ErrorKind::Invalid, "rateCents", kRateTooHighMessage);
  auto s = state_->conn();
  auto projectName = store::activeProjectName(*s, in.projectId);
  if (!projectName) return fail(ErrorKind::Invalid, "projectId", "Choose an active project.");
  Entry out = in;
  if (out.id.empty()) out.id = HB_TRY(newID());
  out.description = std::string(trimSpace(in.description));
  const Instant nowInstant = state_->now();
  std::string now = timestamp(nowInstant);
  auto tx = HB_TRY(s->begin());
  const auto before = HB_TRY(store::entryImage(*s, out.id));
  HB_TRY(store::upsertEntry(
      *s,
      {out.id, out.projectId, out.description, timestamp(*start), timestamp(*end), out.rateCents},
      now));
  auto changes = HB_TRY(store::ChangeWriter::open(*s, nowInstant));
  HB_TRY(changes.recordEntry(*s, out.id, before ? store::change::kEdited : store::change::kCreated,
                             store::change::kByHand, before));
  HB_TRY(changes.finish(*s));
  HB_TRY(tx.commit());
  out.projectName = *projectName;
  out.durationSeconds = wholeSeconds(*start, *end);
  out.valueCents = valueCents(out.durationSeconds, out.rateCents);  // exact below the ceiling
  return out;
}

Status App::DeleteEntry(const std::string& id) {
  auto s = state_->conn();
  auto tx = HB_TRY(s->begin());
  const auto before = HB_TRY(store::entryImage(*s, id));
  HB_TRY(store::deleteEntry(*s, id));
  if (before) {
    auto changes = HB_TRY(store::ChangeWriter::open(*s, state_->now()));
    HB_TRY(changes.record(*s, store::change::kEntry, id, store::change::kDeleted,
                          store::change::kByHand, before, std::nullopt));
    HB_TRY(changes.finish(*s));
  }
  return tx.commit();
}

}  // namespace hb
