#pragma once
// Project names as lists of past versions show them (the entry history, the sync conflicts):
// the current name, else the name the project had when it was deleted (its last image in the
// record of changes), else empty. Each project is looked up once per list.

#include <string>
#include <unordered_map>

#include <nlohmann/json.hpp>

#include "core/error.hpp"
#include "store/database.hpp"

namespace hb {

// A member of a JSON image, or the fallback when it is missing, null or of another type.
template <typename T>
T imageMember(const nlohmann::json& j, const char* key, T fallback) {
  auto it = j.find(key);
  if (it == j.end() || it->is_null()) return fallback;
  try {
    return it->get<T>();
  } catch (const nlohmann::json::exception&) {
    return fallback;
  }
}

class ProjectNames {
 public:
  explicit ProjectNames(Session& s) : s_(s) {}
  Result<std::string> of(const std::string& projectId);

 private:
  Session& s_;
  std::unordered_map<std::string, std::string> names_;
};

}  // namespace hb
