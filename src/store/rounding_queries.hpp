#pragma once
// Storage of the rounding rules: the default under the empty project id and one row per
// project with a rule of its own. The table is created when a file is opened and nothing else
// in the schema refers to it, so older versions open such a file unchanged and a snapshot
// without it restores as before.

#include "core/error.hpp"
#include "core/rounding.hpp"
#include "store/database.hpp"

namespace hb::store {

Status ensureRoundingTable(Session& s);

// The default (off when none was set) and the rules of the projects that exist, by project
// name.
Result<RoundingRules> readRoundingRules(Session& s);
// Writes the default for an empty project id, else that project's rule.
Status writeRoundingRule(Session& s, const std::string& projectId, const RoundingRule& rule);
Status deleteProjectRoundingRule(Session& s, const std::string& projectId);

}  // namespace hb::store
