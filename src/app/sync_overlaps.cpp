// Overlapping entries of two computers' timers: noting them and answering them.

#include "app/sync_overlaps.hpp"

#include "store/change_queries.hpp"
#include "store/entry_queries.hpp"
#include "store/overlap_queries.hpp"
#include "store/sync_queries.hpp"

namespace hb {

namespace {

// The entries a stop writes: one per work interval, by the timer or by the away-time guard's
// "stop at the away start".
bool madeByTimer(const EntryChangeSeen& c) {
  return (c.kind == store::change::kCreated && c.cause == store::change::kByTimer) ||
         (c.kind == store::change::kAwayRemoved && c.cause == store::change::kByAway);
}

// The stamp of the entry's winning change, or an empty text when the record of changes holds none
// for it.
Result<std::string> winningStamp(Session& s, const std::string& entryId) {
  auto winner = HB_TRY(store::readWinningChange(s, store::change::kEntry, entryId));
  return winner ? winner->stamp : std::string();
}

// Builds the conflict row for one overlapping pair and hands it to the store; a failed read of
// either side's stamp or image returns before anything is noted.
Status noteOverlap(Session& s, const std::string& a, const std::string& aComputer,
                   const std::string& b, const std::string& bComputer, const std::string& me,
                   const std::string& now) {
  // The kept side is this computer's entry; where neither is, the one with the lesser id.
  const bool aKept = aComputer == me || (bComputer != me && a < b);
  const std::string& kept = aKept ? a : b;
  const std::string& other = aKept ? b : a;
  store::SyncConflict c;
  // Ordering the two ids by min and max gives one id whichever entry the pair was found from, so
  // noting it from either side names the same conflict.
  c.id = "overlap:" + std::min(a, b) + "+" + std::max(a, b);
  c.entity = store::change::kEntry;
  c.recordId = kept;
  c.keptStamp = HB_TRY(winningStamp(s, kept));
  c.otherStamp = HB_TRY(winningStamp(s, other));
  c.kept = HB_TRY(store::entryImage(s, kept));
  c.other = HB_TRY(store::entryImage(s, other));
  c.detectedAt = now;
  c.kind = store::kOverlapConflict;
  return store::noteOverlapConflict(s, c);
}

}  // namespace

// The origin is noted only for timer-made changes; later changes of the same entry read it back,
// so an edit of a timer-made entry is compared again.
Status noteEntryChange(Session& s, const EntryChangeSeen& change, const std::string& me,
                       const std::string& now) {
  if (madeByTimer(change)) HB_TRY(store::noteTimerEntry(s, change.entryId, change.computer));
  auto origin = HB_TRY(store::timerEntryComputer(s, change.entryId));
  // An entry with no noted origin, or one the refresh reports false for, is not compared, and the
  // call still succeeds.
  if (!origin || !HB_TRY(store::refreshTimerEntry(s, change.entryId))) return {};
  // Each overlapping entry the store reports becomes one conflict paired with this entry.
  for (const auto& o : HB_TRY(store::overlappingTimerEntries(s, change.entryId, *origin)))
    HB_TRY(noteOverlap(s, change.entryId, *origin, o.entryId, o.computerId, me, now));
  return {};
}

Status resolveOverlapConflict(Session& s, Instant now, const std::string& conflictId,
                              const std::string& choice) {
  // The choice is checked before the transaction opens, so a bad choice writes nothing.
  if (choice != "keep" && choice != "other")
    return fail(ErrorKind::Invalid, "choice", "Choose keep or other.");
  auto tx = HB_TRY(s.begin());
  auto conflict = HB_TRY(store::readConflict(s, conflictId));
  // A missing id and a conflict of another kind both answer NotFound.
  if (!conflict || conflict->kind != store::kOverlapConflict)
    return fail(ErrorKind::NotFound, "This conflict is no longer listed.");
  if (choice == "other") {
    // An entry already gone leaves nothing to delete; the conflict is still settled below.
    if (const auto before = HB_TRY(store::entryImage(s, conflict->recordId))) {
      HB_TRY(store::deleteEntry(s, conflict->recordId));
      auto changes = HB_TRY(store::ChangeWriter::open(s, now));
      // The deletion is recorded by hand, with the prior image and no after image, so the other
      // computers remove the entry too.
      HB_TRY(changes.record(s, store::change::kEntry, conflict->recordId, store::change::kDeleted,
                            store::change::kByHand, before, std::nullopt));
      HB_TRY(changes.finish(s));
    }
  }
  HB_TRY(store::settleConflict(s, conflictId));
  return tx.commit();
}

}  // namespace hb
