#pragma once
// Running per-project totals of the entries (hours, value and count), kept by the connection
// itself so that the project list and the entry count need not read every entry; beside them
// the number of descriptions that hold a NUL character, for the search.
//
// They live in the connection's TEMP schema: a table project_totals and triggers on
// main.entries that add and subtract each inserted, changed or deleted entry inside the same
// statement. Nothing of it is written to the database file, so files and snapshots are
// exactly what they would be without it. The table is filled on first use (reading the
// stored hours from entries_project_day) and filled again when another connection has
// changed the file meanwhile (PRAGMA data_version). Anything that replaces the content of
// main without SQL statements on this connection (a page-level copy into it) must call
// forgetProjectTotals afterwards. A statement that rewrites most entries at once (a restore
// or an import) may call it before, inside its transaction, to skip the upkeep per row.
//
// The hours are kept as whole multiples of 2^-32 hours: each entry's (julianday(end) -
// julianday(start)) × 24 is such a multiple for every time stamp of years 0000–9999 (the
// Julian day numbers are at least 2^20, so their difference is a multiple of 2^-32 days and
// the hours one of 2^-29), so the integer sum is exact whatever order entries come and go
// in, and the list shows the exact sum of the entries' hours rounded once to a double.
// Values are the sum of each entry's own cents rounded half away from zero, as integers.
// Both sums are kept as two columns each (high and low halves of every term) so that no
// number of entries the file may hold overflows SQLite's 64-bit integers; readSplitSum
// joins a pair into the exact 128-bit total.

#include <cstdint>
#include <string>

#include "core/money.hpp"
#include "store/database.hpp"

namespace hb {

// Units of the stored hour sums per hour.
inline constexpr double kHourUnits = 4294967296.0;  // 2^32

// Makes sure project_totals exists on this connection and matches the file. Runs inside its
// own savepoint, so it may be called inside or outside a transaction.
Status ensureProjectTotals(Session& s);

// Whether any entry's description holds a NUL character (LIKE stops reading at one). Counted
// on first use and kept by the same triggers; call ensureProjectTotals first.
Result<bool> descriptionsHoldNul(Session& s);

// For a query of its own over entries (aliased `row`): one entry's hours in units of 2^-32
// hours and its value in cents, as the kept totals count them.
std::string plainHourUnits(std::string_view row);
std::string plainValueCents(std::string_view row);
// Two result columns, IFNULL(SUM(high),0) and IFNULL(SUM(low),0), of such a term.
std::string splitSumColumns(std::string_view term);
// The 128-bit total of the pair of columns at `column` and `column + 1`; the kept table's
// pairs are (hour_high, hour_low) and (value_high, value_low).
Int128 readSplitSum(const Stmt& st, int column);

// Drops the totals and their triggers from this connection; the next use builds them again.
Status forgetProjectTotals(Session& s);

}  // namespace hb
