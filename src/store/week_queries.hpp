#pragma once
// The statements behind the week timesheet and the day timeline: the entries near a period,
// and the activity spans (stretches when the user was at the computer, from the idle samples)
// in their own table. That table is no part of the schema's versions: it is created with IF
// NOT EXISTS on every open, left out of the portable document, copied into snapshots with the
// rest of the file and left as it is by a restore (it describes this computer, not the data).

#include <cstdint>
#include <string>
#include <vector>

#include "core/error.hpp"
#include "store/database.hpp"

namespace hb::store {

Status ensureActivityTable(Session& s);

// The entries that may overlap the period between two Julian day numbers, widened by the
// margin on both sides (julianday() keeps milliseconds, the stored times nanoseconds), with
// the columns id, project id, project name, description, started_at, ended_at, rate_cents,
// by start. With the extra indexes SQLite reads only a range of entries_started_day: an entry
// that ends after the start began at most the longest entry before it.
Result<Stmt> queryEntriesNear(Session& s, double startDay, double endDay, double marginDays,
                              bool startIndex);

// A stored activity span, its time stamps as written.
struct ActivityRow {
  int64_t rowid = 0;
  std::string startedAt;
  std::string endedAt;
};
// Adds a span and gives its rowid.
Result<int64_t> insertActivitySpan(Session& s, const std::string& startedAt,
                                   const std::string& endedAt);
// Moves a span's end; false when that span is gone (pruned, or the file was replaced).
Result<bool> extendActivitySpan(Session& s, int64_t rowid, const std::string& endedAt);
// The spans that may overlap the period (Julian day numbers widened by the margin), by start.
Result<std::vector<ActivityRow>> activitySpansNear(Session& s, double startDay, double endDay,
                                                   double marginDays);
// Removes the spans that ended before the instant (a Julian day number).
Status pruneActivitySpans(Session& s, double beforeDay);

}  // namespace hb::store
