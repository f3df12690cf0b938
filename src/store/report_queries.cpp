#include "store/report_queries.hpp"

namespace hb::store {

Result<Stmt> queryReportRows(Session& s, const ReportRows& r) {
  // ?1 project, ?2 below, ?3 above, ?4–?6 the key after which the rows start. The position
  // is written as a bound on the start text (which the index walks from) and the few rows of
  // that same text at or before the key left out.
  std::string sql = r.lean ? "SELECT '',e.project_id,'',''," : "SELECT e.id,e.project_id,p.name,e.description,";
  sql += "e.started_at,e.ended_at,e.rate_cents,e.rowid FROM entries e";
  // Over all projects the start index gives the order; one project's rows are left to
  // SQLite's choice among its indexes.
  if (r.indexed && r.projectId.empty()) sql += " INDEXED BY entries_started_desc";
  sql += " JOIN projects p ON p.id=e.project_id WHERE 1";
  if (!r.projectId.empty()) sql += " AND e.project_id=?1";
  if (r.startBelow) sql += " AND e.started_at<?2";
  if (r.startAbove) sql += " AND e.started_at>?3";
  if (r.after)
    sql +=
        " AND e.started_at<=?4 AND NOT (e.started_at=?4 AND"
        " (e.project_id<?5 OR (e.project_id=?5 AND e.rowid<=?6)))";
  sql += " ORDER BY e.started_at DESC,e.project_id,e.rowid";
  const ReportKey none;
  const ReportKey& key = r.after ? *r.after : none;
  return s.query(sql, r.projectId, r.startBelow, r.startAbove, key.startedAt, key.projectId,
                 key.rowid);
}

Result<std::optional<double>> longestEntryDays(Session& s) {
  auto st = HB_TRY(s.queryOne("SELECT MAX(julianday(ended_at)-julianday(started_at)) FROM entries"));
  if (st.isNull(0)) return std::optional<double>();
  return std::optional<double>(st.real(0));
}

}  // namespace hb::store
