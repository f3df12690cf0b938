#pragma once
// Finding the project a command line names: its exact name, else the one project whose name
// starts with the text ignoring letter case, else its id. When none fits, the closest names
// are offered instead.

#include <string>
#include <vector>

#include "core/error.hpp"
#include "core/records.hpp"

namespace hb::cli {

// How many names an unknown or ambiguous name lists.
inline constexpr size_t kClosestMatches = 3;

// The matching project's id. Errors (NotFound, Conflict for an ambiguous prefix) say which
// names come closest, e.g. `No project is named "Wbesite". Closest matches: Website, Webshop`.
Result<std::string> resolveProject(const std::vector<Project>& projects, const std::string& text);

// The active projects' names closest to the text, best first, at most `limit`: those that
// contain it ignoring case before the others, then by edit distance between the case-folded
// texts.
std::vector<std::string> closestNames(const std::vector<Project>& projects,
                                      const std::string& text, size_t limit);

}  // namespace hb::cli
