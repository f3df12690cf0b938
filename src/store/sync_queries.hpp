#pragma once
// Sync's own tables: where the sync folder is and how far this computer has written and read
// the journals, the other computers seen, and the conflicts a merge listed. Like the record of
// changes they are created when a file is opened, nothing in the schema refers to them, and
// snapshots and the portable format leave them out.
//
// Applying another computer's change goes through the same record of changes as a local one:
// the change is kept with cause "merge", and the record's table row follows the change with the
// greatest stamp, so applying the same changes in any order, any number of times, ends alike.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/error.hpp"
#include "store/change_queries.hpp"
#include "store/database.hpp"

namespace hb::store {

Status ensureSyncTables(Session& s);

struct SyncSettings {
  std::string folder;      // empty: sync is off
  std::string deviceName;  // this computer's name, as the others list it
  std::optional<std::string> lastSyncAt;
  int64_t writtenSeq = 0;     // the last change written into a segment
  uint64_t nextSegment = 1;   // the number of this computer's next segment
  std::string problem;        // the last failure in words, empty when none
};
Result<SyncSettings> readSyncSettings(Session& s);
Status writeSyncFolder(Session& s, const std::string& folder, const std::string& deviceName);
Status noteSyncWritten(Session& s, int64_t writtenSeq, uint64_t nextSegment);
Status noteSyncRun(Session& s, const std::string& at, const std::string& problem);

struct SyncPeer {
  std::string computerId;
  std::string deviceName;
  std::optional<std::string> lastSeenAt;
  uint64_t appliedSegment = 0;  // segments up to this one are applied
  std::string problem;
};
Result<std::vector<SyncPeer>> readSyncPeers(Session& s);
Status writeSyncPeer(Session& s, const SyncPeer& peer);

// A change as the journal carries it.
struct JournalChange {
  int64_t seq = 0;
  std::string stamp, entity, recordId, kind, cause;
  std::optional<std::string> base, after;
};
// This computer's changes past `afterSeq` that the journal carries (not those merged in), in
// capture order, at most `limit`.
Result<std::vector<JournalChange>> readUnjournaledChanges(Session& s, int64_t afterSeq,
                                                           int limit);
// The newest stamp this computer has made or seen, and a later one seen elsewhere.
Status noteSeenStamp(Session& s, const std::string& stamp);
// The change of a record with the greatest stamp, with its base.
struct WinningChange {
  std::string stamp;
  std::optional<std::string> base;
  std::optional<std::string> after;
};
Result<std::optional<WinningChange>> readWinningChange(Session& s, const std::string& entity,
                                                       const std::string& recordId);
// The record's two changes with the greatest stamps, greatest first.
Result<std::vector<WinningChange>> readTwoLatestChanges(Session& s, const std::string& entity,
                                                        const std::string& recordId);
Result<bool> changeIsKnown(Session& s, const std::string& stamp);

// Keeps another computer's change (cause "merge").
Status insertMergedChange(Session& s, const std::string& stamp, const std::string& entity,
                          const std::string& recordId, const std::string& kind,
                          const std::optional<std::string>& base,
                          const std::optional<std::string>& before,
                          const std::optional<std::string>& after);

// Makes the stored record equal to an image (JSON as the record of changes keeps it), or
// removes it. A placed project's name is set by settleProjectNames, which runs after it.
Status placeEntryImage(Session& s, const std::string& image, const std::string& now);
Status placeProjectImage(Session& s, const std::string& image, const std::string& now);
// Gives each project the name of its newest version; where two computers each made a project
// of one name, all but the one with the least id carry the start of their id after it.
Status settleProjectNames(Session& s);
Status removeRecord(Session& s, const std::string& entity, const std::string& recordId);

struct SyncConflict {
  std::string id;
  std::string entity, recordId;
  std::string keptStamp, otherStamp;
  std::optional<std::string> kept, other;  // images; null for a delete
  std::string detectedAt;
  // "edit": two versions of one record; "overlap": entries of two computers' timers over the
  // same time (record_id the kept one's, the other named by its image).
  std::string kind = "edit";
};
// Notes a conflict once (the same pair noted again changes nothing).
Status noteSyncConflict(Session& s, const SyncConflict& conflict);
// The conflicts not yet settled whose kept version is still the record's current one, or, for
// an overlap, whose two entries are both stored and still overlap.
Result<std::vector<SyncConflict>> readOpenConflicts(Session& s);
Result<std::optional<SyncConflict>> readConflict(Session& s, const std::string& id);
Status settleConflict(Session& s, const std::string& id);

// What the sync schedule looks at each second: the folder (empty: sync is off), the last
// change written into a segment and this computer's newest change the journal carries.
struct SyncLook {
  std::string folder;
  int64_t writtenSeq = 0;
  int64_t newestSeq = 0;
};
Result<SyncLook> readSyncLook(Session& s);

}  // namespace hb::store
