#pragma once
// Instants: the service's clock values, their RFC 3339 texts and the local calendar.

#include <chrono>
#include <cstdint>
#include <ctime>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "core/error.hpp"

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

// UTC RFC 3339 with the fraction's trailing zeros removed: 2025-01-31T14:05:09.5Z.
std::string timestamp(Instant t);

// Reads strict RFC 3339, YYYY-MM-DDTHH:MM:SS[.1-9 digits](Z|±HH:MM) with nothing around it,
// whose UTC time lies in the years 0001–9999, telling a malformed text from one out of range.
std::expected<Instant, InstantError> readInstant(std::string_view text);
// readInstant without the reason: nullopt for either failure.
std::optional<Instant> parseRFC3339(std::string_view text);
// parseRFC3339 for a time read back from storage, which must parse: the error names the text.
Result<Instant> parseStoredTime(std::string_view text);

// The schema's row checks compare start and end as texts. Within one second the text of a
// later instant sorts first when the earlier one's fraction is a prefix of its own (…05Z
// before …05.5Z, …05.9Z before …05.95Z). This is end when its text sorts after startText,
// otherwise the next whole second, whose text sorts after every text of end's second.
Instant endSortingAfter(std::string_view startText, Instant end);

// The exact difference cut toward zero to whole seconds.
int64_t wholeSeconds(Instant from, Instant to);

// An instant as a Julian day number, the scale of SQLite's julianday().
double julianDay(Instant t);

// Local calendar of the C library (honours TZ).
std::tm localTime(Instant t);

// The instant the local calendar day holding t begins. Where a zone skips local midnight (its
// clocks jump forward at 00:00) the day begins at the first local time that exists.
Instant localDayStart(Instant t);
// The instant the local day after the one holding t begins: 24 hours after its start, 23 or 25
// on the days the clocks change.
Instant nextLocalDayStart(Instant t);

}  // namespace hb
