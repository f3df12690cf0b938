// Time entries: the short list, the filtered page, the report selection, save and delete.

#include <algorithm>

#include "app/app.hpp"

namespace hb {

namespace {

constexpr size_t kMaxDescription = 2000;

constexpr const char* kEntriesJoin = " FROM entries e JOIN projects p ON p.id=e.project_id";

constexpr const char* kEntryColumns =
    "e.id,e.project_id,p.name,e.description,e.started_at,e.ended_at,e.rate_cents";

// A stored start or end time; the error names the text.
Result<Instant> parseStoredTime(const std::string& text) {
  auto t = parseRFC3339(text);
  if (!t) return fail("parsing time " + quote(text) + ": not an RFC 3339 time stamp");
  return *t;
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
  e.valueCents = valueCents(e.durationSeconds, e.rateCents);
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

Result<std::vector<Entry>> App::ListEntries(const std::string& projectId, int64_t length) {
  if (length < 1 || length > 2000) length = 500;
  return listEntries(projectId, length);
}

Result<std::vector<Entry>> App::listEntries(const std::string& projectId, int64_t length) {
  // ?1 project, ?2 length.
  auto s = conn();
  auto st = s->query(std::string("SELECT ") + kEntryColumns + kEntriesJoin +
                         (projectId.empty() ? "" : " WHERE e.project_id=?1") +
                         listOrder(projectId) + " LIMIT ?2",
                     projectId, length > 0 ? length : int64_t{-1});
  if (!st) return std::unexpected(st.error());
  return readEntries(*st);
}

Result<EntryPage> App::ListEntriesPage(const std::string& projectId, const std::string& search,
                                       const std::string& from, const std::string& to, int64_t page,
                                       int64_t pageSize) {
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
  EntryPage out;
  out.page = page;
  out.pageSize = pageSize;
  auto s = conn();
  {
    // Without a search or a date range the count walks each project's range of
    // entries_project_started (projects first, CROSS JOIN keeps that order) instead of
    // looking up the project of every entry; the number is the same.
    const bool plainCount = needle.empty() && !fromTs && !toTs;
    auto st = s->query(std::string("SELECT COUNT(*)") +
                           (plainCount ? " FROM projects p CROSS JOIN entries e ON p.id=e.project_id"
                                       : kEntriesJoin) +
                           filter,
                       projectId, needle, fromTs, toTs);
    if (!st) return std::unexpected(st.error());
    auto row = st->step();
    if (!row) return std::unexpected(row.error());
    out.total = st->int64(0);
  }
  // Equal instants in insertion order (rowid), the order a scan of the table gives them.
  // With a search and no date range, walking the start index costs a table lookup per entry
  // until the page is full: cheap when the text is common, dear when it is rare. When fewer
  // than one in ten matches fall before the page's end, one pass over the table that keeps
  // the best rows is cheaper; the unary + keeps SQLite off the index (same values, same order).
  const bool scanAll = !needle.empty() && !fromTs && !toTs && out.total < 10 * pageSize * page;
  auto st = s->query(std::string("SELECT ") + kEntryColumns + kEntriesJoin + filter +
                         (scanAll ? " ORDER BY +julianday(e.started_at) DESC,e.rowid"
                                  : " ORDER BY julianday(e.started_at) DESC,e.rowid") +
                         " LIMIT ?5 OFFSET ?6",
                     projectId, needle, fromTs, toTs, pageSize, pageSize * (page - 1));
  if (!st) return std::unexpected(st.error());
  auto items = readEntries(*st);
  if (!items) return std::unexpected(items.error());
  out.items = std::move(*items);
  return out;
}

Result<std::vector<Entry>> App::GetReportEntries(const std::string& projectId,
                                                 const std::string& startAt,
                                                 const std::string& endAt) {
  return reportEntries(projectId, startAt, endAt);
}

Result<std::vector<Entry>> App::reportEntries(const std::string& projectId,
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
  std::optional<std::vector<Entry>> candidates;
  {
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
    auto rows = st ? readEntries(*st) : Result<std::vector<Entry>>(std::unexpected(st.error()));
    if (rows)
      candidates = std::move(*rows);
    else if (!rows.error().message.starts_with("no such index"))
      return std::unexpected(rows.error());
  }
  if (!candidates) {
    auto all = listEntries(projectId, 0);
    if (!all) return std::unexpected(all.error());
    candidates = std::move(*all);
  }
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
    e.valueCents = valueCents(e.durationSeconds, e.rateCents);
    if (&entries[kept] != &e) entries[kept] = std::move(e);
    ++kept;
  }
  entries.erase(entries.begin() + static_cast<std::ptrdiff_t>(kept), entries.end());
  return entries;
}

Result<Entry> App::SaveEntry(const Entry& in) {
  auto start = parseRFC3339(in.startedAt);
  if (!start) return fail("Enter a valid start time.");
  auto end = parseRFC3339(in.endedAt);
  if (!end || *end <= *start) return fail("End time must be after start time.");
  if (in.description.size() > kMaxDescription)
    return fail("Description must be 2,000 characters or fewer.");
  if (in.rateCents < 0) return fail("Enter a rate of 0 or more.");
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
  out.valueCents = valueCents(out.durationSeconds, out.rateCents);
  return out;
}

Status App::DeleteEntry(const std::string& id) {
  auto s = conn();
  return s->run("DELETE FROM entries WHERE id=?", id);
}

}  // namespace hb
