/*
 * Records, in the changes table, one row per change of a settings, project, entry or timer record,
 * and builds the JSON images those rows hold. ensureChangeTables must run first: it creates the
 * tables and the single change_clock row that ChangeWriter::open reads. A writer takes the newest
 * stamp once, hands each recorded change the next stamp, and finish() stores the newest one back,
 * so one writer serves a whole transaction. The read functions turn stored rows back into
 * StoredChange values for the history and the deleted list.
 */
#include "store/change_queries.hpp"

#include <fmt/format.h>

#include "store/settings_image.hpp"
#include "store/sync_timer_queries.hpp"

namespace hb::store {

namespace {

// The history reads a record's changes by (entity, record_id) newest first; the deleted list
// reads the deletes by stamp, a partial index that costs nothing on other changes.
constexpr const char* kChangeRecordIndex =
    "CREATE INDEX IF NOT EXISTS changes_record ON changes(entity, record_id, seq DESC)";
// seq is the rowid, so it grows in insert order and is the capture order the readers sort by.
// CHECK(id=1) allows change_clock a single row.
constexpr const char* kChangeTables = R"sql(
CREATE TABLE IF NOT EXISTS changes (
  seq INTEGER PRIMARY KEY,
  stamp TEXT NOT NULL,
  entity TEXT NOT NULL,
  record_id TEXT NOT NULL,
  kind TEXT NOT NULL,
  cause TEXT NOT NULL,
  base TEXT,
  before TEXT,
  after TEXT
);
CREATE INDEX IF NOT EXISTS changes_deleted ON changes(stamp) WHERE kind='deleted';
CREATE TABLE IF NOT EXISTS change_clock (
  id INTEGER PRIMARY KEY CHECK(id=1),
  computer_id TEXT NOT NULL,
  last_stamp TEXT
);
)sql";

// The images keep the record's own fields (not its bookkeeping times), named as the pages
// name them.
constexpr const char* kEntryImage =
    "json_object('id',id,'projectId',project_id,'description',description,"
    "'startedAt',started_at,'endedAt',ended_at,'rateCents',rate_cents)";
constexpr const char* kProjectImage =
    "json_object('id',id,'name',name,'description',description,'rateCents',rate_cents,"
    "'archivedAt',archived_at,'createdAt',created_at)";

// Runs a one-row image query: no row gives nullopt, otherwise the JSON text in column 0.
Result<std::optional<std::string>> imageOf(Session& s, const std::string& sql,
                                           const std::string& id) {
  auto st = HB_TRY(s.query(sql, id));
  if (!HB_TRY(st.step())) return std::optional<std::string>();
  return std::optional<std::string>(st.text(0));
}

// changeColumns reads by position, so this list and its order must match it. base is left out,
// since no reader returns it.
constexpr const char* kChangeColumns = "seq,stamp,entity,record_id,kind,cause,before,after";

StoredChange changeColumns(const Stmt& st) {
  return {st.int64(0), st.text(1), st.text(2), st.text(3),
          st.text(4),  st.text(5), st.optText(6), st.optText(7)};
}

Result<std::vector<StoredChange>> readChanges(Stmt st) {
  std::vector<StoredChange> out;
  while (HB_TRY(st.step())) out.push_back(changeColumns(st));
  return out;
}

}  // namespace

// INSERT OR IGNORE gives the id only on the first call; a later call with another id leaves the
// stored one unchanged.
Status ensureChangeTables(Session& s, const std::string& newComputerId) {
  HB_TRY(s.exec(kChangeTables));
  HB_TRY(s.exec(kChangeRecordIndex));
  return s.run("INSERT OR IGNORE INTO change_clock(id,computer_id) VALUES(1,?)", newComputerId);
}

Result<std::optional<std::string>> entryImage(Session& s, const std::string& id) {
  return imageOf(s, std::string("SELECT ") + kEntryImage + " FROM entries WHERE id=?", id);
}

Result<std::optional<std::string>> projectImage(Session& s, const std::string& id) {
  return imageOf(s, std::string("SELECT ") + kProjectImage + " FROM projects WHERE id=?", id);
}

Result<std::vector<std::pair<std::string, std::string>>> entryImages(Session& s,
                                                                     const std::string& projectId) {
  // ?1 is used twice, so an empty projectId matches every entry and any other value matches only
  // that project's entries.
  auto st = HB_TRY(s.query(std::string("SELECT id,") + kEntryImage +
                               " FROM entries WHERE ?1='' OR project_id=?1",
                           projectId));
  std::vector<std::pair<std::string, std::string>> out;
  while (HB_TRY(st.step())) out.emplace_back(st.text(0), st.text(1));
  return out;
}

Result<std::vector<std::pair<std::string, std::string>>> projectImages(Session& s) {
  auto st = HB_TRY(s.query(std::string("SELECT id,") + kProjectImage + " FROM projects"));
  std::vector<std::pair<std::string, std::string>> out;
  while (HB_TRY(st.step())) out.emplace_back(st.text(0), st.text(1));
  return out;
}

// queryOne fails with NotFound when change_clock has no row, so ensureChangeTables must have run
// on this file.
Result<ChangeWriter> ChangeWriter::open(Session& s, Instant now) {
  auto st = HB_TRY(s.queryOne("SELECT computer_id,last_stamp FROM change_clock WHERE id=1"));
  // Without a readable stored stamp, the writer starts from zero wall time and counter, so the
  // first stamp comes from the clock's time alone.
  ChangeStamp last{0, 0, st.text(0)};
  if (!st.isNull(1)) {
    // A stamp that does not read is replaced by the clock's time: it cannot be compared.
    if (auto read = readStamp(st.text(1))) last = {read->wallMs, read->counter, st.text(0)};
  }
  return ChangeWriter(std::move(last), stampWallMs(now));
}

Status ChangeWriter::record(Session& s, const char* entity, const std::string& recordId,
                            const char* kind, const char* cause,
                            const std::optional<std::string>& before,
                            const std::optional<std::string>& after) {
  // Two equal images mean nothing changed, so no row is written and no stamp is taken. A missing
  // image on either side (creation or delete) is always recorded.
  if (before && after && *before == *after) return {};  // nothing changed: nothing to tell
  // The stamp is taken before the insert. moved_ makes finish() store it in change_clock, so a
  // later writer never stamps earlier.
  last_ = nextStamp(last_, nowMs_, last_.computer);
  moved_ = true;
  // The subquery runs before the new row exists, so max(stamp) is the record's previous change, or
  // NULL for its first. Stamps compare as text in their own order.
  return s.run(
      "INSERT INTO changes(stamp,entity,record_id,kind,cause,base,before,after) VALUES(?1,?2,?3,"
      "?4,?5,(SELECT max(stamp) FROM changes WHERE entity=?2 AND record_id=?3),?6,?7)",
      stampText(last_), entity, recordId, kind, cause, before, after);
}

Status ChangeWriter::recordEntry(Session& s, const std::string& id, const char* kind,
                                 const char* cause, const std::optional<std::string>& before) {
  return record(s, change::kEntry, id, kind, cause, before, HB_TRY(entryImage(s, id)));
}

Status ChangeWriter::recordProject(Session& s, const std::string& id, const char* kind,
                                   const char* cause, const std::optional<std::string>& before) {
  return record(s, change::kProject, id, kind, cause, before, HB_TRY(projectImage(s, id)));
}

Status ChangeWriter::recordNewEntries(Session& s, int64_t afterRowid, const char* kind,
                                      const char* cause, bool manyAtOnce) {
  // The stamps follow each other as nextStamp gives them one by one: the first one past the
  // last, then stampAfter(first, n) for the n-th after it, worked out in the statement.
  const ChangeStamp first = nextStamp(last_, nowMs_, last_.computer);
  // The counter takes values 0 to kMaxStampCounter, so the stamp for row n carries (counter+n)
  // past span into the wall time. For example, with counter span-1, n=1 gives wall time +1 and
  // counter 0.
  const int64_t span = int64_t{kMaxStampCounter} + 1;
  if (manyAtOnce) HB_TRY(s.exec("DROP INDEX IF EXISTS changes_record"));
  // The placeholders split two ways. {0} and {1} are filled by fmt with the entity and the image
  // expression, and ?1 to ?7 are bound. row_number()-1 makes n start at 0, so the first new entry
  // gets exactly `first`. The stamp text is 16 hex digits of wall time, 4 of counter, then the
  // computer id.
  HB_TRY(s.run(fmt::format(
                   "INSERT INTO changes(stamp,entity,record_id,kind,cause,base,before,after)"
                   " SELECT printf('%016x%04x%s',?1+(?2+n)/?3,(?2+n)%?3,?4),'{0}',id,?5,?6,"
                   "NULL,NULL,{1} FROM (SELECT row_number() OVER (ORDER BY rowid)-1 AS n,*"
                   " FROM entries WHERE rowid>?7) ORDER BY n",
                   change::kEntry, kEntryImage),
               static_cast<int64_t>(first.wallMs), static_cast<int64_t>(first.counter), span,
               first.computer, kind, cause, afterRowid));
  // This is the number of rows the insert just wrote, one per entry with rowid above afterRowid.
  const int64_t written = s.changes();
  if (manyAtOnce) HB_TRY(s.exec(kChangeRecordIndex));
  // When no entry was new, no stamp is used, so last_ and moved_ stay as they were.
  if (written == 0) return {};
  // The last stamp written is the (written-1)-th after first. The next record() therefore
  // continues past it.
  last_ = stampAfter(first, static_cast<uint64_t>(written - 1));
  moved_ = true;
  return {};
}

Status ChangeWriter::recordSettings(Session& s, const char* kind, const char* cause,
                                    const std::optional<std::string>& before) {
  return record(s, change::kSettings, kSettingsRecordId, kind, cause, before,
                HB_TRY(settingsImage(s)));
}

Status ChangeWriter::recordTimer(Session& s, const char* kind, const char* cause,
                                 const std::optional<std::string>& before) {
  // The record id is the computer id, so each computer's timer has its own history.
  return record(s, change::kTimer, last_.computer, kind, cause, before,
                HB_TRY(timerImage(s)));
}

Status ChangeWriter::finish(Session& s) {
  // A writer that recorded nothing leaves change_clock untouched.
  if (!moved_) return {};
  return s.run("UPDATE change_clock SET last_stamp=? WHERE id=1", stampText(last_));
}

Status recordSettingsChange(Session& s, Instant now, const char* kind, const char* cause,
                            const std::optional<std::string>& before) {
  // The order open, record, finish keeps the clock in step with the row just written.
  auto changes = HB_TRY(ChangeWriter::open(s, now));
  HB_TRY(changes.recordSettings(s, kind, cause, before));
  return changes.finish(s);
}

Status recordTimerChange(Session& s, Instant now, const char* kind, const char* cause,
                         const std::optional<std::string>& before) {
  auto changes = HB_TRY(ChangeWriter::open(s, now));
  HB_TRY(changes.recordTimer(s, kind, cause, before));
  return changes.finish(s);
}

Result<std::vector<StoredChange>> readRecordChanges(Session& s, const char* entity,
                                                    const std::string& recordId) {
  // Returns the rows newest first by seq, through changes_record.
  return readChanges(HB_TRY(s.query(std::string("SELECT ") + kChangeColumns +
                                        " FROM changes WHERE entity=? AND record_id=?"
                                        " ORDER BY seq DESC",
                                    entity, recordId)));
}

// For example, sinceMs 255 gives "00000000000000ff". A delete stamped at that millisecond starts
// with those 16 characters and is longer, so it compares greater, and earlier wall times compare
// smaller. The delete counts only when it is the entry's newest change and the entry row is
// absent, which leaves out entries restored afterwards.
Result<std::vector<StoredChange>> readDeletedEntries(Session& s, uint64_t sinceMs) {
  // The stamps' text order is their order, so the wall time's digits bound the range.
  return readChanges(HB_TRY(s.query(
      std::string("SELECT ") + kChangeColumns +
          " FROM changes c WHERE kind='deleted' AND stamp>=?1 AND entity='entry'"
          " AND seq=(SELECT seq FROM changes WHERE entity='entry' AND record_id=c.record_id"
          " ORDER BY seq DESC LIMIT 1)"
          " AND NOT EXISTS(SELECT 1 FROM entries e WHERE e.id=c.record_id)"
          " ORDER BY stamp DESC",
      fmt::format("{:016x}", sinceMs))));
}

Result<std::vector<StoredChange>> readAllChanges(Session& s) {
  return readChanges(
      HB_TRY(s.query(std::string("SELECT ") + kChangeColumns + " FROM changes ORDER BY seq")));
}

Result<std::string> readComputerId(Session& s) {
  auto st = HB_TRY(s.queryOne("SELECT computer_id FROM change_clock WHERE id=1"));
  return st.text(0);
}

}  // namespace hb::store
