#pragma once
// The shared write of a restore and an import: every project and entry and the settings
// replaced inside the caller's transaction, and the connection's derived state made right
// for the new rows once it has committed.

#include <functional>
#include <string_view>
#include <vector>

#include "app/state.hpp"
#include "store/database.hpp"
#include "store/transfer_queries.hpp"

namespace hb {

// Writing many entries in one transaction. Building an index once from all rows is several
// times faster than keeping it up to date row by row, and so is making the kept totals again
// compared with noting every row in them: begin() drops the connection's kept project totals,
// the kept day totals and the entries' indexes (the schema's and the extra ones) inside the
// caller's transaction, and finish() makes the indexes and the day totals again by their own
// statements once the rows are written. The file ends with exactly what it had, and a rollback
// brings the old ones back. The kept project totals are made again by the caller after the
// commit (or by the lists on their next read).
class BulkEntryWrite {
 public:
  static Result<BulkEntryWrite> begin(Session& s);
  Status finish(Session& s);

 private:
  BulkEntryWrite(std::vector<store::DeclaredIndex> indexes, bool dayTotals)
      : indexes_(std::move(indexes)), dayTotals_(dayTotals) {}
  std::vector<store::DeclaredIndex> indexes_;
  bool dayTotals_ = false;
};

// Fails with the message when a timer (running or paused) exists.
Status requireNoTimer(Session& s, std::string_view timerExists);

// Deletes every entry and project, sets the settings and inserts the projects and then the
// entries in the given order, and records each changed record (the settings too) in the record
// of changes with the cause (import or restore); the entries' indexes are built again once after the inserts. Archived projects get the current time as
// their archive time, every row the current time as its update time, every entry its start
// text as its creation time; the clock is read for each row as it is written. Runs inside
// the caller's open transaction; the kept project totals are dropped first so that no row
// pays for their upkeep (a rollback brings them back with the old rows).
Status replaceProjectsAndEntries(Session& s, const Settings& settings,
                                 const std::vector<Project>& projects,
                                 const std::vector<Entry>& entries, const Clock& clock,
                                 const char* cause);

// The whole swap of a restore or an import in one transaction on the caller's session: the
// timer test again (with the message when one exists), the timer rows removed,
// replaceProjectsAndEntries, then addMore for rows of the caller's own, and the commit. Any
// failure rolls everything back and empties the write-ahead log that the failed write grew.
// After the commit the kept project totals are built once for the new rows, so the first list
// call reads them ready (a failure there only costs speed: the lists build them themselves).
Status replaceAllData(App::State& state, Session& s, std::string_view timerExists,
                      const Settings& settings, const std::vector<Project>& projects,
                      const std::vector<Entry>& entries, const char* cause,
                      const std::function<Status(Session&)>& addMore = {});

}  // namespace hb
