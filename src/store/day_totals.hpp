#pragma once
// Per local day and project, the sums of the entries that lie within one local day, so that a
// chart of a long period reads a row per day and project instead of every entry; and the same
// sums per local week (from Monday), so that a chart by week reads a row per week for its
// whole weeks. It sits
// beside the extra indexes of storage_speed: made on open when missing, dropped with them, and
// left out of snapshots, which carry rows only.
//
// An entry is kept in a day when it ends after it starts and no later than the next local
// midnight after its start; its day's row counts it with its whole seconds and its own cents,
// exactly what a chart's bucket holding that day adds for it. Every other entry (one that
// crosses a local midnight, or whose end does not come after its start) is listed by start and
// rowid in day_totals_apart with the values the chart reads, and the chart splits it at
// midnight itself. One that crosses a
// midnight but no Monday's lies within one local week: it counts in that week's row too, and the
// list names its week, so that a chart by week splits only the entries across a week's start.
//
// Local days depend on the zone of the C library's calendar (TZ). The table records the zone
// it was made for (localZoneKey); in another zone it is made again before it answers.
//
// Triggers in the file keep it in step whoever writes: they note every entry inserted or
// deleted, and both sides of a change of its project, times, rate or rowid, with its values,
// in day_totals_pending, in plain SQL that any connection can run. The service adds and
// subtracts the noted entries before it reads the sums (syncDayTotals).

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/money.hpp"
#include "core/time.hpp"
#include "store/database.hpp"

namespace hb::store {

// The names of the table's objects in sqlite_schema: a snapshot leaves them out.
const std::vector<std::string>& dayTotalsObjects();

// The local calendar's zone as a text that differs between zones: TZ (or the file
// /etc/localtime points to) and a digest of the zone's offsets over two centuries.
std::string localZoneKey();
// What the table records as made for: the zone's key and the kind of tables. A version of the
// service that kept no week rows records the zone's key alone, and adds noted entries to its
// day rows only; one whose week rows left out the entries across a midnight records the key with
// " +weeks". Such a file is made again here before it answers, and a file made here is made
// again by such a version, as for another zone.
std::string dayTotalsStateKey();

// The local day an entry is kept in: its start when it is, else nothing.
struct KeptDay {
  bool kept = false;
  Instant day{};  // the local midnight the day begins
};
// Works out local days, reusing the last day found (entries come in runs of one day).
class LocalDays {
 public:
  KeptDay keptDay(Instant from, Instant to);

 private:
  Instant start_{}, next_{};
  bool known_ = false;
};

// Makes the table for the current zone when it is missing or was made for another zone, else
// brings it in step (on); drops all of it (off).
Status applyDayTotals(Session& s, bool on);
// Whether the file holds every part of it.
Result<bool> dayTotalsPresent(Session& s);
// Drops all of it inside the caller's transaction (before every entry is replaced, so that no
// row is noted), and makes it again from the entries afterwards (remakeDayTotals).
Status dropDayTotals(Session& s);
Status remakeDayTotals(Session& s);

// One day's sums for one project. Days are local midnights in seconds since 1970.
struct DayTotal {
  int64_t day = 0;
  std::string_view projectId;  // valid during the call it is handed to
  int64_t project = 0;         // a week row's number for the project (positive), else 0
  int64_t entries = 0;
  int64_t seconds = 0;
  Int128 valueCents = 0;
  int64_t tooLarge = 0;  // entries whose value does not fit 64 bits
};
// Hands each row of the days from fromDay (inclusive) to toDay (exclusive) to `add`, one
// reused record at a time (a long period has hundreds of thousands).
Status readDayTotals(Session& s, int64_t fromDay, int64_t toDay,
                     const std::function<void(const DayTotal&)>& add);

// The same for weeks: the sums of the kept entries of the local weeks (from a Monday's local
// midnight to the next one's) that begin from fromWeek (inclusive) to toWeek (exclusive), with
// the week's Monday midnight as the row's day. Each week is one row holding all its projects'
// sums; they name each project by a small number too, the same for every row of one reading.
Status readWeekTotals(Session& s, int64_t fromWeek, int64_t toWeek,
                      const std::function<void(const DayTotal&)>& add);

// The entries listed apart that may overlap a period (Julian day numbers, each bound widened
// by the margin): those across a week's start (AcrossWeeks), or those within one week
// (WithinWeeks) but for the weeks that begin from skipWeeksFrom (inclusive) to skipWeeksTo
// (exclusive), which those weeks' rows count. Columns project_id, started_at, ended_at,
// rate_cents.
enum class ApartEntries { AcrossWeeks, WithinWeeks };
Result<Stmt> queryApartEntries(Session& s, double startDay, double endDay, double marginDays,
                               ApartEntries which, int64_t skipWeeksFrom = 0,
                               int64_t skipWeeksTo = 0);

}  // namespace hb::store
