/*
 * Reads and writes the one active_timer row (singleton=1), its closed intervals in
 * active_timer_segments, and the entry a finished interval becomes. Each function runs its
 * statements on the caller's Session and hands back that Session's Result or Status, so ordering
 * and locking stay with the caller. A pause is kept as closed rows in active_timer_segments plus
 * paused_at. resumeTimerAt clears paused_at and moves segment_started_at. readActiveTimer sums the
 * closed rows, so its elapsed seconds leave out the open interval.
 */
#include "store/timer_queries.hpp"

namespace hb::store {

Result<std::optional<Timer>> readActiveTimer(Session& s) {
  // segment_started_at stays NULL until a resume sets it, so COALESCE makes the first open
  // interval start at started_at. The sum covers every segment row and falls back to 0 when there
  // are none. The inner JOIN yields no row, and so nullopt, when the timer's project row is
  // missing.
  auto st =
      HB_TRY(s.query("SELECT t.project_id,p.name,t.description,t.started_at,t.rate_cents,"
                     "t.paused_at IS NOT NULL,COALESCE(t.segment_started_at,t.started_at),"
                     "COALESCE((SELECT SUM(duration_seconds) FROM active_timer_segments),0) "
                     "FROM active_timer t JOIN projects p ON p.id=t.project_id WHERE singleton=1"));
  // No row is not an error: it is the empty optional.
  if (!HB_TRY(st.step())) return std::optional<Timer>();
  Timer t;
  t.projectId = st.text(0);
  t.projectName = st.text(1);
  t.description = st.text(2);
  t.startedAt = st.text(3);
  t.rateCents = st.int64(4);
  t.paused = st.int64(5) != 0;
  t.segmentStartedAt = st.text(6);
  t.elapsedSeconds = st.int64(7);
  return std::optional<Timer>(std::move(t));
}

Result<ProjectForTimer> readProjectForTimer(Session& s, const std::string& projectId) {
  auto st =
      HB_TRY(s.queryOne("SELECT name,rate_cents,archived_at FROM projects WHERE id=?", projectId));
  // A NULL rate_cents stays nullopt rather than 0. Archived means archived_at holds any value at
  // all.
  return ProjectForTimer{st.text(0), st.optInt64(1), !st.isNull(2)};
}

Result<std::optional<std::string>> readLastUsedProjectId(Session& s) {
  // The start times are compared as text, newest first. Ties fall to project_id and then rowid, so
  // equal starts always give the same answer. Entries of archived projects never count.
  auto st = HB_TRY(
      s.query("SELECT e.project_id FROM entries e JOIN projects p ON p.id=e.project_id"
              " WHERE p.archived_at IS NULL"
              " ORDER BY e.started_at DESC,e.project_id,e.rowid LIMIT 1"));
  if (!HB_TRY(st.step())) return std::optional<std::string>();
  return std::optional<std::string>(st.text(0));
}

Status insertActiveTimer(Session& s, const std::string& projectId, const std::string& description,
                         const std::string& startedAt, int64_t rateCents) {
  // singleton is always 1, so a second insert runs into the existing row. paused_at and
  // segment_started_at are left out and take their column defaults.
  return s.run(
      "INSERT INTO active_timer(singleton,project_id,description,started_at,rate_cents) "
      "VALUES(1,?,?,?,?)",
      projectId, description, startedAt, rateCents);
}

Result<int64_t> countActiveTimers(Session& s) {
  // Counts every row, not only singleton=1.
  return s.queryInt("SELECT COUNT(*) FROM active_timer");
}

Status deleteActiveTimer(Session& s) {
  // Only the singleton row is deleted; segment rows are not touched here.
  return s.run("DELETE FROM active_timer WHERE singleton=1");
}

Result<std::vector<timerSegment>> readTimerSegments(Session& s) {
  // Ordered by the stored start text.
  auto st = HB_TRY(s.query("SELECT started_at,ended_at,duration_seconds FROM active_timer_segments "
                           "ORDER BY started_at"));
  std::vector<timerSegment> out;
  while (HB_TRY(st.step())) out.push_back({st.text(0), st.text(1), st.int64(2)});
  return out;
}

Status insertTimerSegment(Session& s, const std::string& startedAt, const std::string& endedAt,
                          int64_t durationSeconds) {
  return s.run(
      "INSERT INTO active_timer_segments(singleton,started_at,ended_at,duration_seconds) "
      "VALUES(1,?,?,?)",
      startedAt, endedAt, durationSeconds);
}

Status setTimerPausedAt(Session& s, const std::string& pausedAt) {
  return s.run("UPDATE active_timer SET paused_at=? WHERE singleton=1", pausedAt);
}

Result<std::string> readTimerPausedAt(Session& s) {
  auto st = HB_TRY(s.queryOne("SELECT paused_at FROM active_timer WHERE singleton=1"));
  return st.text(0);
}

// Both columns change in one UPDATE, so a reader never sees a cleared pause without its new
// interval start.
Status resumeTimerAt(Session& s, const std::string& segmentStartedAt) {
  return s.run("UPDATE active_timer SET paused_at=NULL,segment_started_at=? WHERE singleton=1",
               segmentStartedAt);
}

Status insertStoppedEntry(Session& s, const std::string& id, const std::string& projectId,
                          const std::string& description, const std::string& startedAt,
                          const std::string& endedAt, int64_t rateCents, const std::string& now) {
  // now fills both created_at and updated_at.
  return s.run(
      "INSERT INTO entries(id,project_id,description,started_at,ended_at,rate_cents,"
      "created_at,updated_at) VALUES(?,?,?,?,?,?,?,?)",
      id, projectId, description, startedAt, endedAt, rateCents, now, now);
}

}  // namespace hb::store
