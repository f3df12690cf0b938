#pragma once
// Value rules shared by every module: identifiers, instants, money, trimming and quoting.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "app/error.hpp"

namespace hb {

// Nanoseconds since 1970 in 128 bits: a 64-bit count ends in 1677 and 2262, far inside the
// years 0001–9999 that the stored texts can spell.
__extension__ typedef __int128 InstantTicks;
using Instant = std::chrono::sys_time<std::chrono::duration<InstantTicks, std::nano>>;

// The instants the service holds: those whose UTC text has a four-digit year, 0001–9999.
Instant firstInstant();
Instant endOfInstants();  // exclusive: 10000-01-01T00:00:00Z

// Why a text does not give an instant the service can hold.
enum class InstantError {
  Malformed,   // not the strict form below
  OutOfRange,  // well formed, but its UTC time lies outside the years 0001–9999
};
inline constexpr const char* kInstantRangeMessage = "Enter a date between the years 1 and 9999.";

// A random version-4 UUID in lower-case text, from the OS random source.
Result<std::string> newID();

// UTC RFC 3339 with the fraction's trailing zeros removed: 2025-01-31T14:05:09.5Z.
std::string timestamp(Instant t);

// Strict RFC 3339: YYYY-MM-DDTHH:MM:SS[.1-9 digits](Z|±HH:MM), nothing around it, whose
// UTC time lies in the years 0001–9999; nullopt otherwise.
std::optional<Instant> parseRFC3339(std::string_view text);
// parseRFC3339 for a time read back from storage, which must parse: the error names the text.
Result<Instant> parseStoredTime(std::string_view text);
// The same reading, telling a malformed text from one out of range.
std::expected<Instant, InstantError> readInstant(std::string_view text);

// The schema's row checks compare start and end as texts. Within one second the text of a
// later instant sorts first when the earlier one's fraction is a prefix of its own (…05Z
// before …05.5Z, …05.9Z before …05.95Z). This is end when its text sorts after startText,
// otherwise the next whole second, whose text sorts after every text of end's second.
Instant endSortingAfter(std::string_view startText, Instant end);

// The exact difference cut toward zero to whole seconds.
int64_t wholeSeconds(Instant from, Instant to);

// The highest hourly rate accepted, $100,000 an hour. The longest entry, 0001-01-01 to
// 9999-12-31 (315,537,897,599 s), times this rate is 3.2e18, inside 64 bits (9.2e18), so
// every value product is exact; a value is then at most 8.8e14 cents, which a double holds
// exactly (2^53 is 9.0e15), as the project totals computed by SQLite need.
inline constexpr int64_t kMaxRateCents = 10'000'000;
inline constexpr const char* kRateTooHighMessage = "Enter a rate of at most $100,000 per hour.";
// Whether a rate is within that ceiling (a negative rate has its own message).
bool rateWithinLimit(int64_t rateCents);

// Sums of hours and money over many entries: one entry's value fits in 64 bits, but 10,600
// entries spanning the calendar at the highest rate already do not, so totals are 128 bits.
__extension__ typedef __int128 Int128;

// (seconds × rate + 1800) / 3600 in integer arithmetic, computed in 128 bits.
int64_t valueCents(int64_t seconds, int64_t rateCents);
// The same, or nullopt when the value does not fit in 64 bits (a rate above the ceiling
// stored by an earlier version).
std::optional<int64_t> checkedValueCents(int64_t seconds, int64_t rateCents);
inline constexpr const char* kValueTooLargeMessage =
    "An entry’s value is too large to compute. Lower its rate.";

// Removes Unicode white space at both ends only.
std::string_view trimSpace(std::string_view text);
bool isUnicodeSpace(char32_t c);

// Upper-cases ASCII letters only.
std::string asciiUpper(std::string_view text);

// The %q form: double-quoted with escapes.
std::string quote(std::string_view text);

// The longest value, in bytes, a log line carries of text from outside.
inline constexpr size_t kLoggedValueBytes = 256;

// quote() for the log: a longer text keeps its first kLoggedValueBytes (cut at a character's
// start) and is marked with its full size, "…"...(5242880 bytes)", so one call cannot grow
// the log by the size of its arguments.
std::string quoteForLog(std::string_view text);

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
