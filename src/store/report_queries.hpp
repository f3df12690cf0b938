#pragma once
// The statements behind the paged report: its rows from a position in the report's order, and
// the longest entry that bounds how far before a period an entry reaching into it can start.

#include <cstdint>
#include <optional>
#include <string>

#include "store/database.hpp"

namespace hb::store {

// A row's place in the report's order: newest stored start text first, equal texts by project
// id, then by insertion (rowid). The order of queryEntryList for all projects; within one
// project the id is the same for all, which leaves the order of its list too.
struct ReportKey {
  std::string startedAt;
  std::string projectId;
  int64_t rowid = 0;
};

// Which rows of the report's order a statement reads. Bounds compare the stored start texts.
struct ReportRows {
  std::string projectId;                 // empty: all projects
  std::optional<std::string> startBelow;  // started_at < this
  std::optional<std::string> startAbove;  // started_at > this
  std::optional<ReportKey> after;         // only the rows after this one
  bool lean = false;  // id, project name and description read as empty texts
  bool indexed = true;  // walk the start index (false: the file has no extra indexes)
};

// The rows in the report's order, with the columns of the entry queries (id, project id,
// project name, description, started_at, ended_at, rate_cents) and the rowid as the eighth.
// SQLite reads them from the start index as they are stepped, so a caller that stops after a
// page has read only that page.
Result<Stmt> queryReportRows(Session& s, const ReportRows& rows);

// The longest entry in days (julianday difference); nothing when there are no entries.
Result<std::optional<double>> longestEntryDays(Session& s);

}  // namespace hb::store
