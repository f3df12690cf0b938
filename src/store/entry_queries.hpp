#pragma once
// The statements behind time entries. Queries that give entries return the statement, with
// the columns id, project id, project name, description, started_at, ended_at, rate_cents,
// for the service to read row by row; counts and writes return their result.

#include <cstdint>
#include <optional>
#include <string>

#include "core/records.hpp"
#include "store/database.hpp"

namespace hb::store {

// The stored columns of the statement's current entry row, in the order above; duration and
// value stay zero.
Entry entryColumns(const Stmt& st);

// The entry list, newest start first (see listOrder in the source); limit -1: all of them.
Result<Stmt> queryEntryList(Session& s, const std::string& projectId, int64_t limit);

// The filters of the entry page; empty or absent ones are left out of the statement, so
// that SQLite can pick an index for each combination.
struct EntryFilter {
  std::string projectId;
  std::string needle;
  // With a needle, optionally the entries it can match (rowids as a JSON array), a pre-filter
  // to which the search's own test still applies.
  std::optional<std::string> candidates;
  std::optional<std::string> from;  // stored time stamps
  std::optional<std::string> to;
};
Result<int64_t> countFiltered(Session& s, const EntryFilter& filter);
// The page's rows: newest instant first, equal instants in insertion order.
Result<Stmt> queryFilteredPage(Session& s, const EntryFilter& filter, int64_t limit,
                               int64_t offset);

// The number of entries of existing projects (one project, or all when empty), from the
// kept project totals.
Result<int64_t> countKeptEntries(Session& s, const std::string& projectId);
// Whether the kept totals hold entries of a project that no longer exists.
Result<bool> keptEntriesWithoutProject(Session& s);
// A page over all projects as a slice of the start index, read from the index alone.
Result<Stmt> queryStartSlice(Session& s, int64_t limit, int64_t offset);

// julianday(started_at) (NULL when unreadable) and rowid of every entry whose project name,
// a space and description, case folded (fold_case), contain the search text, case folded:
// one pass over the entries.
Result<Stmt> querySearchKeys(Session& s, const std::string& projectId, const std::string& needle);
// The rowids of one project's entries whose text (the given project name, a space and the
// description, case folded) contains the folded text.
Result<Stmt> queryProjectMatches(Session& s, const std::string& projectId,
                                 const std::string& projectName, const std::string& folded);
// The rowids of one project's entries, ascending.
Result<Stmt> queryProjectRowids(Session& s, const std::string& projectId);
// Every project's id and name.
Result<Stmt> queryProjectNames(Session& s);
// julianday(started_at) (NULL when unreadable) of one entry.
Result<Stmt> queryStartDay(Session& s, int64_t rowid);
// The rowids of all entries in the page's order: newest instant first, equal instants in
// insertion order, unreadable starts last (read from the start index alone).
Result<Stmt> queryRowidsInPageOrder(Session& s);
// One entry by rowid.
Result<Stmt> queryEntryByRowid(Session& s, int64_t rowid);

// The entries near a period for a report, in the list's order: those that start before its
// end and end after its start (Julian day numbers), each bound widened by the margin.
Result<Stmt> queryReportCandidates(Session& s, const std::string& projectId, double startDay,
                                   double endDay, double marginDays);

// The name of an active project; NotFound for an archived or missing one.
Result<std::string> activeProjectName(Session& s, const std::string& projectId);
struct EntryWrite {
  std::string id, projectId, description, startedAt, endedAt;
  int64_t rateCents = 0;
};
// Inserts the entry or updates all its fields but created_at.
Status upsertEntry(Session& s, const EntryWrite& entry, const std::string& now);
Status deleteEntry(Session& s, const std::string& id);

}  // namespace hb::store
