#pragma once
// The statements behind restoring a snapshot and importing a portable file: reading a
// snapshot's rows through its own connection, and replacing every row of the live file
// inside the caller's transaction. The service checks the rows and decides; these read and
// write them.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/records.hpp"
#include "store/database.hpp"

namespace hb::store {

// How many of the tables a restore reads are not plain tables: a view in their place, or a
// trigger on one of them. Names are compared as SQLite does, ignoring ASCII case.
Result<int64_t> countNonPlainTables(Session& s);
// Entries whose project is not in the file.
Result<int64_t> countOrphanedEntries(Session& s);
// The highest applied schema version; 0 for a file without any.
Result<int64_t> readSchemaVersion(Session& s);
// Every project as stored (archived ones flagged, no totals), by name ignoring case.
Result<std::vector<Project>> readAllProjects(Session& s);
// Every entry as stored with its project's name, by start instant and then insertion order.
Result<std::vector<Entry>> readAllEntries(Session& s);
// The timer row with its project's name and rate, its open interval starting at its start;
// nullopt when none runs.
Result<std::optional<Timer>> readStoredTimer(Session& s);
// The pause columns of a schema-2 timer row; nullopt without a row.
struct StoredTimerPause {
  std::string pausedAt;          // empty while it runs
  std::string segmentStartedAt;  // the start of its open (or last) interval
};
Result<std::optional<StoredTimerPause>> readStoredTimerPause(Session& s);

// Inserts the timer row as given (nullopt pausedAt: running).
Status insertRestoredTimer(Session& s, const Timer& timer,
                           const std::optional<std::string>& pausedAt);
// Removes every timer row.
Status deleteAllTimers(Session& s);

// An explicit index of the entries table with the statement it was made by.
struct DeclaredIndex {
  std::string name;
  std::string sql;
};
// The entries' explicit indexes (the primary key's own index has no statement), by name.
Result<std::vector<DeclaredIndex>> readEntryIndexes(Session& s);
Status dropIndex(Session& s, const DeclaredIndex& index);
Status recreateIndex(Session& s, const DeclaredIndex& index);

// Deletes every entry and then every project.
Status deleteEntriesAndProjects(Session& s);
Status insertProjectRow(Session& s, const Project& p, const std::optional<std::string>& archivedAt,
                        const std::string& updatedAt);
// The entry's start text becomes its creation time.
Status insertEntryRow(Session& s, const Entry& e, const std::string& updatedAt);

}  // namespace hb::store
