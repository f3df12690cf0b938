// Time entries: the short list, the filtered page, the report selection, save and delete.

#include <algorithm>

#include "app/limits.hpp"
#include "app/service_state.hpp"
#include "store/database.hpp"
#include "store/project_totals.hpp"

namespace hb {

namespace {

using limits::kMaxDescription;
constexpr const char* kSameSecondMessage =
    "The end falls in the start’s second in a way that can’t be stored. Move the end to the next "
    "second.";

constexpr const char* kEntriesJoin = " FROM entries e JOIN projects p ON p.id=e.project_id";

constexpr const char* kEntryColumns =
    "e.id,e.project_id,p.name,e.description,e.started_at,e.ended_at,e.rate_cents";

// A stored start or end time; the error names the text.
Result<Instant> parseStoredTime(const std::string& text) {
  auto t = parseRFC3339(text);
  if (!t) return fail("parsing time " + quote(text) + ": not an RFC 3339 time stamp");
  return *t;
}

// The message for a text that gave no instant: its own for a malformed one.
const char* instantMessage(InstantError why, const char* malformed) {
  return why == InstantError::OutOfRange ? kInstantRangeMessage : malformed;
}

// The order of listEntries and of everything that must match it. Equal start texts come by
// project id and then in insertion order (rowid), as the project index has always given
// them; spelled out, that order holds whichever index SQLite walks. Within one project the
// project id is the same for all, and the list is a range of that index.
const char* listOrder(const std::string& projectId) {
  return projectId.empty() ? " ORDER BY e.started_at DESC,e.project_id,e.rowid"
                           : " ORDER BY e.started_at DESC,e.rowid";
}

// An instant as a Julian day number, the scale of SQLite's julianday().
double julianDay(Instant t) {
  return std::chrono::duration<double, std::ratio<86400>>(t.time_since_epoch()).count() + 2440587.5;
}

// Reads one joined entry row and computes its duration and value from the stored texts.
Result<Entry> readEntry(const Stmt& st) {
  Entry e;
  e.id = st.text(0);
  e.projectId = st.text(1);
  e.projectName = st.text(2);
  e.description = st.text(3);
  e.startedAt = st.text(4);
  e.endedAt = st.text(5);
  e.rateCents = st.int64(6);
  auto start = parseStoredTime(e.startedAt);
  if (!start) return std::unexpected(start.error());
  auto end = parseStoredTime(e.endedAt);
  if (!end) return std::unexpected(end.error());
  e.durationSeconds = wholeSeconds(*start, *end);
  auto value = checkedValueCents(e.durationSeconds, e.rateCents);
  if (!value) return fail(kValueTooLargeMessage);
  e.valueCents = *value;
  return e;
}

Result<std::vector<Entry>> readEntries(Stmt& st) {
  std::vector<Entry> out;
  for (;;) {
    auto row = st.step();
    if (!row) return std::unexpected(row.error());
    if (!*row) return out;
    auto e = readEntry(st);
    if (!e) return std::unexpected(e.error());
    out.push_back(std::move(*e));
  }
}

}  // namespace

Result<std::vector<Entry>> Service::ListEntries(const std::string& projectId, int64_t length) {
  if (length < 1 || length > 2000) length = 500;
  return listEntries(projectId, length);
}

Result<std::vector<Entry>> Service::listEntries(const std::string& projectId, int64_t length) {
  // ?1 project, ?2 length.
  auto s = conn();
  auto st = s->query(std::string("SELECT ") + kEntryColumns + kEntriesJoin +
                         (projectId.empty() ? "" : " WHERE e.project_id=?1") +
                         listOrder(projectId) + " LIMIT ?2",
                     projectId, length > 0 ? length : int64_t{-1});
  if (!st) return std::unexpected(st.error());
  return readEntries(*st);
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

// A LIKE pattern that matches the text anywhere, with \ escaping the pattern characters.
std::string containsPattern(std::string_view text) {
  std::string out = "%";
  for (char c : text) {
    if (c == '%' || c == '_' || c == '\\') out += '\\';
    out += c;
  }
  return out + "%";
}

}  // namespace

Result<EntryPage> Service::ListEntriesPage(const std::string& projectId, const std::string& search,
                                           const std::string& from, const std::string& to,
                                           int64_t page, int64_t pageSize) {
  if (pageSize != 10 && pageSize != 25 && pageSize != 50 && pageSize != 100) pageSize = 25;
  if (page < 1) page = 1;
  std::string needle(trimSpace(search));
  std::optional<std::string> fromTs, toTs;
  if (!from.empty()) {
    auto t = parseRFC3339(from);
    if (!t) return fail("Start date is invalid.");
    fromTs = timestamp(*t);
  }
  if (!to.empty()) {
    auto t = parseRFC3339(to);
    if (!t) return fail("End date is invalid.");
    toTs = timestamp(*t);
  }
  EntryPage out;
  out.page = page;
  out.pageSize = pageSize;
  auto s = conn();
  // Without dates the kept totals give the count, a search is one pass over the entries, and
  // a page over all projects is a slice of the start index.
  bool counted = false;
  if (fastStorage && !fromTs && !toTs) {
    if (auto r = ensureProjectTotals(*s); !r) return std::unexpected(r.error());
    if (!needle.empty()) {
      if (auto r = searchedPage(*s, projectId, needle, out); !r) return std::unexpected(r.error());
      return out;
    }
    // The sum of the kept per-project counts of the projects that exist.
    auto total = s->queryInt(
        "SELECT IFNULL(SUM(t.entries),0) FROM temp.project_totals t"
        " JOIN projects p ON p.id=t.project_id WHERE ?1='' OR t.project_id=?1",
        projectId);
    if (!total) return std::unexpected(total.error());
    out.total = *total;
    counted = true;
    if (projectId.empty()) {
      auto sliced = slicedPage(*s, out);
      if (!sliced) return std::unexpected(sliced.error());
      if (*sliced) return out;
    }
  }
  // ?1 project, ?2 search, ?3 from, ?4 to. Instants compare as Julian day numbers. Only the
  // filters given are part of the text, so that SQLite can pick an index for each combination
  // (the parameters of the others are bound but unused).
  std::string filter = " WHERE 1";
  if (!projectId.empty()) filter += " AND e.project_id=?1";
  if (!needle.empty()) filter += " AND instr(lower(p.name||' '||e.description),lower(?2))>0";
  if (fromTs) {
    // An entry that ends after from starts after from minus the longest entry; saying so
    // lets the start index bound the range (a day of margin covers any rounding).
    filter +=
        " AND julianday(e.ended_at)>julianday(?3)"
        " AND julianday(e.started_at)>julianday(?3)-1-"
        "(SELECT MAX(julianday(ended_at)-julianday(started_at)) FROM entries)";
  }
  if (toTs) filter += " AND julianday(e.started_at)<julianday(?4)";
  if (!counted) {
    auto total = s->queryInt(std::string("SELECT COUNT(*)") + kEntriesJoin + filter, projectId,
                             needle, fromTs, toTs);
    if (!total) return std::unexpected(total.error());
    out.total = *total;
  }
  // Equal instants in insertion order (rowid), the order a scan of the table gives them.
  auto st = s->query(std::string("SELECT ") + kEntryColumns + kEntriesJoin + filter +
                         " ORDER BY julianday(e.started_at) DESC,e.rowid LIMIT ?5 OFFSET ?6",
                     projectId, needle, fromTs, toTs, pageSize, pageOffset(page, pageSize));
  if (!st) return std::unexpected(st.error());
  auto items = readEntries(*st);
  if (!items) return std::unexpected(items.error());
  out.items = std::move(*items);
  return out;
}

Result<bool> Service::slicedPage(Session& s, EntryPage& out) {
  // Over all projects the page is a slice of entries_started_day, read from the index alone
  // however deep it lies, then joined. That skips the join for the entries before the page,
  // which is only right when every entry has its project: the kept counts tell.
  auto orphans = s.queryInt(
      "SELECT EXISTS(SELECT 1 FROM temp.project_totals t WHERE t.entries>0"
      " AND NOT EXISTS(SELECT 1 FROM projects p WHERE p.id=t.project_id))");
  if (!orphans) return std::unexpected(orphans.error());
  if (*orphans != 0) return false;
  auto st = s.query(std::string("SELECT ") + kEntryColumns + kEntriesJoin +
                        " WHERE e.rowid IN (SELECT rowid FROM entries"
                        " ORDER BY julianday(started_at) DESC,rowid LIMIT ?1 OFFSET ?2)"
                        " ORDER BY julianday(e.started_at) DESC,e.rowid",
                    out.pageSize, pageOffset(out.page, out.pageSize));
  if (!st) return std::unexpected(st.error());
  auto items = readEntries(*st);
  if (!items) return std::unexpected(items.error());
  out.items = std::move(*items);
  return true;
}

Status Service::searchedPage(Session& s, const std::string& projectId, const std::string& needle,
                             EntryPage& out) {
  // One pass over the entries collects the start and rowid of every match: their number is
  // the total, and the page is picked from them in memory. The text searched is the project
  // name, a space and the description, with ASCII letters folded (SQLite's lower()). Without
  // a space in the search text a match lies in the name or in the description: the names are
  // looked at once, before the pass, and the descriptions through LIKE, which folds the same
  // letters and copies nothing. LIKE stops at a NUL character, so while some description
  // holds one, such descriptions are also matched the long way.
  std::string match = "instr(lower(p.name||' '||e.description),lower(?2))>0";
  if (needle.find(' ') == std::string::npos && needle.size() <= 1000) {
    auto named = s.queryInt(
        "SELECT EXISTS(SELECT 1 FROM projects WHERE instr(lower(name),lower(?))>0)", needle);
    if (!named) return std::unexpected(named.error());
    auto nul = descriptionsHoldNul(s);
    if (!nul) return std::unexpected(nul.error());
    std::string parts = "e.description LIKE ?3 ESCAPE '\\'";
    if (*named != 0)
      parts += " OR e.project_id IN (SELECT id FROM projects WHERE instr(lower(name),lower(?2))>0)";
    if (*nul) parts += " OR (instr(e.description,char(0))>0 AND " + match + ")";
    match = "(" + parts + ")";
  }
  // Over all projects the entries are read in table order, each looking up its project.
  std::string sql = "SELECT julianday(e.started_at),e.rowid FROM entries e " +
                    std::string(projectId.empty() ? "CROSS JOIN" : "JOIN") +
                    " projects p ON p.id=e.project_id WHERE " + match +
                    (projectId.empty() ? "" : " AND e.project_id=?1");
  std::vector<PageKey> keys;
  {
    auto st = s.query(sql, projectId, needle, containsPattern(needle));
    if (!st) return std::unexpected(st.error());
    for (;;) {
      auto row = st->step();
      if (!row) return std::unexpected(row.error());
      if (!*row) break;
      keys.push_back(
          {st->isNull(0) ? std::nullopt : std::optional<double>(st->real(0)), st->int64(1)});
    }
  }
  out.total = static_cast<int64_t>(keys.size());
  const auto first = static_cast<size_t>(pageOffset(out.page, out.pageSize));
  if (first >= keys.size()) return {};
  const size_t end = std::min(keys.size(), first + static_cast<size_t>(out.pageSize));
  std::partial_sort(keys.begin(), keys.begin() + static_cast<std::ptrdiff_t>(end), keys.end(),
                    pageOrder);
  for (size_t i = first; i < end; ++i) {
    auto st = s.query(std::string("SELECT ") + kEntryColumns + kEntriesJoin + " WHERE e.rowid=?",
                      keys[i].rowid);
    if (!st) return std::unexpected(st.error());
    auto items = readEntries(*st);
    if (!items) return std::unexpected(items.error());
    for (auto& e : *items) out.items.push_back(std::move(e));
  }
  return {};
}

Result<std::vector<Entry>> Service::GetReportEntries(const std::string& projectId,
                                                     const std::string& startAt,
                                                     const std::string& endAt) {
  return reportEntries(projectId, startAt, endAt);
}

Result<std::vector<Entry>> Service::reportEntries(const std::string& projectId,
                                                  const std::string& startAt,
                                                  const std::string& endAt) {
  if (startAt.empty() && endAt.empty()) return listEntries(projectId, 0);
  auto start = parseRFC3339(startAt);
  auto end = parseRFC3339(endAt);
  if (!start || !end || *end <= *start) return fail("Choose a valid date range.");
  // With the extra indexes SQLite reads only the entries near the period from
  // entries_started_day: those that start before its end and end after its start, with a
  // margin of a second on both sides, as julianday() keeps milliseconds where the instants
  // have nanoseconds; clipToPeriod then decides exactly. An entry that ends after the start
  // began at most the longest entry (entries_span) before it, which bounds the index range
  // from below (a day of margin covers any rounding). The rows come in listEntries' order, so
  // the result is the one of clipping the whole list. One difference: an entry far from the
  // period whose stored times don't parse is not read and no longer fails the call; the
  // service writes only valid times, and the schema keeps every end after its start.
  // Without that index (opened with the speedups off) the whole list is clipped.
  if (!fastStorage) {
    auto all = listEntries(projectId, 0);
    if (!all) return std::unexpected(all.error());
    return clipToPeriod(std::move(*all), *start, *end);
  }
  // ?1 project, ?2 start and ?3 end as Julian day numbers, ?4 the margin in days.
  auto s = conn();
  auto st = s->query(
      std::string("SELECT ") + kEntryColumns +
          " FROM entries e INDEXED BY entries_started_day JOIN projects p ON p.id=e.project_id"
          " WHERE julianday(e.started_at)<?3+?4"
          " AND julianday(e.started_at)>?2-1-"
          "(SELECT MAX(julianday(ended_at)-julianday(started_at)) FROM entries)"
          " AND julianday(e.ended_at)>?2-?4" +
          (projectId.empty() ? "" : " AND e.project_id=?1") + listOrder(projectId),
      projectId, julianDay(*start), julianDay(*end), 1.0 / 86400);
  if (!st) return std::unexpected(st.error());
  auto candidates = readEntries(*st);
  if (!candidates) return std::unexpected(candidates.error());
  return clipToPeriod(std::move(*candidates), *start, *end);
}

Result<std::vector<Entry>> clipToPeriod(std::vector<Entry> entries, Instant start, Instant end) {
  // The kept entries move to the front of the same vector: no second list is allocated.
  size_t kept = 0;
  for (Entry& e : entries) {
    auto from = parseStoredTime(e.startedAt);
    if (!from) return std::unexpected(from.error());
    auto to = parseStoredTime(e.endedAt);
    if (!to) return std::unexpected(to.error());
    if (*from >= end || *to <= start) continue;  // kept: starts before end, ends after start
    const Instant clippedStart = std::max(*from, start);
    const Instant clippedEnd = std::min(*to, end);
    e.startedAt = timestamp(clippedStart);
    e.endedAt = timestamp(clippedEnd);
    e.durationSeconds = wholeSeconds(clippedStart, clippedEnd);
    auto value = checkedValueCents(e.durationSeconds, e.rateCents);
    if (!value) return fail(kValueTooLargeMessage);
    e.valueCents = *value;
    if (&entries[kept] != &e) entries[kept] = std::move(e);
    ++kept;
  }
  entries.erase(entries.begin() + static_cast<std::ptrdiff_t>(kept), entries.end());
  return entries;
}

Result<Entry> Service::SaveEntry(const Entry& in) {
  auto start = readInstant(in.startedAt);
  if (!start) return fail(instantMessage(start.error(), "Enter a valid start time."));
  auto end = readInstant(in.endedAt);
  if (!end && end.error() == InstantError::OutOfRange) return fail(kInstantRangeMessage);
  if (!end || *end <= *start) return fail("End time must be after start time.");
  // The row check compares the stored texts, which within one second can sort against time.
  if (endSortingAfter(timestamp(*start), *end) != *end) return fail(kSameSecondMessage);
  if (in.description.size() > kMaxDescription)
    return fail(ErrorKind::Invalid, limits::kDescriptionTooLong);
  if (in.rateCents < 0) return fail("Enter a rate of 0 or more.");
  if (!rateWithinLimit(in.rateCents)) return fail(kRateTooHighMessage);
  auto s = conn();
  std::string projectName;
  {
    auto st =
        s->query("SELECT name FROM projects WHERE id=? AND archived_at IS NULL", in.projectId);
    if (!st) return fail("Choose an active project.");
    auto row = st->step();
    if (!row || !*row) return fail("Choose an active project.");
    projectName = st->text(0);
  }
  Entry out = in;
  if (out.id.empty()) {
    auto id = newID();
    if (!id) return std::unexpected(id.error());
    out.id = *id;
  }
  out.description = std::string(trimSpace(in.description));
  std::string now = timestamp(clock());
  auto r = s->run(
      "INSERT INTO entries(id,project_id,description,started_at,ended_at,rate_cents,created_at,"
      "updated_at) VALUES(?,?,?,?,?,?,?,?) ON CONFLICT(id) DO UPDATE SET "
      "project_id=excluded.project_id,description=excluded.description,"
      "started_at=excluded.started_at,ended_at=excluded.ended_at,rate_cents=excluded.rate_cents,"
      "updated_at=excluded.updated_at",
      out.id, out.projectId, out.description, timestamp(*start), timestamp(*end), out.rateCents,
      now, now);
  if (!r) return std::unexpected(r.error());
  out.projectName = projectName;
  out.durationSeconds = wholeSeconds(*start, *end);
  out.valueCents = valueCents(out.durationSeconds, out.rateCents);  // exact below the ceiling
  return out;
}

Status Service::DeleteEntry(const std::string& id) {
  auto s = conn();
  return s->run("DELETE FROM entries WHERE id=?", id);
}

}  // namespace hb
