/*
 * Creates the tables for other computers' timers and for timer-made entries, and renders every
 * timer as JSON in one shape. timerImage builds this computer's image from active_timer and its
 * segments, under the id in change_clock. elsewhereTimerImage rebuilds another computer's image
 * from the sync_timers row that placeElsewhereTimer wrote from an earlier image.
 * readElsewhereTimers joins those rows with sync_peers and projects for display, and
 * countElsewhereTimersOn counts them for one project.
 */
#include "store/sync_timer_queries.hpp"

namespace hb::store {

namespace {

// Timer-made entries keep their span as julian days beside their id, so that the entries a
// merged one overlaps are found through an index instead of by reading every entry.
constexpr const char* kSyncTimerTables = R"sql(
CREATE TABLE IF NOT EXISTS sync_timers (
  computer_id TEXT PRIMARY KEY,
  project_id TEXT NOT NULL,
  description TEXT NOT NULL DEFAULT '',
  started_at TEXT NOT NULL,
  rate_cents INTEGER NOT NULL DEFAULT 0,
  paused_at TEXT,
  segment_started_at TEXT NOT NULL,
  elapsed_seconds INTEGER NOT NULL DEFAULT 0
);
CREATE TABLE IF NOT EXISTS sync_timer_entries (
  entry_id TEXT PRIMARY KEY,
  computer_id TEXT NOT NULL,
  started_day REAL,
  ended_day REAL
);
CREATE INDEX IF NOT EXISTS sync_timer_entries_end ON sync_timer_entries(ended_day);
)sql";

// One form for both: the history shows a timer's changes alike wherever they were made.
constexpr const char* kOwnTimerImage =
    "SELECT json_object('id',(SELECT computer_id FROM change_clock WHERE id=1),"
    "'projectId',t.project_id,'description',t.description,"
    "'startedAt',t.started_at,'rateCents',t.rate_cents,"
    "'paused',json(CASE WHEN t.paused_at IS NULL THEN 'false' ELSE 'true' END),"
    "'pausedAt',t.paused_at,'segmentStartedAt',coalesce(t.segment_started_at,t.started_at),"
    "'elapsedSeconds',coalesce((SELECT sum(duration_seconds) FROM active_timer_segments),0))"
    " FROM active_timer t WHERE singleton=1";
// Uses the same keys as the own image, but segmentStartedAt and elapsedSeconds are read back as
// stored instead of being derived from segments.
constexpr const char* kElsewhereTimerImage =
    "SELECT json_object('id',computer_id,'projectId',project_id,'description',description,"
    "'startedAt',started_at,'rateCents',rate_cents,"
    "'paused',json(CASE WHEN paused_at IS NULL THEN 'false' ELSE 'true' END),"
    "'pausedAt',paused_at,'segmentStartedAt',segment_started_at,"
    "'elapsedSeconds',elapsed_seconds) FROM sync_timers WHERE computer_id=?1";

// Returns the first row's JSON, or nullopt when no row matches.
Result<std::optional<std::string>> imageOf(Session& s, const char* sql, const std::string& id) {
  auto st = HB_TRY(s.query(sql, id));
  if (!HB_TRY(st.step())) return std::optional<std::string>();
  return std::optional<std::string>(st.text(0));
}

}  // namespace

Status ensureSyncTimerTables(Session& s) {
  return s.exec(kSyncTimerTables);
}

// With no active_timer row the result is nullopt. With no segments the elapsed total is 0, and a
// null segment start falls back to startedAt.
Result<std::optional<std::string>> timerImage(Session& s) {
  auto st = HB_TRY(s.query(kOwnTimerImage));
  if (!HB_TRY(st.step())) return std::optional<std::string>();
  return std::optional<std::string>(st.text(0));
}

Result<std::optional<std::string>> elsewhereTimerImage(Session& s, const std::string& computerId) {
  return imageOf(s, kElsewhereTimerImage, computerId);
}

// The image's 'paused' key is not stored; paused-ness comes back from pausedAt being non-null,
// here and in readElsewhereTimers. An existing row for the computer has every column replaced.
Status placeElsewhereTimer(Session& s, const std::string& image) {
  return s.run(
      "INSERT INTO sync_timers(computer_id,project_id,description,started_at,rate_cents,"
      "paused_at,segment_started_at,elapsed_seconds) SELECT json_extract(?1,'$.id'),"
      "json_extract(?1,'$.projectId'),json_extract(?1,'$.description'),"
      "json_extract(?1,'$.startedAt'),json_extract(?1,'$.rateCents'),"
      "json_extract(?1,'$.pausedAt'),json_extract(?1,'$.segmentStartedAt'),"
      "json_extract(?1,'$.elapsedSeconds')"
      " ON CONFLICT(computer_id) DO UPDATE SET project_id=excluded.project_id,"
      "description=excluded.description,started_at=excluded.started_at,"
      "rate_cents=excluded.rate_cents,paused_at=excluded.paused_at,"
      "segment_started_at=excluded.segment_started_at,elapsed_seconds=excluded.elapsed_seconds",
      image);
}

Status removeElsewhereTimer(Session& s, const std::string& computerId) {
  return s.run("DELETE FROM sync_timers WHERE computer_id=?", computerId);
}

Result<int64_t> countElsewhereTimersOn(Session& s, const std::string& projectId) {
  auto st = HB_TRY(s.queryOne("SELECT count(*) FROM sync_timers WHERE project_id=?", projectId));
  return st.int64(0);
}

// The shown name falls back to the computer id when the peer is unknown or its name is empty. The
// project name falls back to empty when the project is not stored here. Ordering uses the fallback
// name.
Result<std::vector<TimerElsewhere>> readElsewhereTimers(Session& s) {
  auto st = HB_TRY(s.query(
      "SELECT t.computer_id,coalesce(nullif(p.device_name,''),t.computer_id),"
      "t.paused_at IS NOT NULL,t.segment_started_at,t.elapsed_seconds,t.project_id,"
      "coalesce(j.name,''),t.description,t.started_at FROM sync_timers t"
      " LEFT JOIN sync_peers p ON p.computer_id=t.computer_id"
      " LEFT JOIN projects j ON j.id=t.project_id"
      " ORDER BY 2 COLLATE NOCASE,t.computer_id"));
  std::vector<TimerElsewhere> out;
  // Column 2 is a 0 or 1 comparison result and becomes the paused flag.
  while (HB_TRY(st.step()))
    out.push_back({st.text(0), st.text(1), st.int64(2) != 0, st.text(3), st.int64(4), st.text(5),
                   st.text(6), st.text(7), st.text(8)});
  return out;
}

}  // namespace hb::store
