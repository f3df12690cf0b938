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

// A 64-bit sum of such terms overflows long before the data stops being valid (10,600 entries
// spanning the whole calendar at the highest rate), so each term is kept as its two halves:
// the part above the low 32 bits (an arithmetic shift) and the low 32 bits. Each half sums
// without overflow for any number of rows a file can hold, and high × 2^32 + low gives the
// exact total in 128 bits (readSplitSum).
std::string highOf(const std::string& term) { return "((" + term + ")>>32)"; }
std::string lowOf(const std::string& term) { return "((" + term + ")&4294967295)"; }

std::string addNew() {
  const std::string hours = hourUnitsOf("NEW"), cents = centsOf("NEW");
  return fmt::format(
      "INSERT INTO project_totals(project_id,hour_high,hour_low,value_high,value_low,entries)"
      " VALUES(NEW.project_id,{},{},{},{},1)"
      " ON CONFLICT(project_id) DO UPDATE SET hour_high=hour_high+excluded.hour_high,"
      "hour_low=hour_low+excluded.hour_low,value_high=value_high+excluded.value_high,"
      "value_low=value_low+excluded.value_low,entries=entries+1;"
      "UPDATE project_totals_state"
      " SET nul_descriptions=nul_descriptions+(instr(NEW.description,char(0))>0);",
      highOf(hours), lowOf(hours), highOf(cents), lowOf(cents));
}

std::string subtractOld() {
  const std::string hours = hourUnitsOf("OLD"), cents = centsOf("OLD");
  return fmt::format(
      "UPDATE project_totals SET hour_high=hour_high-{},hour_low=hour_low-{},"
      "value_high=value_high-{},value_low=value_low-{},"
      "entries=entries-1 WHERE project_id=OLD.project_id;"
      "UPDATE project_totals_state"
      " SET nul_descriptions=nul_descriptions-(instr(OLD.description,char(0))>0);",
      highOf(hours), lowOf(hours), highOf(cents), lowOf(cents));
}

std::string createScript() {
  return fmt::format(
      "CREATE TEMP TABLE project_totals(project_id TEXT PRIMARY KEY,"
      " hour_high INTEGER NOT NULL, hour_low INTEGER NOT NULL,"
      " value_high INTEGER NOT NULL, value_low INTEGER NOT NULL, entries INTEGER NOT NULL)"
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
  const std::string hours = hourUnitsOf("e"), cents = centsOf("e");
  return fmt::format(
      "DELETE FROM temp.project_totals;"
      "INSERT INTO temp.project_totals(project_id,hour_high,hour_low,value_high,value_low,"
      "entries)"
      " SELECT e.project_id,SUM({}),SUM({}),SUM({}),SUM({}),COUNT(*) FROM main.entries e"
      " GROUP BY e.project_id;"
      "DELETE FROM temp.project_totals_state;",
      highOf(hours), lowOf(hours), highOf(cents), lowOf(cents));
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

std::string splitSumColumns(std::string_view term) {
  const std::string t(term);
  return "IFNULL(SUM(" + highOf(t) + "),0),IFNULL(SUM(" + lowOf(t) + "),0)";
}

std::string plainHourUnits(std::string_view row) { return hourUnitsOf(row); }
std::string plainValueCents(std::string_view row) { return centsOf(row); }

Int128 readSplitSum(const Stmt& st, int column) {
  return static_cast<Int128>(st.int64(column)) * (Int128(1) << 32) + st.int64(column + 1);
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
