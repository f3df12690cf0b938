#pragma once
// Value rules shared by every module: identifiers, instants, money, trimming and quoting.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "app/error.hpp"

namespace hb {

using Instant = std::chrono::sys_time<std::chrono::nanoseconds>;

// A random version-4 UUID in lower-case text, from the OS random source.
Result<std::string> newID();

// UTC RFC 3339 with the fraction's trailing zeros removed: 2025-01-31T14:05:09.5Z.
std::string timestamp(Instant t);

// Strict RFC 3339: YYYY-MM-DDTHH:MM:SS[.1-9 digits](Z|±HH:MM), nothing around it.
std::optional<Instant> parseRFC3339(std::string_view text);

// The exact difference cut toward zero to whole seconds.
int64_t wholeSeconds(Instant from, Instant to);

// (seconds × rate + 1800) / 3600 in integer arithmetic.
int64_t valueCents(int64_t seconds, int64_t rateCents);

// Removes Unicode white space at both ends only.
std::string_view trimSpace(std::string_view text);
bool isUnicodeSpace(char32_t c);

// Upper-cases ASCII letters only.
std::string asciiUpper(std::string_view text);

// The %q form: double-quoted with escapes.
std::string quote(std::string_view text);

// Decodes one UTF-8 sequence at text[i]; returns the code point and its length,
// or nullopt for an invalid byte (length 1).
struct Utf8Char {
  char32_t cp;
  size_t len;
  bool valid;
};
Utf8Char decodeUtf8(std::string_view text, size_t i);

// Local calendar of the C library (honours TZ).
std::tm localTime(Instant t);

}  // namespace hb
