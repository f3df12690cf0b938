// Per-project totals kept by TEMP triggers on the one connection.

#include "store/project_totals.hpp"

#include <fmt/format.h>

namespace hb {

namespace {

// Trigger bodies name their tables without a schema (SQLite's rule); the table names are
// the TEMP schema's own.
//
// One entry's hours in units of 2^-32 hours and its value in cents, from the row called
// `row` (NEW or OLD in a trigger, an alias in a query). The hour expression is spelled as
// in entries_project_day so that a query over that index reads the stored value. A time
// that does not parse counts 0, as SUM leaves out its NULL.
std::string hourUnitsOf(std::string_view row) {
  return fmt::format(
      "IFNULL(CAST(ROUND((julianday({0}.ended_at)-julianday({0}.started_at))*24*4294967296.0)"
      " AS INTEGER),0)",
      row);
}
std::string centsOf(std::string_view row) {
  return fmt::format(
      "IFNULL(CAST(ROUND((julianday({0}.ended_at)-julianday({0}.started_at))*24*{0}.rate_cents)"
      " AS INTEGER),0)",
      row);
}

std::string addNew() {
  return fmt::format(
      "INSERT INTO project_totals(project_id,hour_units,value_cents,entries)"
      " VALUES(NEW.project_id,{},{},1)"
      " ON CONFLICT(project_id) DO UPDATE SET hour_units=hour_units+excluded.hour_units,"
      "value_cents=value_cents+excluded.value_cents,entries=entries+1;"
      "UPDATE project_totals_state"
      " SET nul_descriptions=nul_descriptions+(instr(NEW.description,char(0))>0);",
      hourUnitsOf("NEW"), centsOf("NEW"));
}

std::string subtractOld() {
  return fmt::format(
      "UPDATE project_totals SET hour_units=hour_units-{},value_cents=value_cents-{},"
      "entries=entries-1 WHERE project_id=OLD.project_id;"
      "UPDATE project_totals_state"
      " SET nul_descriptions=nul_descriptions-(instr(OLD.description,char(0))>0);",
      hourUnitsOf("OLD"), centsOf("OLD"));
}

std::string createScript() {
  return fmt::format(
      "CREATE TEMP TABLE project_totals(project_id TEXT PRIMARY KEY,"
      " hour_units INTEGER NOT NULL, value_cents INTEGER NOT NULL, entries INTEGER NOT NULL)"
      " WITHOUT ROWID;"
      "CREATE TEMP TABLE project_totals_state(data_version INTEGER NOT NULL,"
      " nul_descriptions INTEGER);"
      "CREATE TEMP TRIGGER project_totals_insert AFTER INSERT ON main.entries BEGIN {0} END;"
      "CREATE TEMP TRIGGER project_totals_delete AFTER DELETE ON main.entries BEGIN {1} END;"
      "CREATE TEMP TRIGGER project_totals_update"
      " AFTER UPDATE OF project_id,description,started_at,ended_at,rate_cents ON main.entries"
      " BEGIN {1} {0} END;",
      addNew(), subtractOld());
}

std::string fillScript() {
  return fmt::format(
      "DELETE FROM temp.project_totals;"
      "INSERT INTO temp.project_totals(project_id,hour_units,value_cents,entries)"
      " SELECT e.project_id,SUM({}),SUM({}),COUNT(*) FROM main.entries e GROUP BY e.project_id;"
      "DELETE FROM temp.project_totals_state;",
      hourUnitsOf("e"), centsOf("e"));
}

}  // namespace

Status ensureProjectTotals(Session& s) {
  // Other connections' commits change data_version; this connection's own do not, and its
  // own writes keep the totals current through the triggers.
  const int64_t version = HB_TRY(s.queryInt("PRAGMA data_version"));
  const int64_t exists = HB_TRY(
      s.queryInt("SELECT COUNT(*) FROM temp.sqlite_master WHERE name='project_totals_state'"));
  if (exists) {
    const int64_t built = HB_TRY(
        s.queryInt("SELECT IFNULL((SELECT data_version FROM temp.project_totals_state),-1)"));
    if (built == version) return {};
  }
  HB_TRY(s.exec("SAVEPOINT project_totals"));
  auto body = [&]() -> Status {
    if (!exists) HB_TRY(s.exec(createScript()));
    HB_TRY(s.exec(fillScript()));
    // Read inside the savepoint, which holds the read snapshot the totals were made from.
    const int64_t now = HB_TRY(s.queryInt("PRAGMA data_version"));
    return s.run(
        "INSERT INTO temp.project_totals_state(data_version,nul_descriptions) VALUES(?,NULL)",
        now);
  }();
  if (!body) {
    (void)s.exec("ROLLBACK TO project_totals; RELEASE project_totals");
    return wrap("project totals", body.error());
  }
  return s.exec("RELEASE project_totals");
}

Result<bool> descriptionsHoldNul(Session& s) {
  const int64_t kept =
      HB_TRY(s.queryInt("SELECT IFNULL(nul_descriptions,-1) FROM temp.project_totals_state"));
  if (kept >= 0) return kept > 0;
  // Counted on first use (a search reads every description anyway) and kept from then on.
  const int64_t counted = HB_TRY(
      s.queryInt("SELECT COUNT(*) FROM main.entries WHERE instr(description,char(0))>0"));
  HB_TRY(s.run("UPDATE temp.project_totals_state SET nul_descriptions=?", counted));
  return counted > 0;
}

Status forgetProjectTotals(Session& s) {
  return s.exec(
      "DROP TRIGGER IF EXISTS temp.project_totals_insert;"
      "DROP TRIGGER IF EXISTS temp.project_totals_delete;"
      "DROP TRIGGER IF EXISTS temp.project_totals_update;"
      "DROP TABLE IF EXISTS temp.project_totals;"
      "DROP TABLE IF EXISTS temp.project_totals_state");
}

}  // namespace hb
