#pragma once
// The shared write of a restore and an import: every project and entry and the settings
// replaced inside the caller's transaction, and the connection's derived state made right
// for the new rows once it has committed.

#include <vector>

#include "app/app.hpp"

namespace hb {

// Number of timer rows (a running or paused timer) on this session.
Result<int64_t> activeTimerCount(Session& s);

// Deletes every entry and project, sets the settings and inserts the projects and then the
// entries in the given order; the entries' indexes are built again once after the inserts. Archived projects get the current time as
// their archive time, every row the current time as its update time, every entry its start
// text as its creation time; the clock is read for each row as it is written. Runs inside
// the caller's open transaction; the kept project totals are dropped first so that no row
// pays for their upkeep (a rollback brings them back with the old rows).
Status replaceProjectsAndEntries(Session& s, const Settings& settings,
                                 const std::vector<Project>& projects,
                                 const std::vector<Entry>& entries, const Clock& clock);

// After the commit: builds the kept project totals once for the new rows, so the first list
// call after the swap reads them ready. A failure only costs speed: the lists build the
// totals themselves.
void settleAfterReplace(App& app, Session& s);

}  // namespace hb
