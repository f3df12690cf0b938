#pragma once
// What this computer keeps about its own journal beyond the next segment's number: its newest
// checkpoint, and the last segment it wrote (its digest and where in the record of changes it
// began), so that a segment of the same number written by another computer holding the same id
// is told from its own.

#include <cstdint>
#include <string>
#include <vector>

#include "core/error.hpp"
#include "store/database.hpp"
#include "store/sync_queries.hpp"

namespace hb::store {

Status ensureSyncJournalTable(Session& s);

struct SyncJournal {
  // The segment the newest checkpoint was written after (0: none), the last change written
  // when it was made, and the number of changes it holds.
  uint64_t checkpoint = 0;
  int64_t checkpointSeq = 0;
  int64_t checkpointRecords = 0;
  // The last segment written, its digest (BLAKE2b) and the written change before its first;
  // 0 and empty: none yet.
  uint64_t lastNumber = 0;
  std::string lastDigest;
  int64_t lastBeforeSeq = 0;
};
Result<SyncJournal> readSyncJournal(Session& s);
Status noteCheckpointWritten(Session& s, uint64_t number, int64_t seq, int64_t records);
Status noteSegmentWritten(Session& s, uint64_t number, const std::string& digest,
                          int64_t beforeSeq);

// The whole state as changes: every record's change with the greatest stamp and, for a record
// whose greatest is a delete, also its newest change that has an image (the image a deleted
// project comes back with, and a deleted entry's history shows). Settings first, then projects,
// entries and the rest, each kind in stamp order.
Result<std::vector<JournalChange>> readCheckpointChanges(Session& s);

// Gives this computer a new id: its own changes after `afterSeq` that no journal carries yet
// are stamped again under it, in their order, later than any stamp it has made or seen, and
// the journal starts again at segment 1 with `afterSeq` written. Changes before keep their
// stamps. Runs inside the caller's transaction.
Status takeComputerId(Session& s, const std::string& newId, int64_t afterSeq, uint64_t nowMs);

}  // namespace hb::store
