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

// One run: changes written into this computer's journal, others' changes applied, and the
// conflicts open after it.
struct SyncResult {
  int64_t written = 0;
  int64_t applied = 0;
  int64_t conflicts = 0;
};

}  // namespace hb
