/*
 * Creates and queries sync's own tables: the one-row sync_settings, sync_peers keyed by computer
 * id, and sync_conflicts. It also holds the statements a merge uses on the record of changes,
 * entries and projects. A merge can check a stamp with changeIsKnown, keep the change with
 * insertMergedChange and compare it with readWinningChange or readTwoLatestChanges. It then places
 * an image or removes the record, and placed projects get their final names only when
 * settleProjectNames runs afterwards. On the journal side, readUnjournaledChanges reads this
 * computer's non-merge changes past written_seq, and readSyncLook compares that seq with the
 * newest such change.
 */
#include "store/sync_queries.hpp"

#include <fmt/format.h>

namespace hb::store {

namespace {

// The unique index on stamp lets a stamp name at most one change, which is what changeIsKnown
// looks up. The partial index has the same cause<>'merge' condition that readUnjournaledChanges
// and readSyncLook filter by.
constexpr const char* kSyncTables = R"sql(
CREATE TABLE IF NOT EXISTS sync_settings (
  id INTEGER PRIMARY KEY CHECK(id=1),
  folder TEXT NOT NULL DEFAULT '',
  device_name TEXT NOT NULL DEFAULT '',
  last_sync_at TEXT,
  written_seq INTEGER NOT NULL DEFAULT 0,
  next_segment INTEGER NOT NULL DEFAULT 1,
  problem TEXT NOT NULL DEFAULT ''
);
INSERT OR IGNORE INTO sync_settings(id) VALUES(1);
CREATE TABLE IF NOT EXISTS sync_peers (
  computer_id TEXT PRIMARY KEY,
  device_name TEXT NOT NULL DEFAULT '',
  last_seen_at TEXT,
  applied_segment INTEGER NOT NULL DEFAULT 0,
  problem TEXT NOT NULL DEFAULT ''
);
CREATE TABLE IF NOT EXISTS sync_conflicts (
  id TEXT PRIMARY KEY,
  entity TEXT NOT NULL,
  record_id TEXT NOT NULL,
  kept_stamp TEXT NOT NULL,
  other_stamp TEXT NOT NULL,
  kept TEXT,
  other TEXT,
  detected_at TEXT NOT NULL,
  settled INTEGER NOT NULL DEFAULT 0,
  kind TEXT NOT NULL DEFAULT 'edit'
);
CREATE UNIQUE INDEX IF NOT EXISTS changes_stamp ON changes(stamp);
CREATE INDEX IF NOT EXISTS changes_journal ON changes(seq) WHERE cause<>'merge';
)sql";

// The column order must match kConflictColumns: columns 5 and 6 (kept, other) may be null, and the
// rest are read as text.
SyncConflict conflictColumns(const Stmt& st) {
  return {st.text(0),     st.text(1),     st.text(2), st.text(3), st.text(4),
          st.optText(5), st.optText(6), st.text(7), st.text(8)};
}

constexpr const char* kConflictColumns =
    "c.id,c.entity,c.record_id,c.kept_stamp,c.other_stamp,c.kept,c.other,c.detected_at,c.kind";

// Files made before conflicts had kinds get the column; their conflicts are all edits.
Status addConflictKind(Session& s) {
  auto st = HB_TRY(s.query("SELECT 1 FROM pragma_table_info('sync_conflicts') WHERE name='kind'"));
  if (HB_TRY(st.step())) return {};
  return s.exec("ALTER TABLE sync_conflicts ADD COLUMN kind TEXT NOT NULL DEFAULT 'edit'");
}

}  // namespace

// The script runs first so that sync_conflicts exists before its columns are checked. In an older
// file, CREATE TABLE IF NOT EXISTS leaves the old table untouched, and addConflictKind adds the
// column.
Status ensureSyncTables(Session& s) {
  HB_TRY(s.exec(kSyncTables));
  return addConflictKind(s);
}

Result<SyncSettings> readSyncSettings(Session& s) {
  auto st = HB_TRY(s.queryOne(
      "SELECT folder,device_name,last_sync_at,written_seq,next_segment,problem FROM sync_settings"
      " WHERE id=1"));
  return SyncSettings{st.text(0), st.text(1), st.optText(2), st.int64(3),
                      static_cast<uint64_t>(st.int64(4)), st.text(5)};
}

// Choosing a folder also clears the last noted failure.
Status writeSyncFolder(Session& s, const std::string& folder, const std::string& deviceName) {
  return s.run("UPDATE sync_settings SET folder=?,device_name=?,problem='' WHERE id=1", folder,
               deviceName);
}

Status noteSyncWritten(Session& s, int64_t writtenSeq, uint64_t nextSegment) {
  return s.run("UPDATE sync_settings SET written_seq=?,next_segment=? WHERE id=1", writtenSeq,
               static_cast<int64_t>(nextSegment));
}

Status noteSyncRun(Session& s, const std::string& at, const std::string& problem) {
  return s.run("UPDATE sync_settings SET last_sync_at=?,problem=? WHERE id=1", at, problem);
}

// NOCASE folds ASCII only; peers whose names are equal in that sense are ordered by computer id.
Result<std::vector<SyncPeer>> readSyncPeers(Session& s) {
  auto st = HB_TRY(s.query(
      "SELECT computer_id,device_name,last_seen_at,applied_segment,problem FROM sync_peers"
      " ORDER BY device_name COLLATE NOCASE,computer_id"));
  std::vector<SyncPeer> out;
  while (HB_TRY(st.step()))
    out.push_back({st.text(0), st.text(1), st.optText(2), static_cast<uint64_t>(st.int64(3)),
                   st.text(4)});
  return out;
}

// Numbered parameters let the update half reuse the inserted values. An existing peer keeps its
// computer_id and has every other column replaced.
Status writeSyncPeer(Session& s, const SyncPeer& p) {
  return s.run(
      "INSERT INTO sync_peers(computer_id,device_name,last_seen_at,applied_segment,problem)"
      " VALUES(?1,?2,?3,?4,?5) ON CONFLICT(computer_id) DO UPDATE SET device_name=?2,"
      "last_seen_at=?3,applied_segment=?4,problem=?5",
      p.computerId, p.deviceName, p.lastSeenAt, static_cast<int64_t>(p.appliedSegment), p.problem);
}

// The filter matches the condition of the partial index changes_journal. The limit caps one batch.
Result<std::vector<JournalChange>> readUnjournaledChanges(Session& s, int64_t afterSeq,
                                                           int limit) {
  auto st = HB_TRY(s.query(
      "SELECT seq,stamp,entity,record_id,kind,cause,base,after FROM changes"
      " WHERE seq>? AND cause<>'merge' ORDER BY seq LIMIT ?",
      afterSeq, limit));
  std::vector<JournalChange> out;
  while (HB_TRY(st.step()))
    out.push_back({st.int64(0), st.text(1), st.text(2), st.text(3), st.text(4), st.text(5),
                   st.optText(6), st.optText(7)});
  return out;
}

// Stamps compare as text, so the clock moves only to a stamp that sorts after the stored one; an
// equal or older stamp leaves it unchanged.
Status noteSeenStamp(Session& s, const std::string& stamp) {
  // Only ever forward: the next change here is stamped after every change seen.
  return s.run(
      "UPDATE change_clock SET last_stamp=?1 WHERE id=1 AND (last_stamp IS NULL OR last_stamp<?1)",
      stamp);
}

// Ordering by stamp text puts the newest two first. A record with one change yields one element,
// and a record with none yields an empty vector.
Result<std::vector<WinningChange>> readTwoLatestChanges(Session& s, const std::string& entity,
                                                        const std::string& recordId) {
  auto st = HB_TRY(s.query(
      "SELECT stamp,base,after FROM changes WHERE entity=? AND record_id=?"
      " ORDER BY stamp DESC LIMIT 2",
      entity, recordId));
  std::vector<WinningChange> out;
  while (HB_TRY(st.step())) out.push_back({st.text(0), st.optText(1), st.optText(2)});
  return out;
}

// Keeps only the first of readTwoLatestChanges; an empty result means the record has no change
// here.
Result<std::optional<WinningChange>> readWinningChange(Session& s, const std::string& entity,
                                                       const std::string& recordId) {
  auto latest = HB_TRY(readTwoLatestChanges(s, entity, recordId));
  if (latest.empty()) return std::optional<WinningChange>();
  return std::optional<WinningChange>(std::move(latest.front()));
}

Result<bool> changeIsKnown(Session& s, const std::string& stamp) {
  auto st = HB_TRY(s.query("SELECT 1 FROM changes WHERE stamp=?", stamp));
  return HB_TRY(st.step());
}

// The 'merge' cause keeps these rows out of readUnjournaledChanges, so another computer's change
// is not written into this computer's journal.
Status insertMergedChange(Session& s, const std::string& stamp, const std::string& entity,
                          const std::string& recordId, const std::string& kind,
                          const std::optional<std::string>& base,
                          const std::optional<std::string>& before,
                          const std::optional<std::string>& after) {
  return s.run(
      "INSERT INTO changes(stamp,entity,record_id,kind,cause,base,before,after)"
      " VALUES(?,?,?,?,'merge',?,?,?)",
      stamp, entity, recordId, kind, base, before, after);
}

// On insert, created_at and updated_at both take now. On conflict, created_at stays as it was and
// only the image's fields and updated_at change.
Status placeEntryImage(Session& s, const std::string& image, const std::string& now) {
  return s.run(
      "INSERT INTO entries(id,project_id,description,started_at,ended_at,rate_cents,created_at,"
      "updated_at) SELECT json_extract(?1,'$.id'),json_extract(?1,'$.projectId'),"
      "json_extract(?1,'$.description'),json_extract(?1,'$.startedAt'),"
      "json_extract(?1,'$.endedAt'),json_extract(?1,'$.rateCents'),?2,?2"
      " ON CONFLICT(id) DO UPDATE SET project_id=excluded.project_id,"
      "description=excluded.description,started_at=excluded.started_at,"
      "ended_at=excluded.ended_at,rate_cents=excluded.rate_cents,updated_at=?2",
      image, now);
}

// Unlike entries, created_at comes from the image. On conflict the name is overwritten with the id
// too, until the names are settled.
Status placeProjectImage(Session& s, const std::string& image, const std::string& now) {
  // Under its id first: the names are settled together afterwards.
  return s.run(
      "INSERT INTO projects(id,name,description,rate_cents,archived_at,created_at,updated_at)"
      " SELECT json_extract(?1,'$.id'),json_extract(?1,'$.id'),"
      "json_extract(?1,'$.description'),json_extract(?1,'$.rateCents'),"
      "json_extract(?1,'$.archivedAt'),json_extract(?1,'$.createdAt'),?2"
      " ON CONFLICT(id) DO UPDATE SET name=excluded.name,description=excluded.description,"
      "rate_cents=excluded.rate_cents,archived_at=excluded.archived_at,updated_at=?2",
      image, now);
}

Status settleProjectNames(Session& s) {
  // Each project wants the name of its newest version; of the projects wanting one name (in
  // the table's sense of equal), the one with the least id has it and each other one carries
  // the start of its id after it. That depends on the projects alone, not on the order their
  // changes came in, so every computer names them alike.
  struct Want {
    std::string id, stored, wanted;
  };
  std::vector<Want> wants;
  {
    // The wanted name comes from the project's newest change that has an image, or is the stored
    // name when there is none. Rows come sorted by that name case-insensitively, then by id, and
    // the loop below depends on that order.
    auto st = HB_TRY(s.query(
        "SELECT p.id,p.name,coalesce((SELECT json_extract(after,'$.name') FROM changes"
        " WHERE entity='project' AND record_id=p.id AND after IS NOT NULL"
        " ORDER BY stamp DESC LIMIT 1),p.name) FROM projects p"
        " ORDER BY 3 COLLATE NOCASE,p.id"));
    while (HB_TRY(st.step())) wants.push_back({st.text(0), st.text(1), st.text(2)});
  }
  // The table's names are equal when equal but for ASCII letter case.
  auto key = [](std::string text) {
    // Lowers A to Z only, matching NOCASE, which folds ASCII alone.
    for (char& c : text)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
  };
  std::vector<std::pair<std::string, std::string>> renames;  // id, name
  for (size_t i = 0; i < wants.size(); ++i) {
    // Sorted by name, then id: the first of a run of equal names has the least id.
    const bool taken = i > 0 && key(wants[i - 1].wanted) == key(wants[i].wanted);
    const std::string name =
        taken ? fmt::format("{} ({})", wants[i].wanted, wants[i].id.substr(0, 8)) : wants[i].wanted;
    // A project that already holds its final name gets no update.
    if (name != wants[i].stored) renames.emplace_back(wants[i].id, name);
  }
  // Through each one's id, so that no two hold one name on the way.
  for (const auto& [id, name] : renames) HB_TRY(s.run("UPDATE projects SET name=id WHERE id=?", id));
  for (const auto& [id, name] : renames)
    HB_TRY(s.run("UPDATE projects SET name=? WHERE id=?", name, id));
  return {};
}

Status removeRecord(Session& s, const std::string& entity, const std::string& recordId) {
  if (entity == change::kEntry) return s.run("DELETE FROM entries WHERE id=?", recordId);
  if (entity == change::kProject) return s.run("DELETE FROM projects WHERE id=?", recordId);
  // Only entries and projects are removable records here; any other entity yields an internal
  // error.
  return fail(ErrorKind::Internal, fmt::format("remove a record of kind {}", entity));
}

Status noteSyncConflict(Session& s, const SyncConflict& c) {
  // OR IGNORE keys on the conflict id, so noting the same conflict again keeps the first row,
  // including its settled flag.
  return s.run(
      "INSERT OR IGNORE INTO sync_conflicts(id,entity,record_id,kept_stamp,other_stamp,kept,"
      "other,detected_at,kind) VALUES(?,?,?,?,?,?,?,?,?)",
      c.id, c.entity, c.recordId, c.keptStamp, c.otherStamp, c.kept, c.other, c.detectedAt,
      c.kind);
}

Result<std::vector<SyncConflict>> readOpenConflicts(Session& s) {
  // An overlap stays open only while both entries exist and their spans strictly overlap; an entry
  // ending at 10:00 and one starting at 10:00 do not. An edit stays open only while its kept stamp
  // is still the record's greatest stamp.
  auto st = HB_TRY(s.query(
      fmt::format("SELECT {} FROM sync_conflicts c WHERE settled=0 AND CASE WHEN c.kind="
                  "'overlap' THEN EXISTS(SELECT 1 FROM entries k,entries o WHERE k.id=c.record_id"
                  " AND o.id=json_extract(c.other,'$.id') AND julianday(k.started_at)<"
                  "julianday(o.ended_at) AND julianday(o.started_at)<julianday(k.ended_at))"
                  " ELSE kept_stamp=(SELECT max(stamp) FROM changes WHERE entity=c.entity AND"
                  " record_id=c.record_id) END ORDER BY detected_at DESC,id",
                  kConflictColumns)));
  std::vector<SyncConflict> out;
  while (HB_TRY(st.step())) out.push_back(conflictColumns(st));
  return out;
}

Result<std::optional<SyncConflict>> readConflict(Session& s, const std::string& id) {
  auto st = HB_TRY(s.query(
      fmt::format("SELECT {} FROM sync_conflicts c WHERE id=?", kConflictColumns), id));
  // There is no settled filter here, so a settled or superseded conflict is still returned by its
  // id.
  if (!HB_TRY(st.step())) return std::optional<SyncConflict>();
  return std::optional<SyncConflict>(conflictColumns(st));
}

Status settleConflict(Session& s, const std::string& id) {
  return s.run("UPDATE sync_conflicts SET settled=1 WHERE id=?", id);
}

Result<SyncLook> readSyncLook(Session& s) {
  // The coalesce gives 0 when this computer has no non-merge change. A newestSeq above writtenSeq
  // means changes are waiting to be written.
  auto st = HB_TRY(s.queryOne(
      "SELECT folder,written_seq,coalesce((SELECT max(seq) FROM changes WHERE cause<>'merge'),0)"
      " FROM sync_settings WHERE id=1"));
  return SyncLook{st.text(0), st.int64(1), st.int64(2)};
}

}  // namespace hb::store
