/*
 * Keeps sync_journal, a one-row record of this computer's newest checkpoint and last written
 * segment, and builds a checkpoint's content from the record of changes. readCheckpointChanges
 * takes each record's winning change and, for a deleted record, its newest change with an image,
 * then sorts them by kind and stamp. takeComputerId restamps this computer's unjournaled changes
 * under a new id and carries the new stamps into later changes' bases and into sync_conflicts. It
 * then resets sync_settings and sync_journal so that writing starts again at segment 1.
 */
#include "store/sync_journal_queries.hpp"

#include <algorithm>

#include "core/change_stamp.hpp"

namespace hb::store {

namespace {

// The CHECK limits the table to the row id=1, and INSERT OR IGNORE makes a second run harmless, so
// every statement here can address id=1 without creating it.
constexpr const char* kSyncJournalTable = R"sql(
CREATE TABLE IF NOT EXISTS sync_journal (
  id INTEGER PRIMARY KEY CHECK(id=1),
  checkpoint INTEGER NOT NULL DEFAULT 0,
  checkpoint_seq INTEGER NOT NULL DEFAULT 0,
  checkpoint_records INTEGER NOT NULL DEFAULT 0,
  last_number INTEGER NOT NULL DEFAULT 0,
  last_digest TEXT NOT NULL DEFAULT '',
  last_before_seq INTEGER NOT NULL DEFAULT 0
);
INSERT OR IGNORE INTO sync_journal(id) VALUES(1);
)sql";

// Sort rank for readCheckpointChanges: settings 0, projects 1, entries 2, any other entity 3.
int entityRank(const std::string& entity) {
  if (entity == change::kSettings) return 0;
  if (entity == change::kProject) return 1;
  if (entity == change::kEntry) return 2;
  return 3;
}

}  // namespace

Status ensureSyncJournalTable(Session& s) {
  return s.exec(kSyncJournalTable);
}

Result<SyncJournal> readSyncJournal(Session& s) {
  auto st = HB_TRY(
      s.queryOne("SELECT checkpoint,checkpoint_seq,checkpoint_records,last_number,last_digest,"
                 "last_before_seq FROM sync_journal WHERE id=1"));
  return SyncJournal{static_cast<uint64_t>(st.int64(0)), st.int64(1), st.int64(2),
                     static_cast<uint64_t>(st.int64(3)), st.text(4), st.int64(5)};
}

Status noteCheckpointWritten(Session& s, uint64_t number, int64_t seq, int64_t records) {
  return s.run(
      "UPDATE sync_journal SET checkpoint=?,checkpoint_seq=?,checkpoint_records=? WHERE id=1",
      static_cast<int64_t>(number), seq, records);
}

Status noteSegmentWritten(Session& s, uint64_t number, const std::string& digest,
                          int64_t beforeSeq) {
  return s.run("UPDATE sync_journal SET last_number=?,last_digest=?,last_before_seq=? WHERE id=1",
               static_cast<int64_t>(number), digest, beforeSeq);
}

Result<std::vector<JournalChange>> readCheckpointChanges(Session& s) {
  std::vector<JournalChange> out;
  {
    // SQLite takes the bare columns of an aggregate with max() from the row holding the max.
    auto st = HB_TRY(
        s.query("SELECT seq,stamp,entity,record_id,kind,cause,base,after,max(stamp) FROM changes"
                " GROUP BY entity,record_id"));
    while (HB_TRY(st.step()))
      out.push_back({st.int64(0), st.text(1), st.text(2), st.text(3), st.text(4), st.text(5),
                     st.optText(6), st.optText(7)});
  }
  // Only the rows from the grouped query are visited, so image changes appended below are never
  // revisited. Indexing instead of iterators keeps the loop valid while out grows.
  const size_t winners = out.size();
  for (size_t i = 0; i < winners; ++i) {
    // A winner without an image (a delete) also gets its newest change that has one. The winner
    // holds the record's greatest stamp and stamps are unique, so that change sorts before the
    // delete within its kind.
    if (out[i].after) continue;
    auto st = HB_TRY(
        s.query("SELECT seq,stamp,entity,record_id,kind,cause,base,after FROM changes"
                " WHERE entity=? AND record_id=? AND after IS NOT NULL ORDER BY stamp DESC LIMIT 1",
                out[i].entity, out[i].recordId));
    if (HB_TRY(st.step()))
      out.push_back({st.int64(0), st.text(1), st.text(2), st.text(3), st.text(4), st.text(5),
                     st.optText(6), st.optText(7)});
  }
  // Example: a settings change stamped late still precedes an early project change; two entries
  // compare by their stamp text.
  std::sort(out.begin(), out.end(), [](const JournalChange& a, const JournalChange& b) {
    const int ra = entityRank(a.entity), rb = entityRank(b.entity);
    return ra != rb ? ra < rb : a.stamp < b.stamp;
  });
  return out;
}

Status takeComputerId(Session& s, const std::string& newId, int64_t afterSeq, uint64_t nowMs) {
  auto clock = HB_TRY(s.queryOne("SELECT last_stamp FROM change_clock WHERE id=1"));
  std::optional<ChangeStamp> last;
  if (!clock.isNull(0)) last = readStamp(clock.text(0));
  if (last) last->computer = newId;
  std::vector<std::pair<int64_t, std::string>> own;  // seq, stamp
  {
    // This is the same selection as readUnjournaledChanges. All of it is read before any row is
    // rewritten.
    auto st = HB_TRY(s.query(
        "SELECT seq,stamp FROM changes WHERE seq>? AND cause<>'merge' ORDER BY seq", afterSeq));
    while (HB_TRY(st.step())) own.emplace_back(st.int64(0), st.text(1));
  }
  for (const auto& [seq, old] : own) {
    // Each stamp is made from the one before, so the restamped changes keep their seq order.
    last = nextStamp(last, nowMs, newId);
    const std::string stamp = stampText(*last);
    HB_TRY(s.run("UPDATE changes SET stamp=? WHERE seq=?", stamp, seq));
    // Later changes of the record name it as the version they were made on.
    HB_TRY(s.run("UPDATE changes SET base=? WHERE base=?", stamp, old));
    HB_TRY(s.run("UPDATE sync_conflicts SET kept_stamp=? WHERE kept_stamp=?", stamp, old));
    HB_TRY(s.run("UPDATE sync_conflicts SET other_stamp=? WHERE other_stamp=?", stamp, old));
  }
  // If the clock had no stamp and nothing was restamped, last is empty and last_stamp becomes
  // NULL.
  HB_TRY(s.run("UPDATE change_clock SET computer_id=?,last_stamp=? WHERE id=1", newId,
               last ? std::optional<std::string>(stampText(*last)) : std::nullopt));
  HB_TRY(s.run("UPDATE sync_settings SET written_seq=?,next_segment=1 WHERE id=1", afterSeq));
  // last_before_seq takes afterSeq, like written_seq above, so the restarted journal begins after
  // afterSeq.
  return s.run(
      "UPDATE sync_journal SET checkpoint=0,checkpoint_seq=0,checkpoint_records=0,last_number=0,last_digest='',last_before_seq=?"
      " WHERE id=1",
      afterSeq);
}

}  // namespace hb::store
