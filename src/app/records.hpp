#pragma once
// The records that travel between the service and the pages, and their JSON forms.
// Writing keeps the record's key order; reading takes missing keys and null as zero values,
// ignores unknown keys and refuses a value of the wrong JSON type.

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/error.hpp"

namespace hb {

using Json = nlohmann::ordered_json;

struct Settings {
  std::string currency;
  int64_t globalRateCents = 0;
};

struct Project {
  std::string id;
  std::string name;
  std::string description;
  std::optional<int64_t> rateCents;
  bool archived = false;
  std::string createdAt;
  double hours = 0;
  int64_t valueCents = 0;
};

struct Entry {
  std::string id;
  std::string projectId;
  std::string projectName;
  std::string description;
  std::string startedAt;
  std::string endedAt;
  int64_t durationSeconds = 0;
  int64_t rateCents = 0;
  int64_t valueCents = 0;
};

struct Timer {
  bool paused = false;
  std::string segmentStartedAt;
  int64_t elapsedSeconds = 0;
  std::string projectId;
  std::string projectName;
  std::string description;
  std::string startedAt;
  int64_t rateCents = 0;
};

struct EntryPage {
  std::vector<Entry> items;
  int64_t total = 0;
  int64_t page = 1;
  int64_t pageSize = 25;
};

Json toJson(const Settings& v);
Json toJson(const Project& v);
Json toJson(const Entry& v);
Json toJson(const Timer& v);
Json toJson(const EntryPage& v);

// One listed snapshot backup.
struct BackupInfo {
  std::string id;         // the file name alone: what the pages hand back to name the copy
  std::string createdAt;  // the file's modification time, local RFC 3339, whole seconds
  int64_t sizeBytes = 0;
  std::string kind;       // "Manual", "Automatic", "Before restore" or "Before import"
};
Json toJson(const BackupInfo& v);

template <typename T>
Json toJson(const std::vector<T>& list) {
  Json out = Json::array();
  for (const auto& v : list) out.push_back(toJson(v));
  return out;
}
template <typename T>
Json toJson(const std::optional<T>& v) {
  return v ? toJson(*v) : Json(nullptr);
}

// Field readers for record decoding; each fails with a text that names the field.
namespace json_read {
Status text(const Json& obj, const char* record, const char* key, std::string& out);
Status integer(const Json& obj, const char* record, const char* key, int64_t& out);
Status optInteger(const Json& obj, const char* record, const char* key,
                  std::optional<int64_t>& out);
Status flag(const Json& obj, const char* record, const char* key, bool& out);
Status number(const Json& obj, const char* record, const char* key, double& out);
Status object(const Json& v, const char* record);
}  // namespace json_read

// Decoding of a method argument into its parameter type.
template <typename T>
Result<T> decode(const Json& v);
template <>
Result<std::string> decode<std::string>(const Json& v);
template <>
Result<int64_t> decode<int64_t>(const Json& v);
template <>
Result<bool> decode<bool>(const Json& v);
template <>
Result<Settings> decode<Settings>(const Json& v);
template <>
Result<Project> decode<Project>(const Json& v);
template <>
Result<Entry> decode<Entry>(const Json& v);

// Name of a JSON value's type for messages.
std::string jsonTypeName(const Json& v);

}  // namespace hb
