#pragma once
// The records that travel between the service and the pages. Their JSON forms live with the
// bridge (bridge/codec.hpp), beside the list of each record's fields.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/error.hpp"
#include "core/money.hpp"

namespace hb {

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
  Int128 valueCents = 0;  // a sum over any number of entries (money.hpp)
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


// One listed snapshot backup.
struct BackupInfo {
  std::string id;         // the file name alone: what the pages hand back to name the copy
  std::string createdAt;  // the file's modification time, local RFC 3339, whole seconds
  int64_t sizeBytes = 0;
  std::string kind;       // "Manual", "Automatic", "Before restore" or "Before import"
};

}  // namespace hb
