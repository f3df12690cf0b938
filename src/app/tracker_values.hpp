#pragma once
// The cells of another tracker's export read as this app's values: calendar dates in either
// order of day and month, clock times, date-times with or without an offset, local times in a
// named time zone, durations as the week page reads them, and money amounts. Pure functions
// apart from the zone database ICU keeps.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/error.hpp"
#include "core/time.hpp"

namespace hb {

enum class DateOrder { Unset, DayFirst, MonthFirst };

// A calendar date and a wall-clock time as written, before a zone gives it an instant.
struct CivilDate {
  int year = 0, month = 0, day = 0;
};
struct ClockTime {
  int hour = 0, minute = 0, second = 0;
};

// What a date written as A/B/YYYY (or with dots or dashes) tells about the file's order: a
// first part over 12 can only be a day, a second part over 12 only a day too.
struct DateOrderHint {
  bool dayFirstSeen = false;    // some date has its first part over 12
  bool monthFirstSeen = false;  // some date has its second part over 12
  bool numericSeen = false;     // some date is written with the day and month both numbers
};
// Adds what the date at the start of `cell` tells (ISO dates and unreadable ones tell nothing).
void noteDateOrder(std::string_view cell, DateOrderHint& hint);

// A date at the start of a cell: YYYY-MM-DD, YYYY/MM/DD or A/B/YYYY, A.B.YYYY, A-B-YYYY read
// in `order` (Unset reads day first); `rest` is what follows it. nullopt when not a real date.
std::optional<CivilDate> readDate(std::string_view cell, DateOrder order, std::string_view* rest);
// A clock time H:MM, HH:MM:SS (fraction dropped), optionally followed by AM or PM.
std::optional<ClockTime> readClock(std::string_view cell);

// A named IANA time zone for local times without an offset.
class LocalZone {
 public:
  // "" is the computer's own zone. Fails for a name the zone database does not know.
  static Result<LocalZone> named(const std::string& name);
  LocalZone(LocalZone&&) noexcept;
  LocalZone& operator=(LocalZone&&) noexcept;
  ~LocalZone();
  const std::string& name() const { return name_; }
  // The instant a wall-clock time has in this zone. A time the clocks skip reads as the
  // instant an hour-on clock would have shown it; a time they repeat reads as its first.
  Instant instant(const CivilDate& d, const ClockTime& t) const;

 private:
  struct Zone;  // ICU's zone, kept out of this header
  LocalZone() = default;
  std::string name_;
  std::unique_ptr<Zone> zone_;
};

// A date-time cell: ISO "YYYY-MM-DDTHH:MM[:SS[.f]]" or with a space, with "Z" or an offset
// ±HH:MM / ±HHMM read as written and without one read in `zone`; or any date readDate reads
// followed by a clock time. nullopt when it does not read.
std::optional<Instant> readDateTime(std::string_view cell, DateOrder order, const LocalZone& zone);
// Timewarrior's compact UTC form YYYYMMDDTHHMMSSZ.
std::optional<Instant> readCompactUTC(std::string_view cell);

// A duration: "1:30" (hours:minutes), "1:30:00", "1.5" or "1,5" (hours), "90m", "2h",
// "1h30m" — the forms the week page reads — in seconds; negative values are read with their
// sign so that the caller can name them. nullopt when it does not read.
std::optional<int64_t> readDurationSeconds(std::string_view cell);

// An amount of money ("50", "50.5", "1,234.50", "$50", "50,00 €") in cents; nullopt when it
// does not read or is negative.
std::optional<int64_t> readMoneyCents(std::string_view cell);

// A yes/no cell: true for yes, true, 1, y, billable; false for no, false, 0, n, "";
// nullopt for anything else.
std::optional<bool> readYesNo(std::string_view cell);

}  // namespace hb
