// Local day boundaries in zones with daylight saving time, including one that skips midnight.

#include "core/time.hpp"
#include "support/in_zone.hpp"

#include <gtest/gtest.h>

namespace hb {
namespace {

using test::at;
using test::InZone;

TEST(LocalDays, StartAndNextStartAcrossClockChanges) {
  struct Case {
    const char* zone;
    const char* within;  // any instant on the day
    const char* start;   // that day's first instant
    const char* next;    // the next day's first instant
  } cases[] = {
      // An ordinary day, from its first and its last second.
      {"Europe/Berlin", "2025-06-10T12:00:00Z", "2025-06-09T22:00:00Z", "2025-06-10T22:00:00Z"},
      {"Europe/Berlin", "2025-06-09T22:00:00Z", "2025-06-09T22:00:00Z", "2025-06-10T22:00:00Z"},
      {"Europe/Berlin", "2025-06-10T21:59:59.9Z", "2025-06-09T22:00:00Z", "2025-06-10T22:00:00Z"},
      // Spring forward: 23 hours; fall back: 25 hours.
      {"Europe/Berlin", "2025-03-30T12:00:00Z", "2025-03-29T23:00:00Z", "2025-03-30T22:00:00Z"},
      {"Europe/Berlin", "2025-10-26T12:00:00Z", "2025-10-25T22:00:00Z", "2025-10-26T23:00:00Z"},
      {"America/New_York", "2025-03-09T12:00:00Z", "2025-03-09T05:00:00Z",
       "2025-03-10T04:00:00Z"},
      {"America/New_York", "2025-11-02T12:00:00Z", "2025-11-02T04:00:00Z",
       "2025-11-03T05:00:00Z"},
      // Havana moves its clocks at midnight: on 2025-03-09 the day begins at 01:00 local.
      {"America/Havana", "2025-03-09T12:00:00Z", "2025-03-09T05:00:00Z", "2025-03-10T04:00:00Z"},
      {"America/Havana", "2025-03-08T12:00:00Z", "2025-03-08T05:00:00Z", "2025-03-09T05:00:00Z"},
      // A half-hour zone and UTC itself; far years of the range.
      {"Asia/Kolkata", "2025-01-01T00:00:00Z", "2024-12-31T18:30:00Z", "2025-01-01T18:30:00Z"},
      {"UTC", "9999-12-31T23:59:59Z", "9999-12-31T00:00:00Z", "10000-01-01T00:00:00Z"},
      {"UTC", "0001-01-01T05:00:00Z", "0001-01-01T00:00:00Z", "0001-01-02T00:00:00Z"},
  };
  for (const auto& c : cases) {
    InZone zone(c.zone);
    const Instant t = at(c.within);
    EXPECT_EQ(timestamp(localDayStart(t)), c.start) << c.zone << " " << c.within;
    // The year 10000 has no text the reader accepts; compare the end of instants instead.
    const std::string next = c.next;
    if (next.starts_with("10000"))
      EXPECT_EQ(nextLocalDayStart(t), endOfInstants()) << c.zone << " " << c.within;
    else
      EXPECT_EQ(timestamp(nextLocalDayStart(t)), next) << c.zone << " " << c.within;
  }
}

}  // namespace
}  // namespace hb
