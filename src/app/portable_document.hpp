#pragma once
// The portable document: every setting, project and entry as one readable JSON text that can
// be carried to another computer. Encoding gives the exact bytes of a file; decoding reads a
// file's text leniently in letter case but strictly in types; validation gives the first
// broken rule's message. Nothing here touches the database.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "app/error.hpp"
#include "app/records.hpp"

namespace hb {

inline constexpr std::string_view kPortableFormat = "tockly-tracker";
inline constexpr int64_t kPortableVersion = 1;
// Larger files are refused before they are read.
inline constexpr int64_t kPortableMaxBytes = 32 * 1024 * 1024;

struct PortableData {
  std::string format;
  int64_t version = 0;
  std::string exportedAt;
  Settings settings;
  std::vector<Project> projects;
  std::vector<Entry> entries;
};

// Two-space indentation, keys in the record's order, no final line break; "<", ">", "&",
// U+2028 and U+2029 inside texts as \u escapes, and invalid UTF-8 as U+FFFD.
std::string encodePortable(const PortableData& doc);

// Keys in any letter case (the last of equal keys counts), unknown keys ignored, missing keys
// and null as empty fields. A value of the wrong type, malformed JSON, nesting deeper than a
// document ever needs, or text after the value fails with "This file isn’t a valid backup.".
Result<PortableData> decodePortable(std::string_view text);

// The rules in their order; the first broken one gives its message.
Status validatePortableData(const PortableData& doc);

}  // namespace hb
