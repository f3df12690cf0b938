#pragma once
// The statement behind the charts.

#include <optional>
#include <string>
#include <vector>

#include "store/database.hpp"

namespace hb::store {

// The entries that may overlap a period (Julian day numbers, each bound widened by the
// margin), read through entries_started_day: columns project_id, started_at, ended_at,
// rate_cents, in no particular order. Without the extra indexes (indexed false) the same
// selection reads the whole table.
Result<Stmt> queryChartCandidates(Session& s, bool indexed, double startDay, double endDay,
                                  double marginDays);

// The entries' earliest start and latest end as stored texts, or nothing when there are none.
struct StoredSpan {
  std::string first;
  std::string last;
};
Result<std::optional<StoredSpan>> storedEntrySpan(Session& s);

// The names of projects by id, in the order asked; a missing project gives an empty name.
Result<std::vector<std::string>> projectNames(Session& s, const std::vector<std::string>& ids);

}  // namespace hb::store
