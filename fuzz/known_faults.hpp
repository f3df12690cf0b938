#pragma once
// Faults the fuzzers have found that are not mended yet. fuzz/run passes the names listed in
// fuzz/known-crashes.txt as HOURBEACON_FUZZ_KNOWN; a target sets the inputs of a listed fault
// aside, so that the run keeps looking for new ones. Drop the name when the fault is mended and
// the target checks those inputs again. A target that sets a fault's inputs aside includes
// this header and asks known("<name>") before its oracle.
//
// None are open at present: the nesting, instant-range and rate-overflow faults are mended
// and their inputs under fuzz/crashes/ are replayed as regression inputs.

#include <cstdlib>
#include <string>
#include <string_view>

namespace hb::fuzz {

inline bool known(std::string_view fault) {
  static const std::string list = [] {
    const char* v = std::getenv("HOURBEACON_FUZZ_KNOWN");
    return "," + std::string(v ? v : "") + ",";
  }();
  return list.find("," + std::string(fault) + ",") != std::string::npos;
}

}  // namespace hb::fuzz
