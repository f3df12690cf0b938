/*
 * Reads and writes the settings row (id 1) and the projects table, and lists projects with their
 * hours and values, taken either from the totals the connection keeps in temp.project_totals or
 * summed from the entries directly. listProjects makes the kept totals ready (ensureProjectTotals)
 * before it reads them. Both of its queries give the sums at the same column positions, so one
 * loop reads either.
 */
#include "store/project_queries.hpp"

#include "store/project_totals.hpp"

namespace hb::store {

Result<Settings> readSettings(Session& s) {
  auto st = HB_TRY(s.queryOne("SELECT currency,global_rate_cents FROM settings WHERE id=1"));
  return Settings{st.text(0), st.int64(1)};
}

Result<std::string> readCurrency(Session& s) {
  auto st = HB_TRY(s.queryOne("SELECT currency FROM settings WHERE id=1"));
  return st.text(0);
}

Status writeSettings(Session& s, const std::string& currency, int64_t globalRateCents) {
  return s.run("UPDATE settings SET currency=?,global_rate_cents=? WHERE id=1", currency,
               globalRateCents);
}

Result<int64_t> countEntries(Session& s) {
  return s.queryInt("SELECT COUNT(*) FROM entries");
}

// Columns 0 to 5 in the order of listProjects' selects; a NULL rate stays absent, and column 4 is
// the archived_at IS NOT NULL flag.
Project projectColumns(const Stmt& st) {
  Project p;
  p.id = st.text(0);
  p.name = st.text(1);
  p.description = st.text(2);
  p.rateCents = st.optInt64(3);
  p.archived = st.int64(4) != 0;
  p.createdAt = st.text(5);
  return p;
}

Result<std::vector<Project>> listProjects(Session& s, bool includeArchived, bool keptTotals) {
  // Each entry's value is rounded to the cent on its own (ROUND rounds halves away from
  // zero) and summed as integers in 128 bits (two 64-bit halves, project_totals.hpp), so
  // large totals stay exact and never overflow. Normally the sums come from the totals the
  // connection keeps: the hours there are the exact sum, rounded once. The plain query sums
  // the hours left to right as SQLite walks the entries.
  static const std::string kKept =
      "SELECT p.id,p.name,p.description,p.rate_cents,p.archived_at IS NOT NULL,p.created_at,"
      "IFNULL(t.hour_high,0),IFNULL(t.hour_low,0),IFNULL(t.value_high,0),IFNULL(t.value_low,0) "
      "FROM projects p LEFT JOIN temp.project_totals t ON t.project_id=p.id "
      "WHERE ?1 OR p.archived_at IS NULL "
      "ORDER BY p.archived_at IS NOT NULL, p.name COLLATE NOCASE";
  // Hours come as one real in column 6, with a zero in column 7 as a placeholder, so that the
  // value columns start at 8 in both queries; a project without entries gets 0 hours through
  // COALESCE.
  static const std::string kPlain =
      "SELECT p.id,p.name,p.description,p.rate_cents,p.archived_at IS NOT NULL,p.created_at,"
      "COALESCE(SUM((julianday(e.ended_at)-julianday(e.started_at))*24),0),0," +
      splitSumColumns(plainValueCents("e")) +
      " FROM projects p LEFT JOIN entries e ON e.project_id=p.id "
      "WHERE ?1 OR p.archived_at IS NULL "
      "GROUP BY p.id "
      "ORDER BY p.archived_at IS NOT NULL, p.name COLLATE NOCASE";
  if (keptTotals) HB_TRY(ensureProjectTotals(s));
  // ?1 is includeArchived: when true every project is listed, else only those without archived_at;
  // archived projects sort last, then by name ignoring case.
  auto st = HB_TRY(s.query(keptTotals ? kKept : kPlain, includeArchived));
  std::vector<Project> out;
  while (HB_TRY(st.step())) {
    Project p = projectColumns(st);
    // Kept hours are a split 128-bit sum of hour units, divided by kHourUnits to give hours; the
    // plain query already gives hours as a real.
    p.hours = keptTotals ? static_cast<double>(readSplitSum(st, 6)) / kHourUnits : st.real(6);
    p.valueCents = readSplitSum(st, 8);
    out.push_back(std::move(p));
  }
  return out;
}

Result<std::optional<std::string>> findProjectName(Session& s, const std::string& projectId) {
  auto st = HB_TRY(s.query("SELECT name FROM projects WHERE id=?", projectId));
  if (!HB_TRY(st.step())) return std::optional<std::string>();
  return std::optional<std::string>(st.text(0));
}

// For an existing id, created_at and archived_at stay as stored; only name, description, rate and
// updated_at change.
Status upsertProject(Session& s, const Project& p, const std::string& updatedAt) {
  return s.run(
      "INSERT INTO projects(id,name,description,rate_cents,created_at,updated_at) "
      "VALUES(?,?,?,?,?,?) ON CONFLICT(id) DO UPDATE SET name=excluded.name,"
      "description=excluded.description,rate_cents=excluded.rate_cents,"
      "updated_at=excluded.updated_at",
      p.id, p.name, p.description, p.rateCents, p.createdAt, updatedAt);
}

Result<int64_t> countTimersOn(Session& s, const std::string& projectId) {
  return s.queryInt("SELECT COUNT(*) FROM active_timer WHERE project_id=?", projectId);
}

Status setProjectArchivedAt(Session& s, const std::string& projectId,
                            const std::optional<std::string>& archivedAt,
                            const std::string& updatedAt) {
  return s.run("UPDATE projects SET archived_at=?,updated_at=? WHERE id=?", archivedAt, updatedAt,
               projectId);
}

Status deleteProject(Session& s, const std::string& projectId) {
  return s.run("DELETE FROM projects WHERE id=?", projectId);
}

}  // namespace hb::store
