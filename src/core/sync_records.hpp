#pragma once
// What sync between a person's computers reports: its state, and what one run did.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace hb {

// Another computer seen in the sync folder, and when it last wrote (UTC time stamp).
struct SyncDevice {
  std::string deviceId;
  std::string deviceName;
  std::optional<std::string> lastSeenAt;
};

struct SyncStatus {
  bool enabled = false;
  std::string folder;
  std::string deviceId;
  std::string deviceName;
  std::optional<std::string> lastSyncAt;
  std::vector<SyncDevice> devices;
  int64_t conflicts = 0;
  std::string problem;  // in words; empty when all went well
};

// A record's version as a conflict shows it: an entry's fields (projectId, projectName,
// description, startedAt, endedAt, rateCents) or a project's (name, description, rateCents
// when it has its own, archived).
struct SyncRecordImage {
  std::string id;
  std::string projectId;
  std::string projectName;  // the project's name now, or its last known one once deleted
  std::string name;
  std::string description;
  std::string startedAt;
  std::string endedAt;
  std::optional<int64_t> rateCents;
  bool archived = false;
};

// A choice the merge made between two versions of one record that two computers made
// without seeing each other ("edit"), or two computers' timers that ran at once
// ("overlap"). `kept` is the version in force, `other` the one set aside; null stands for a
// delete. The computers are named as they call themselves; the times are UTC time stamps.
struct SyncConflict {
  std::string id;
  std::string kind;
  std::string entity;  // "entry", "project", ...
  std::string recordId;
  std::string keptFrom;
  std::string otherFrom;
  std::string keptAt;
  std::string otherAt;
  std::optional<SyncRecordImage> kept;
  std::optional<SyncRecordImage> other;
  std::string detectedAt;
};

// What the folder dialog gave: a folder's absolute path, empty when cancelled.
struct ChosenFolder {
  std::string path;
};

// One run: changes written into this computer's journal, others' changes applied, and the
// conflicts open after it.
struct SyncResult {
  int64_t written = 0;
  int64_t applied = 0;
  int64_t conflicts = 0;
};

}  // namespace hb
