/*
 * Looks up project names for history lists, caching each answer per ProjectNames object, empty
 * ones included, so every id costs at most one query.
 */
#include "app/project_names.hpp"

#include "store/change_queries.hpp"
#include "store/project_queries.hpp"

namespace hb {

Result<std::string> ProjectNames::of(const std::string& projectId) {
  if (auto it = names_.find(projectId); it != names_.end()) return it->second;
  std::string name;
  if (auto current = HB_TRY(store::findProjectName(s_, projectId))) {
    name = *current;
  } else {
    const auto changes = HB_TRY(store::readRecordChanges(s_, store::change::kProject, projectId));
    for (const auto& c : changes) {
      // After-image first, else before-image; the first change holding either decides the name.
      const auto& image = c.after ? c.after : c.before;
      if (!image) continue;
      name = imageMember<std::string>(nlohmann::json::parse(*image, nullptr, false), "name", "");
      break;
    }
  }
  names_.emplace(projectId, name);
  return name;
}

}  // namespace hb
