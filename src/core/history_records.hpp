#pragma once
// What the entry history shows: the changes of one entry and the entries deleted lately.

#include <cstdint>
#include <optional>
#include <string>

namespace hb {

// An entry's fields as one change left it (or found it).
struct EntryImage {
  std::string id;
  std::string projectId;
  std::string projectName;  // the project's name now, or its last known one once deleted
  std::string description;
  std::string startedAt;
  std::string endedAt;
  int64_t rateCents = 0;
};

// One change of an entry: when (UTC time stamp), the kind ("created", "edited", "deleted",
// "restored", "imported", "away-removed"), who made it ("timer", "hand", "import",
// "restore", "away"), and the entry before and after it (null before a creation and after a
// delete).
struct EntryChange {
  std::string at;
  std::string kind;
  std::string cause;
  std::optional<EntryImage> before;
  std::optional<EntryImage> after;
};

// An entry whose last change deleted it: when, and the entry as it was.
struct DeletedEntry {
  std::string deletedAt;
  std::string cause;
  EntryImage entry;
};

}  // namespace hb
