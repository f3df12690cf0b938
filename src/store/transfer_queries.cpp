/*
 * Reads the rows of a snapshot or import through any Session, and rewrites the live file's
 * projects, entries and timer rows. The service runs the count checks and readSchemaVersion first,
 * then readAllProjects, readAllEntries, readStoredTimer and readStoredTimerPause. Writing deletes
 * every timer row and then entries and projects, and inserts row by row. The entries' explicit
 * indexes can be read, dropped and later recreated from their stored statements.
 */
#include "store/transfer_queries.hpp"

#include <fmt/format.h>

#include "store/entry_queries.hpp"
#include "store/project_queries.hpp"

namespace hb::store {

namespace {

// Wraps the name in double quotes and doubles each quote inside it, e.g. a"b becomes "a""b", so
// DROP INDEX takes any stored name as one identifier.
std::string quotedName(std::string_view name) {
  std::string out = "\"";
  for (char c : name) out += c == '"' ? std::string("\"\"") : std::string(1, c);
  return out + "\"";
}

}  // namespace

Result<int64_t> countNonPlainTables(Session& s) {
  // ?1 to ?6 are bound once and used in both IN lists. A view named like a table matches on name;
  // a trigger on one of the tables matches on tbl_name. lower() folds only ASCII, as SQLite's own
  // name matching does.
  return s.queryInt(
      "SELECT COUNT(*) FROM sqlite_schema WHERE type IN ('view','trigger') AND"
      " (lower(name) IN (?1,?2,?3,?4,?5,?6) OR lower(tbl_name) IN (?1,?2,?3,?4,?5,?6))",
      "schema_migrations", "settings", "projects", "entries", "active_timer",
      "active_timer_segments");
}

Result<int64_t> countOrphanedEntries(Session& s) {
  return s.queryInt(
      "SELECT COUNT(*) FROM entries e WHERE NOT EXISTS(SELECT 1 FROM projects p WHERE"
      " p.id=e.project_id)");
}

Result<int64_t> readSchemaVersion(Session& s) {
  // COALESCE turns an empty schema_migrations into 0; a file without the table fails the query
  // instead.
  return s.queryInt("SELECT COALESCE(MAX(version),0) FROM schema_migrations");
}

Result<std::vector<Project>> readAllProjects(Session& s) {
  // projectColumns reads these columns by position, so this list must keep its order.
  auto st = HB_TRY(s.query(
      "SELECT id,name,description,rate_cents,archived_at IS NOT NULL,created_at FROM projects"
      " ORDER BY name COLLATE NOCASE"));
  std::vector<Project> out;
  while (HB_TRY(st.step())) out.push_back(projectColumns(st));
  return out;
}

Result<std::vector<Entry>> readAllEntries(Session& s) {
  // julianday orders by instant, so starts written in different text forms still sort by time.
  auto st = HB_TRY(s.query(
      "SELECT e.id,e.project_id,p.name,e.description,e.started_at,e.ended_at,e.rate_cents"
      " FROM entries e JOIN projects p ON p.id=e.project_id ORDER BY julianday(e.started_at)"
      // Equal starts keep their order of insertion, which the lists show them in.
      ",e.rowid"));
  std::vector<Entry> out;
  while (HB_TRY(st.step())) out.push_back(entryColumns(st));
  return out;
}

Result<std::optional<Timer>> readStoredTimer(Session& s) {
  // Reads no pause columns; readStoredTimerPause supplies those. Until then the open interval
  // starts at the timer's start, and paused keeps its default.
  auto st = HB_TRY(s.query(
      "SELECT t.project_id,p.name,t.description,t.started_at,t.rate_cents FROM active_timer t"
      " JOIN projects p ON p.id=t.project_id WHERE t.singleton=1"));
  if (!HB_TRY(st.step())) return std::optional<Timer>();
  Timer t;
  t.projectId = st.text(0);
  t.projectName = st.text(1);
  t.description = st.text(2);
  t.startedAt = st.text(3);
  t.rateCents = st.int64(4);
  t.segmentStartedAt = t.startedAt;
  return std::optional<Timer>(std::move(t));
}

Result<std::optional<StoredTimerPause>> readStoredTimerPause(Session& s) {
  // A running timer reads as an empty paused_at; a NULL segment start falls back to started_at, as
  // in the live reader.
  auto st = HB_TRY(s.query(
      "SELECT COALESCE(paused_at,''),COALESCE(segment_started_at,started_at) FROM active_timer"
      " WHERE singleton=1"));
  if (!HB_TRY(st.step())) return std::optional<StoredTimerPause>();
  return std::optional<StoredTimerPause>(StoredTimerPause{st.text(0), st.text(1)});
}

Status insertRestoredTimer(Session& s, const Timer& t, const std::optional<std::string>& pausedAt) {
  // pausedAt is bound as given, so nullopt stores NULL and the row reads back as running.
  return s.run(
      "INSERT INTO active_timer(singleton,project_id,description,started_at,rate_cents,"
      "paused_at,segment_started_at) VALUES(1,?,?,?,?,?,?)",
      t.projectId, t.description, t.startedAt, t.rateCents, pausedAt, t.segmentStartedAt);
}

Status deleteAllTimers(Session& s) {
  // Unlike deleteActiveTimer, this removes rows of any singleton value.
  return s.run("DELETE FROM active_timer");
}

Result<std::vector<DeclaredIndex>> readEntryIndexes(Session& s) {
  // sql IS NOT NULL drops SQLite's automatic indexes, which have no statement to recreate.
  auto st = HB_TRY(s.query(
      "SELECT name,sql FROM sqlite_master WHERE type='index' AND tbl_name='entries'"
      " AND sql IS NOT NULL ORDER BY name"));
  std::vector<DeclaredIndex> out;
  while (HB_TRY(st.step())) out.push_back({st.text(0), st.text(1)});
  return out;
}

Status dropIndex(Session& s, const DeclaredIndex& index) {
  return s.exec(fmt::format("DROP INDEX {}", quotedName(index.name)));
}

Status recreateIndex(Session& s, const DeclaredIndex& index) {
  // Runs the stored CREATE INDEX text unchanged, so the index comes back exactly as declared.
  return s.exec(index.sql);
}

Status deleteEntriesAndProjects(Session& s) {
  // Entries go first, so no entry is left pointing at a deleted project; the first failure stops
  // before projects.
  HB_TRY(s.run("DELETE FROM entries"));
  return s.run("DELETE FROM projects");
}

Status insertProjectRow(Session& s, const Project& p, const std::optional<std::string>& archivedAt,
                        const std::string& updatedAt) {
  // Project carries only an archived flag, so the caller supplies the archive time.
  return s.run(
      "INSERT INTO projects(id,name,description,rate_cents,archived_at,created_at,"
      "updated_at) VALUES(?,?,?,?,?,?,?)",
      p.id, p.name, p.description, p.rateCents, archivedAt, p.createdAt, updatedAt);
}

Status insertEntryRow(Session& s, const Entry& e, const std::string& updatedAt) {
  // e.startedAt is bound twice: as started_at and as created_at.
  return s.run(
      "INSERT INTO entries(id,project_id,description,started_at,ended_at,rate_cents,"
      "created_at,updated_at) VALUES(?,?,?,?,?,?,?,?)",
      e.id, e.projectId, e.description, e.startedAt, e.endedAt, e.rateCents, e.startedAt,
      updatedAt);
}

}  // namespace hb::store
