#include "core/time.hpp"

#include <fmt/format.h>

#include "core/quoting.hpp"

namespace hb {

using namespace std::chrono;

std::string timestamp(Instant t) {
  auto day = floor<days>(t);
  year_month_day ymd{day};
  auto rest = t - day;
  auto hms = hh_mm_ss<nanoseconds>(rest);
  // Digit by digit: an import or an export writes two of these per entry.
  char text[31];
  auto put = [&](int at, int64_t value, int width) {
    for (int i = at + width - 1; i >= at; --i, value /= 10) text[i] = char('0' + value % 10);
  };
  text[4] = '-';
  put(5, unsigned(ymd.month()), 2);
  text[7] = '-';
  put(8, unsigned(ymd.day()), 2);
  text[10] = 'T';
  put(11, hms.hours().count(), 2);
  text[13] = ':';
  put(14, hms.minutes().count(), 2);
  text[16] = ':';
  put(17, hms.seconds().count(), 2);
  size_t size = 19;
  if (const auto frac = static_cast<int64_t>(hms.subseconds().count()); frac != 0) {
    text[19] = '.';
    put(20, frac, 9);
    size = 29;
    while (text[size - 1] == '0') --size;
  }
  text[size++] = 'Z';
  const int year = int(ymd.year());
  if (year < 0 || year > 9999)  // more than four digits, or a sign
    return fmt::format("{:04d}", year) + std::string(text + 4, size - 4);
  put(0, year, 4);
  return std::string(text, size);
}

namespace {

bool digits(std::string_view s, size_t pos, size_t n, int& out) {
  if (pos + n > s.size()) return false;
  int v = 0;
  for (size_t i = pos; i < pos + n; ++i) {
    if (s[i] < '0' || s[i] > '9') return false;
    v = v * 10 + (s[i] - '0');
  }
  out = v;
  return true;
}

}  // namespace

double julianDay(Instant t) {
  return std::chrono::duration<double, std::ratio<86400>>(t.time_since_epoch()).count() + 2440587.5;
}

Instant firstInstant() { return sys_days{year{1} / January / 1}; }
Instant endOfInstants() { return sys_days{year{10000} / January / 1}; }

std::optional<Instant> parseRFC3339(std::string_view s) {
  auto t = readInstant(s);
  if (!t) return std::nullopt;
  return *t;
}

Result<Instant> parseStoredTime(std::string_view text) {
  auto t = parseRFC3339(text);
  if (!t)
    return fail(ErrorKind::Internal,
                "parsing time " + quote(text) + ": not an RFC 3339 time stamp");
  return *t;
}

std::expected<Instant, InstantError> readInstant(std::string_view s) {
  const auto malformed = std::unexpected(InstantError::Malformed);
  int y, mo, d, h, mi, se;
  if (!digits(s, 0, 4, y) || s.size() < 20 || s[4] != '-' || !digits(s, 5, 2, mo) || s[7] != '-' ||
      !digits(s, 8, 2, d) || s[10] != 'T' || !digits(s, 11, 2, h) || s[13] != ':' ||
      !digits(s, 14, 2, mi) || s[16] != ':' || !digits(s, 17, 2, se))
    return malformed;
  if (mo < 1 || mo > 12 || h > 23 || mi > 59 || se > 59) return malformed;
  year_month_day ymd{year{y}, month{unsigned(mo)}, day{unsigned(d)}};
  if (d < 1 || !ymd.ok()) return malformed;
  size_t pos = 19;
  int64_t nanos = 0;
  if (pos < s.size() && s[pos] == '.') {
    ++pos;
    size_t start = pos;
    while (pos < s.size() && s[pos] >= '0' && s[pos] <= '9') ++pos;
    size_t n = pos - start;
    if (n < 1 || n > 9) return malformed;
    for (size_t i = 0; i < 9; ++i) nanos = nanos * 10 + (i < n ? s[start + i] - '0' : 0);
  }
  if (pos >= s.size()) return malformed;
  int offsetMinutes = 0;
  if (s[pos] == 'Z') {
    ++pos;
  } else if (s[pos] == '+' || s[pos] == '-') {
    int oh, om;
    if (!digits(s, pos + 1, 2, oh) || pos + 3 >= s.size() || s[pos + 3] != ':' ||
        !digits(s, pos + 4, 2, om) || oh > 23 || om > 59)
      return malformed;
    offsetMinutes = (oh * 60 + om) * (s[pos] == '-' ? -1 : 1);
    pos += 6;
  } else {
    return malformed;
  }
  if (pos != s.size()) return malformed;
  // 128 bits hold every text of this form, so the range is checked on the exact instant.
  Instant t = Instant{sys_days{ymd}} + hours{h} + minutes{mi} + seconds{se} + nanoseconds{nanos};
  t -= minutes{offsetMinutes};
  if (t < firstInstant() || t >= endOfInstants()) return std::unexpected(InstantError::OutOfRange);
  return t;
}

Instant endSortingAfter(std::string_view startText, Instant end) {
  if (timestamp(end) > startText) return end;
  return floor<seconds>(end) + seconds{1};
}

int64_t wholeSeconds(Instant from, Instant to) {
  // duration_cast truncates toward zero; whole seconds between any two held instants fit.
  return static_cast<int64_t>(duration_cast<seconds>(to - from).count());
}

std::tm localTime(Instant t) {
  std::time_t secs = duration_cast<seconds>(floor<seconds>(t).time_since_epoch()).count();
  std::tm tm{};
  localtime_r(&secs, &tm);
  return tm;
}

namespace {

// The first instant of the local calendar date (year, month, day), which may be
// denormalised (day 32 is the next month's first).
Instant startOfLocalDate(int year, int month, int day) {
  std::tm tm{};
  tm.tm_year = year;
  tm.tm_mon = month;
  tm.tm_mday = day;
  tm.tm_isdst = -1;
  const std::tm wanted = tm;  // still denormalised; compare after mktime normalises a copy
  std::time_t secs = std::mktime(&tm);
  // Where 00:00 does not exist, the C library may answer a time late on the day before: the
  // day then begins at the first whole hour that falls on it (zones move their clocks by
  // whole hours or half hours at most, on the hour).
  std::tm date{};
  date.tm_year = wanted.tm_year;
  date.tm_mon = wanted.tm_mon;
  date.tm_mday = wanted.tm_mday;
  date.tm_hour = 12;
  date.tm_isdst = -1;
  std::mktime(&date);  // normalises the date itself
  for (int i = 0; i < 8; ++i) {
    std::tm got{};
    localtime_r(&secs, &got);
    if (got.tm_year > date.tm_year || (got.tm_year == date.tm_year && got.tm_yday >= date.tm_yday))
      break;
    secs += 1800;
  }
  return Instant{std::chrono::duration_cast<Instant::duration>(std::chrono::seconds{secs})};
}

}  // namespace

Instant localDayStart(Instant t) {
  const std::tm tm = localTime(t);
  return startOfLocalDate(tm.tm_year, tm.tm_mon, tm.tm_mday);
}

Instant nextLocalDayStart(Instant t) {
  const std::tm tm = localTime(t);
  return startOfLocalDate(tm.tm_year, tm.tm_mon, tm.tm_mday + 1);
}

}  // namespace hb
