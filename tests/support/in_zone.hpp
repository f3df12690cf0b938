#pragma once
// Local-calendar support for tests: running a body in a given time zone, and instants and
// midnights worked out apart from the service's own day arithmetic.

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "core/time.hpp"

namespace hb::test {

// Runs the test body's local-calendar code in another zone and puts TZ back afterwards.
class InZone {
 public:
  explicit InZone(const char* zone) {
    if (const char* old = std::getenv("TZ")) old_ = old;
    setenv("TZ", zone, 1);
    tzset();
  }
  ~InZone() {
    if (old_)
      setenv("TZ", old_->c_str(), 1);
    else
      unsetenv("TZ");
    tzset();
  }

 private:
  std::optional<std::string> old_;
};

// The instant of an RFC 3339 text; a test's own typo throws.
inline Instant at(std::string_view rfc3339) {
  auto t = parseRFC3339(rfc3339);
  if (!t) throw std::invalid_argument("not a time: " + std::string(rfc3339));
  return *t;
}

// The local midnight of a calendar date through mktime (the zones the tests use never skip
// midnight).
inline Instant localMidnight(int year, int month, int day) {
  std::tm tm{};
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_isdst = -1;
  return Instant{std::chrono::seconds(std::mktime(&tm))};
}

}  // namespace hb::test
