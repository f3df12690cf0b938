/*
 * Creates and queries two SQLite tables: a settings table limited to one row, and away spans
 * grouped by the timer start they belong to. ensureAwayTables must run before the other calls. It
 * can be repeated safely and inserts the settings row with its defaults only when the row is
 * absent, so later reads find row 1. A span is inserted without an answer and can be answered at
 * most once.
 */
#include "store/away_queries.hpp"

namespace hb {

namespace {

// CHECK(id=1) keeps the settings to a single row. away_minutes must lie in 0–1440 and
// long_run_hours in 0–168. A span's end, when present, must compare greater than its start as
// text.
constexpr const char* kAwayTables = R"sql(
CREATE TABLE IF NOT EXISTS away_settings (
  id INTEGER PRIMARY KEY CHECK(id=1),
  away_minutes INTEGER NOT NULL DEFAULT 10 CHECK(away_minutes BETWEEN 0 AND 1440),
  long_run_hours INTEGER NOT NULL DEFAULT 10 CHECK(long_run_hours BETWEEN 0 AND 168)
);
INSERT OR IGNORE INTO away_settings(id) VALUES(1);
CREATE TABLE IF NOT EXISTS away_spans (
  id TEXT PRIMARY KEY,
  kind TEXT NOT NULL CHECK(kind IN ('away','long')),
  started_at TEXT NOT NULL,
  ended_at TEXT,
  timer_started_at TEXT NOT NULL,
  recorded_at TEXT NOT NULL,
  resolution TEXT CHECK(resolution IS NULL OR resolution IN ('keep','remove','stop')),
  resolved_at TEXT,
  CHECK(ended_at IS NULL OR ended_at>started_at)
);
)sql";

// The column order must match the SELECTs below: id, kind, started_at, ended_at, timer_started_at.
// A NULL end becomes an empty string.
AwaySpan spanOf(Stmt& st) {
  AwaySpan span;
  span.id = st.text(0);
  span.kind = st.text(1);
  span.startedAt = st.text(2);
  span.endedAt = st.isNull(3) ? std::string() : st.text(3);
  span.timerStartedAt = st.text(4);
  return span;
}

}  // namespace

Status ensureAwayTables(Session& s) {
  return s.exec(kAwayTables);
}

Result<AwaySettings> readAwaySettings(Session& s) {
  auto st = HB_TRY(s.queryOne("SELECT away_minutes,long_run_hours FROM away_settings WHERE id=1"));
  return AwaySettings{st.int64(0), st.int64(1)};
}

Status writeAwaySettings(Session& s, const AwaySettings& settings) {
  // Values outside the table's CHECK ranges are rejected by SQLite, so the update fails instead of
  // storing them.
  return s.run("UPDATE away_settings SET away_minutes=?,long_run_hours=? WHERE id=1",
               settings.awayMinutes, settings.longRunHours);
}

Status insertAwaySpan(Session& s, const AwaySpan& span, const std::string& recordedAt) {
  std::optional<std::string> ended;
  // An empty end is stored as NULL, the reverse of spanOf, so an open span passes the
  // end-after-start check.
  if (!span.endedAt.empty()) ended = span.endedAt;
  return s.run(
      "INSERT INTO away_spans(id,kind,started_at,ended_at,timer_started_at,recorded_at) "
      "VALUES(?,?,?,?,?,?)",
      span.id, span.kind, span.startedAt, ended, span.timerStartedAt, recordedAt);
}

Result<StoredAwaySpan> readAwaySpan(Session& s, const std::string& id) {
  // COALESCE turns an unanswered span's NULL into "", which is how StoredAwaySpan marks no answer.
  auto st = HB_TRY(s.queryOne(
      "SELECT id,kind,started_at,ended_at,timer_started_at,COALESCE(resolution,'') "
      "FROM away_spans WHERE id=?",
      id));
  return StoredAwaySpan{spanOf(st), st.text(5)};
}

Result<std::vector<AwaySpan>> unansweredAwaySpans(Session& s, const std::string& timerStartedAt) {
  // Sorting by julianday orders spans by instant even if their time texts differ in form; rowid
  // breaks ties in insertion order.
  auto st = HB_TRY(s.query(
      "SELECT id,kind,started_at,ended_at,timer_started_at FROM away_spans "
      "WHERE timer_started_at=? AND resolution IS NULL ORDER BY julianday(started_at),rowid",
      timerStartedAt));
  std::vector<AwaySpan> out;
  while (HB_TRY(st.step())) out.push_back(spanOf(st));
  return out;
}

Result<bool> hasLongRunSpan(Session& s, const std::string& timerStartedAt) {
  // Only spans of kind 'long' are counted, whether or not they have been answered.
  return HB_TRY(s.queryInt(
             "SELECT COUNT(*) FROM away_spans WHERE timer_started_at=? AND kind='long'",
             timerStartedAt)) > 0;
}

Result<bool> answerAwaySpan(Session& s, const std::string& id, const std::string& resolution,
                            const std::string& answeredAt) {
  // The "resolution IS NULL" guard lets only the first answer win. A second answer, or an id that
  // does not exist, changes zero rows and returns false.
  HB_TRY(s.run("UPDATE away_spans SET resolution=?,resolved_at=? WHERE id=? AND resolution IS NULL",
               resolution, answeredAt, id));
  return s.changes() == 1;
}

}  // namespace hb
