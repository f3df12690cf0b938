#pragma once
// Reading a snapshot copy back: everything a restore writes, taken from the file alone.

#include <optional>
#include <string>
#include <vector>

#include "app/backups.hpp"
#include "app/state.hpp"
#include "store/database.hpp"

namespace hb {

// Everything read out of a snapshot file, in the order it is written back.
struct backupSnapshot {
  Settings settings;
  // id, name, description, rateCents, archived and createdAt as stored; by name.
  std::vector<Project> projects;
  // id, projectId, projectName, description, times and rate as stored; by start instant.
  std::vector<Entry> entries;
  // projectId, projectName, description, startedAt, rateCents and segmentStartedAt.
  std::optional<Timer> activeTimer;
  // The timer's paused_at; empty while it runs and in a schema-1 file.
  std::string timerPausedAt;
  std::vector<timerSegment> segments;
};

// Verifies the file, then reads it through its own immutable, query-only connection, which is
// closed on every path. Files of schema versions 1 and 2 are read; a file whose tables are
// views or carry triggers, with entries whose project is missing, or with a rate above the
// ceiling is refused. The bound interrupts every statement on the file.
Result<backupSnapshot> readBackupSnapshot(const std::string& path,
                                          const SnapshotReadBound& bound = {});

}  // namespace hb
