/*
 * Creates the activity_spans table when it is missing and runs the range reads behind the week and
 * day views. Both range reads take the period as Julian day numbers widened by a margin, and
 * compare julianday() of the stored text. insertActivitySpan returns a rowid. extendActivitySpan
 * later uses that rowid to move the span's end, and pruneActivitySpans deletes spans that ended
 * before a given day.
 */
#include "store/week_queries.hpp"

namespace hb::store {

namespace {

// The CHECK compares the stamps as text, so an insert or extension whose end sorts before its
// start fails.
constexpr const char* kActivityTable = R"sql(
CREATE TABLE IF NOT EXISTS activity_spans (
  started_at TEXT NOT NULL,
  ended_at TEXT NOT NULL,
  CHECK(ended_at>=started_at)
);
)sql";
// No index: 60 days of spans are a few thousand rows at most, read in well under a millisecond,
// and the schema's indexes stay the ones the speed-up switch knows.

}  // namespace

Status ensureActivityTable(Session& s) {
  // IF NOT EXISTS makes every call after the first do nothing.
  return s.exec(kActivityTable);
}

Result<Stmt> queryEntriesNear(Session& s, double startDay, double endDay, double marginDays,
                              bool startIndex) {
  // ?1 start and ?2 end as Julian day numbers, ?3 the margin in days.
  return s.query(
      std::string("SELECT e.id,e.project_id,p.name,e.description,e.started_at,e.ended_at,"
                  "e.rate_cents FROM entries e") +
          (startIndex ? " INDEXED BY entries_started_day" : "") +
          " JOIN projects p ON p.id=e.project_id"
          " WHERE julianday(e.started_at)<?2+?3"
          " AND julianday(e.started_at)>?1-1-"
          "(SELECT MAX(julianday(ended_at)-julianday(started_at)) FROM entries)"
          " AND julianday(e.ended_at)>?1-?3"
          " ORDER BY julianday(e.started_at),e.rowid",
      startDay, endDay, marginDays);
}

Result<int64_t> insertActivitySpan(Session& s, const std::string& startedAt,
                                   const std::string& endedAt) {
  HB_TRY(s.run("INSERT INTO activity_spans(started_at,ended_at) VALUES(?,?)", startedAt, endedAt));
  // Read straight after the insert on the same connection, so the rowid is this span's.
  return static_cast<int64_t>(sqlite3_last_insert_rowid(s.handle()));
}

Result<bool> extendActivitySpan(Session& s, int64_t rowid, const std::string& endedAt) {
  HB_TRY(s.run("UPDATE activity_spans SET ended_at=?2 WHERE rowid=?1", rowid, endedAt));
  // A missing rowid updates nothing, so changes() is 0 and the result is false.
  return s.changes() > 0;
}

Result<std::vector<ActivityRow>> activitySpansNear(Session& s, double startDay, double endDay,
                                                   double marginDays) {
  auto st = HB_TRY(s.query(
      "SELECT rowid,started_at,ended_at FROM activity_spans"
      " WHERE julianday(ended_at)>?1-?3 AND julianday(started_at)<?2+?3"
      " ORDER BY julianday(started_at),rowid",
      startDay, endDay, marginDays));
  std::vector<ActivityRow> out;
  while (HB_TRY(st.step())) out.push_back({st.int64(0), st.text(1), st.text(2)});
  return out;
}

Status pruneActivitySpans(Session& s, double beforeDay) {
  // Strictly before: a span ending exactly at beforeDay stays.
  return s.run("DELETE FROM activity_spans WHERE julianday(ended_at)<?1", beforeDay);
}

}  // namespace hb::store
