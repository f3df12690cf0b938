#pragma once
// Quoting outside text for messages and the log.

#include <cstddef>
#include <string>
#include <string_view>

namespace hb {

// The %q form: double-quoted with escapes.
std::string quote(std::string_view text);

// The longest value, in bytes, a log line carries of text from outside.
inline constexpr size_t kLoggedValueBytes = 256;

// quote() for the log: a longer text keeps its first kLoggedValueBytes (cut at a character's
// start) and is marked with its full size, "…"...(5242880 bytes)", so one call cannot grow
// the log by the size of its arguments.
std::string quoteForLog(std::string_view text);

}  // namespace hb
