#pragma once
// Record identifiers.

#include <string>

#include "core/error.hpp"

namespace hb {

// A random version-4 UUID in lower-case text, from the OS random source.
Result<std::string> newID();

}  // namespace hb
