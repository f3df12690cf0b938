#pragma once
// Entries made by the timers of two computers over the same time: which entries a timer made,
// where, and which of them overlap one another. The table (sync_timer_entries) is made by
// ensureSyncTimerTables.

#include <optional>
#include <string>
#include <vector>

#include "core/error.hpp"
#include "store/database.hpp"
#include "store/sync_queries.hpp"

namespace hb::store {

inline constexpr const char* kOverlapConflict = "overlap";

// Notes that a timer on that computer made the entry (once; a second note changes nothing).
Status noteTimerEntry(Session& s, const std::string& entryId, const std::string& computerId);
// The computer whose timer made the entry, if a timer made it.
Result<std::optional<std::string>> timerEntryComputer(Session& s, const std::string& entryId);
// Keeps the noted span equal to the stored entry's (none while it is not stored). True while
// the entry is stored.
Result<bool> refreshTimerEntry(Session& s, const std::string& entryId);

struct OverlappingEntry {
  std::string entryId, computerId;
};
// The stored timer-made entries of computers other than `computerId` whose time overlaps the
// stored entry's (sharing only an end and a start is no overlap), by id.
Result<std::vector<OverlappingEntry>> overlappingTimerEntries(Session& s,
                                                              const std::string& entryId,
                                                              const std::string& computerId);

// Notes an overlap once under its id; conflict.kind is not read, the row's kind is "overlap".
// It is open while both entries are stored and still overlap (readOpenConflicts).
Status noteOverlapConflict(Session& s, const SyncConflict& conflict);

}  // namespace hb::store
