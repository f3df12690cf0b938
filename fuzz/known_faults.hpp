#pragma once
// Faults the fuzzers have found that are not mended yet. fuzz/run passes the names listed in
// fuzz/known-crashes.txt as HOURBEACON_FUZZ_KNOWN; a target sets the inputs of a listed fault
// aside, so that the run keeps looking for new ones. Drop the name when the fault is mended and
// the target checks those inputs again.
//
//   instant-range  a time stamp with a year before 1678 or after 2261 overflows the nanosecond
//                  instant inside parseRFC3339 (signed overflow; the instant is garbage)
//   deep-nesting   a deeply nested JSON body overflows the stack while the envelope is copied
//   money-overflow a rate without an upper bound: seconds × rateCents leaves 64 bits in
//                  valueCents (signed overflow; a wrong value in the answer and the totals)

#include <cstdlib>
#include <string>
#include <string_view>

#include "app/records.hpp"

namespace hb::fuzz {

inline bool known(std::string_view fault) {
  static const std::string list = [] {
    const char* v = std::getenv("HOURBEACON_FUZZ_KNOWN");
    return "," + std::string(v ? v : "") + ",";
  }();
  return list.find("," + std::string(fault) + ",") != std::string::npos;
}

// The first four characters as a year when the text starts like a time stamp ("YYYY-").
inline bool yearOutsideInstants(std::string_view text) {
  if (text.size() < 5 || text[4] != '-') return false;
  int year = 0;
  for (size_t i = 0; i < 4; ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    year = year * 10 + (text[i] - '0');
  }
  return year < 1678 || year > 2261;
}

// Any text in the value (to a bounded depth) that is such a time stamp.
inline bool holdsYearOutsideInstants(const Json& v, int depth = 0) {
  if (depth > 32) return false;
  if (v.is_string()) return yearOutsideInstants(v.get_ref<const std::string&>());
  if (v.is_structured())
    for (const auto& item : v)
      if (holdsYearOutsideInstants(item, depth + 1)) return true;
  return false;
}

// Nesting depth of the raw text, counted over brackets outside strings.
inline size_t nestingDepth(std::string_view text) {
  size_t depth = 0, deepest = 0;
  bool inString = false, escaped = false;
  for (char c : text) {
    if (inString) {
      if (escaped) escaped = false;
      else if (c == '\\') escaped = true;
      else if (c == '"') inString = false;
    } else if (c == '"') {
      inString = true;
    } else if (c == '[' || c == '{') {
      if (++depth > deepest) deepest = depth;
    } else if ((c == ']' || c == '}') && depth > 0) {
      --depth;
    }
  }
  return deepest;
}

}  // namespace hb::fuzz
