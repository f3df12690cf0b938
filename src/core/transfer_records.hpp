#pragma once
// The records the pages see before they confirm a restore or an import.

#include <cstdint>
#include <string>
#include <vector>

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

// A line of an import file that is not imported, and why (line 0: the whole file).
struct ImportProblem {
  int64_t line = 0;
  std::string reason;
};

// The dry run of an import from another tracker; path "" when the dialog was cancelled.
struct TrackerImportPreview {
  std::string path;
  std::string layout;
  std::string timeZone;
  int64_t entries = 0;      // entries the import would write
  int64_t newProjects = 0;  // projects it would create
  std::vector<std::string> newProjectNames;  // the first of them, for the dialog
  int64_t duplicates = 0;   // entries skipped as already stored or repeated in the file
  std::vector<ImportProblem> problems;  // the first of them, in line order
  int64_t problemCount = 0;
  std::vector<std::string> columns;  // a CSV's header
  std::vector<std::string> mapping;  // the role read from each column ("" left out)
  bool dateOrderAmbiguous = false;   // the user must choose dateOrder before importing
  std::string dateOrder;             // "", "day-first" or "month-first"
};

}  // namespace hb
