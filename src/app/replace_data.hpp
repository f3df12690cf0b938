#pragma once
// The shared write of a restore and an import: every project and entry and the settings
// replaced inside the caller's transaction, and the connection's derived state made right
// for the new rows once it has committed.

#include <functional>
#include <string_view>
#include <vector>

#include "app/state.hpp"
#include "store/database.hpp"

namespace hb {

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
