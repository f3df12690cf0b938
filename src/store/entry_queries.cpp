#include "store/entry_queries.hpp"

namespace hb::store {

namespace {

constexpr const char* kEntriesJoin = " FROM entries e JOIN projects p ON p.id=e.project_id";

constexpr const char* kEntryColumns =
    "e.id,e.project_id,p.name,e.description,e.started_at,e.ended_at,e.rate_cents";

std::string selectEntries() {
  return std::string("SELECT ") + kEntryColumns + kEntriesJoin;
}

// The order of the entry list and of everything that must match it. Equal start texts come
// by project id and then in insertion order (rowid), as the project index has always given
// them; spelled out, that order holds whichever index SQLite walks. Within one project the
// project id is the same for all, and the list is a range of that index.
const char* listOrder(const std::string& projectId) {
  return projectId.empty() ? " ORDER BY e.started_at DESC,e.project_id,e.rowid"
                           : " ORDER BY e.started_at DESC,e.rowid";
}

// The search's test: the project name, a space and the description, case folded, contain the
// folded search text (?2).
constexpr const char* kSearchMatch = "instr(fold_case(p.name||' '||e.description),fold_case(?2))>0";

// ?1 project, ?2 search, ?3 from, ?4 to, ?7 the search's candidates. Instants compare as Julian
// day numbers. Only the filters given are part of the text (the parameters of the others are
// bound but unused).
std::string filterClause(const EntryFilter& f) {
  std::string filter = " WHERE 1";
  if (!f.projectId.empty()) filter += " AND e.project_id=?1";
  if (!f.needle.empty()) {
    if (f.candidates) filter += " AND e.rowid IN (SELECT value FROM json_each(?7))";
    filter += std::string(" AND ") + kSearchMatch;
  }
  if (f.from) {
    // An entry that ends after from starts after from minus the longest entry; saying so
    // lets the start index bound the range (a day of margin covers any rounding).
    filter +=
        " AND julianday(e.ended_at)>julianday(?3)"
        " AND julianday(e.started_at)>julianday(?3)-1-"
        "(SELECT MAX(julianday(ended_at)-julianday(started_at)) FROM entries)";
  }
  if (f.to) filter += " AND julianday(e.started_at)<julianday(?4)";
  return filter;
}

}  // namespace

Entry entryColumns(const Stmt& st) {
  Entry e;
  e.id = st.text(0);
  e.projectId = st.text(1);
  e.projectName = st.text(2);
  e.description = st.text(3);
  e.startedAt = st.text(4);
  e.endedAt = st.text(5);
  e.rateCents = st.int64(6);
  return e;
}

Result<Stmt> queryEntryList(Session& s, const std::string& projectId, int64_t limit) {
  // ?1 project, ?2 length.
  return s.query(selectEntries() + (projectId.empty() ? "" : " WHERE e.project_id=?1") +
                     listOrder(projectId) + " LIMIT ?2",
                 projectId, limit);
}

Result<int64_t> countFiltered(Session& s, const EntryFilter& f) {
  return s.queryInt(std::string("SELECT COUNT(*)") + kEntriesJoin + filterClause(f), f.projectId,
                    f.needle, f.from, f.to, nullptr, nullptr, f.candidates);
}

Result<Stmt> queryFilteredPage(Session& s, const EntryFilter& f, int64_t limit, int64_t offset) {
  // Equal instants in insertion order (rowid), the order a scan of the table gives them.
  return s.query(selectEntries() + filterClause(f) +
                     " ORDER BY julianday(e.started_at) DESC,e.rowid LIMIT ?5 OFFSET ?6",
                 f.projectId, f.needle, f.from, f.to, limit, offset, f.candidates);
}

Result<int64_t> countKeptEntries(Session& s, const std::string& projectId) {
  // The sum of the kept per-project counts of the projects that exist.
  return s.queryInt(
      "SELECT IFNULL(SUM(t.entries),0) FROM temp.project_totals t"
      " JOIN projects p ON p.id=t.project_id WHERE ?1='' OR t.project_id=?1",
      projectId);
}

Result<bool> keptEntriesWithoutProject(Session& s) {
  return HB_TRY(s.queryInt("SELECT EXISTS(SELECT 1 FROM temp.project_totals t WHERE t.entries>0"
                           " AND NOT EXISTS(SELECT 1 FROM projects p WHERE p.id=t.project_id))")) !=
         0;
}

Result<Stmt> queryStartSlice(Session& s, int64_t limit, int64_t offset) {
  return s.query(selectEntries() +
                     " WHERE e.rowid IN (SELECT rowid FROM entries"
                     " ORDER BY julianday(started_at) DESC,rowid LIMIT ?1 OFFSET ?2)"
                     " ORDER BY julianday(e.started_at) DESC,e.rowid",
                 limit, offset);
}

Result<Stmt> querySearchKeys(Session& s, const std::string& projectId, const std::string& needle) {
  // Over all projects the entries are read in table order, each looking up its project.
  std::string sql = "SELECT julianday(e.started_at),e.rowid FROM entries e " +
                    std::string(projectId.empty() ? "CROSS JOIN" : "JOIN") +
                    " projects p ON p.id=e.project_id WHERE " + kSearchMatch +
                    (projectId.empty() ? "" : " AND e.project_id=?1");
  return s.query(sql, projectId, needle);
}

Result<Stmt> queryProjectMatches(Session& s, const std::string& projectId,
                                 const std::string& projectName, const std::string& folded) {
  return s.query(
      "SELECT rowid FROM entries WHERE project_id=?1"
      " AND instr(fold_case(?3||' '||description),?2)>0",
      projectId, folded, projectName);
}

Result<Stmt> queryProjectRowids(Session& s, const std::string& projectId) {
  return s.query("SELECT rowid FROM entries WHERE project_id=? ORDER BY rowid", projectId);
}

Result<Stmt> queryProjectNames(Session& s) {
  return s.query("SELECT id,name FROM projects");
}

Result<Stmt> queryStartDay(Session& s, int64_t rowid) {
  return s.query("SELECT julianday(started_at) FROM entries WHERE rowid=?", rowid);
}

Result<Stmt> queryRowidsInPageOrder(Session& s) {
  return s.query("SELECT rowid FROM entries ORDER BY julianday(started_at) DESC,rowid");
}

Result<Stmt> queryEntryByRowid(Session& s, int64_t rowid) {
  return s.query(selectEntries() + " WHERE e.rowid=?", rowid);
}

Result<Stmt> queryReportCandidates(Session& s, const std::string& projectId, double startDay,
                                   double endDay, double marginDays) {
  // ?1 project, ?2 start and ?3 end as Julian day numbers, ?4 the margin in days.
  return s.query(
      std::string("SELECT ") + kEntryColumns +
          " FROM entries e INDEXED BY entries_started_day JOIN projects p ON p.id=e.project_id"
          " WHERE julianday(e.started_at)<?3+?4"
          " AND julianday(e.started_at)>?2-1-"
          "(SELECT MAX(julianday(ended_at)-julianday(started_at)) FROM entries)"
          " AND julianday(e.ended_at)>?2-?4" +
          (projectId.empty() ? "" : " AND e.project_id=?1") + listOrder(projectId),
      projectId, startDay, endDay, marginDays);
}

Result<std::string> activeProjectName(Session& s, const std::string& projectId) {
  auto st =
      HB_TRY(s.queryOne("SELECT name FROM projects WHERE id=? AND archived_at IS NULL", projectId));
  return st.text(0);
}

Status upsertEntry(Session& s, const EntryWrite& e, const std::string& now) {
  return s.run(
      "INSERT INTO entries(id,project_id,description,started_at,ended_at,rate_cents,created_at,"
      "updated_at) VALUES(?,?,?,?,?,?,?,?) ON CONFLICT(id) DO UPDATE SET "
      "project_id=excluded.project_id,description=excluded.description,"
      "started_at=excluded.started_at,ended_at=excluded.ended_at,rate_cents=excluded.rate_cents,"
      "updated_at=excluded.updated_at",
      e.id, e.projectId, e.description, e.startedAt, e.endedAt, e.rateCents, now, now);
}

Status deleteEntry(Session& s, const std::string& id) {
  return s.run("DELETE FROM entries WHERE id=?", id);
}

}  // namespace hb::store
