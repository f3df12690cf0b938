#pragma once
// Appending JSON values straight to a text, in exactly the form the document type prints
// with dump(-1, ' ', false, replace): no spaces, UTF-8 kept as it is, control characters as
// \u00xx, invalid UTF-8 replaced by U+FFFD, integers in decimal, other numbers in the
// document type's shortest round-trip form.

#include <cstdint>
#include <string>
#include <string_view>

#include "core/money.hpp"

namespace hb::bridge {

void appendString(std::string& out, std::string_view text);
void appendInteger(std::string& out, int64_t value);
void appendNumber(std::string& out, double value);
// A 128-bit total in wideJson's form (json_read.hpp).
void appendWide(std::string& out, Int128 value);
inline void appendFlag(std::string& out, bool value) {
  out += value ? "true" : "false";
}

}  // namespace hb::bridge
