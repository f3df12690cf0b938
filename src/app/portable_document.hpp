#pragma once
// The portable document: every setting, project and entry as one readable JSON text that can
// be carried to another computer. Encoding gives the exact bytes of a file; decoding reads a
// file's text leniently in letter case but strictly in types; validation gives the first
// broken rule's message. Nothing here touches the database.

#include <cstdint>
#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.hpp"
#include "core/records.hpp"
#include "core/stored_names.hpp"

namespace hb {

inline constexpr int64_t kPortableVersion = 1;
// Larger files are refused. A document is read as a stream, never whole, so the limit only
// keeps a preview's time and memory bounded; it is far above what an export writes (100,000
// entries take about 37 MiB).
inline constexpr int64_t kPortableMaxBytes = int64_t{1} << 30;
inline constexpr const char* kPortableTooLargeMessage =
    "Backup file is too large. Maximum size is 1 GB.";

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
// The text is read as the stream gives it; nothing holds the whole text.
Result<PortableData> decodePortable(std::string_view text);
Result<PortableData> decodePortable(std::istream& in);

// The rules in their order; the first broken one gives its message.
Status validatePortableData(const PortableData& doc);

// What a preview shows of a document.
struct PortableCounts {
  int64_t projects = 0;
  int64_t entries = 0;
  int64_t globalRateCents = 0;
};
// decodePortable and validatePortableData in one pass over the stream, with the same results,
// keeping only the projects and about 40 bytes per entry: a preview of a large document needs
// a fraction of its size in memory.
Result<PortableCounts> checkPortable(std::istream& in);

}  // namespace hb
