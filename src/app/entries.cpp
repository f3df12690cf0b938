// Time entries: the short list, the filtered page, the report selection, save and delete.
// The rules and the paging live here; the statements are in store/entry_queries.

#include <algorithm>

#include "app/state.hpp"
#include "core/ids.hpp"
#include "core/limits.hpp"
#include "core/utf8.hpp"
#include "store/database.hpp"
#include "store/entry_queries.hpp"
#include "store/project_totals.hpp"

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

// An instant as a Julian day number, the scale of SQLite's julianday().
double julianDay(Instant t) {
  return std::chrono::duration<double, std::ratio<86400>>(t.time_since_epoch()).count() + 2440587.5;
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

Status searchedPage(Session& s, const std::string& projectId, const std::string& needle,
                    EntryPage& out) {
  // One pass over the entries collects the start and rowid of every match: their number is
  // the total, and the page is picked from them in memory. The text searched is the project
  // name, a space and the description, with ASCII letters folded (SQLite's lower()). Without
  // a space in the search text a match lies in the name or in the description: the names are
  // looked at once, before the pass, and the descriptions through LIKE, which folds the same
  // letters and copies nothing. LIKE stops at a NUL character, so while some description
  // holds one, such descriptions are also matched the long way.
  store::SearchPlan plan;
  if (needle.find(' ') == std::string::npos && needle.size() <= 1000) {
    plan.viaLike = true;
    plan.nameMatches = HB_TRY(store::projectNameContains(s, needle));
    plan.nulDescriptions = HB_TRY(descriptionsHoldNul(s));
  }
  std::vector<PageKey> keys;
  {
    auto st = HB_TRY(store::querySearchKeys(s, projectId, needle, plan));
    while (HB_TRY(st.step()))
      keys.push_back(
          {st.isNull(0) ? std::nullopt : std::optional<double>(st.real(0)), st.int64(1)});
  }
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
  // Without dates the kept totals give the count, a search is one pass over the entries, and
  // a page over all projects is a slice of the start index.
  bool counted = false;
  if (state_->fastStorage() && !fromTs && !toTs) {
    HB_TRY(ensureProjectTotals(*s));
    if (!needle.empty()) {
      HB_TRY(searchedPage(*s, projectId, needle, out));
      return out;
    }
    out.total = HB_TRY(store::countKeptEntries(*s, projectId));
    counted = true;
    if (projectId.empty()) {
      if (HB_TRY(slicedPage(*s, out))) return out;
    }
  }
  const store::EntryFilter filter{projectId, needle, fromTs, toTs};
  if (!counted) out.total = HB_TRY(store::countFiltered(*s, filter));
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
  std::string now = timestamp(state_->now());
  HB_TRY(store::upsertEntry(
      *s,
      {out.id, out.projectId, out.description, timestamp(*start), timestamp(*end), out.rateCents},
      now));
  out.projectName = *projectName;
  out.durationSeconds = wholeSeconds(*start, *end);
  out.valueCents = valueCents(out.durationSeconds, out.rateCents);  // exact below the ceiling
  return out;
}

Status App::DeleteEntry(const std::string& id) {
  auto s = state_->conn();
  return store::deleteEntry(*s, id);
}

}  // namespace hb
