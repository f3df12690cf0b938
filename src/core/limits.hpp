#pragma once
// Limits on what the user types, in bytes of UTF-8, with the texts that refuse them.

#include <cstddef>

namespace hb::limits {

inline constexpr size_t kMaxName = 120;
inline constexpr size_t kMaxDescription = 2000;

inline constexpr const char* kDescriptionTooLong = "Description must be 2,000 characters or fewer.";

}  // namespace hb::limits
