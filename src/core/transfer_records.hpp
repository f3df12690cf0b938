#pragma once
// The records the pages see before they confirm a restore or an import.

#include <cstdint>
#include <string>

#include "core/records.hpp"

namespace hb {

// What a snapshot holds and whether a timer stands in the way of restoring it.
struct RestorePreview {
  std::string backupId;  // exactly as the caller passed it
  int64_t projectCount = 0;
  int64_t entryCount = 0;
  bool restoresActiveTimer = false;
  bool currentTimerRunning = false;
};

// The pending portable document's counts; hasBackup false when the dialog was cancelled.
struct ImportPreview {
  bool hasBackup = false;
  int64_t projectCount = 0;
  int64_t entryCount = 0;
  int64_t globalRateCents = 0;
};

}  // namespace hb
