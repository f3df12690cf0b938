/*
 * Notes in sync_timer_entries which computer's timer made an entry, keeps a copy of each such
 * entry's span there as Julian day numbers, and finds the entries of other computers' timers whose
 * stored times overlap a given entry, noting each overlap as a conflict. refreshTimerEntry must
 * run after an entry's times change for its noted span to narrow the overlap search; the stored
 * entries still decide each match.
 */
#include "store/overlap_queries.hpp"

namespace hb::store {

Status noteTimerEntry(Session& s, const std::string& entryId, const std::string& computerId) {
  return s.run("INSERT OR IGNORE INTO sync_timer_entries(entry_id,computer_id) VALUES(?,?)",
               entryId, computerId);
}

Result<std::optional<std::string>> timerEntryComputer(Session& s, const std::string& entryId) {
  auto st = HB_TRY(s.query("SELECT computer_id FROM sync_timer_entries WHERE entry_id=?", entryId));
  if (!HB_TRY(st.step())) return std::optional<std::string>();
  return std::optional<std::string>(st.text(0));
}

Result<bool> refreshTimerEntry(Session& s, const std::string& entryId) {
  auto st = HB_TRY(s.query("SELECT julianday(started_at),julianday(ended_at) FROM entries WHERE id=?",
                           entryId));
  // No stored entry has that id: the span is cleared, so the overlap search's test on t.ended_day
  // and t.started_day is never true for it while it stays missing.
  if (!HB_TRY(st.step())) {
    // Its origin stays noted: an entry brought back is still the one a timer made.
    HB_TRY(s.run("UPDATE sync_timer_entries SET started_day=NULL,ended_day=NULL WHERE entry_id=?",
                 entryId));
    return false;
  }
  HB_TRY(s.run("UPDATE sync_timer_entries SET started_day=?,ended_day=? WHERE entry_id=?",
               st.real(0), st.real(1), entryId));
  return true;
}

// An id that is not stored leaves x empty, so nothing is returned; t.entry_id<>?1 keeps the entry
// from matching itself, and the strict comparisons make entries that only share an end and a start
// no overlap.
Result<std::vector<OverlappingEntry>> overlappingTimerEntries(Session& s,
                                                              const std::string& entryId,
                                                              const std::string& computerId) {
  // The noted spans narrow the search through their index; the stored rows decide, since a
  // noted span may be older than an edit not yet seen here.
  auto st = HB_TRY(s.query(
      "WITH x(a,b) AS (SELECT julianday(started_at),julianday(ended_at) FROM entries WHERE id=?1)"
      " SELECT t.entry_id,t.computer_id FROM x,sync_timer_entries t JOIN entries o"
      " ON o.id=t.entry_id WHERE t.ended_day>x.a AND t.started_day<x.b AND t.computer_id<>?2"
      " AND t.entry_id<>?1 AND julianday(o.ended_at)>x.a AND julianday(o.started_at)<x.b"
      " ORDER BY t.entry_id",
      entryId, computerId));
  std::vector<OverlappingEntry> out;
  while (HB_TRY(st.step())) out.push_back({st.text(0), st.text(1)});
  return out;
}

// INSERT OR IGNORE: a conflict already noted under the same id keeps its first row.
Status noteOverlapConflict(Session& s, const SyncConflict& c) {
  return s.run(
      "INSERT OR IGNORE INTO sync_conflicts(id,entity,record_id,kept_stamp,other_stamp,kept,"
      "other,detected_at,kind) VALUES(?,?,?,?,?,?,?,?,'overlap')",
      c.id, c.entity, c.recordId, c.keptStamp, c.otherStamp, c.kept, c.other, c.detectedAt);
}

}  // namespace hb::store
