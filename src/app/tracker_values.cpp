/*
 * Reads the text cells of another tracker's export into calendar dates, clock times, instants,
 * durations in seconds, cents and yes/no values. Each reader trims the cell and walks it with
 * `number`, which reads a run of digits and advances a shared index. The date and clock readers
 * return civil values. `readDateTime` puts them together and gives them an instant, either from an
 * offset written in the cell or from a `LocalZone`. `noteDateOrder` is run over a column's cells
 * before reading, to gather evidence for choosing the `DateOrder` that `readDate` is then given.
 */
#include "app/tracker_values.hpp"

#include <unicode/basictz.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include <cctype>
#include <chrono>
#include <cmath>

#include "core/utf8.hpp"

namespace hb {

namespace {

using std::chrono::days;
using std::chrono::seconds;

bool digit(char c) { return c >= '0' && c <= '9'; }

std::string_view trimmed(std::string_view s) { return trimSpace(s); }

// Reads 1 to `most` digits at s[i], advancing i.
std::optional<int> number(std::string_view s, size_t& i, size_t least, size_t most) {
  // Stops after `most` digits even if more follow, so callers check the next character themselves;
  // with `least` 0 an empty run succeeds as 0 with `i` unmoved.
  size_t start = i;
  int v = 0;
  while (i < s.size() && digit(s[i]) && i - start < most) v = v * 10 + (s[i++] - '0');
  if (i - start < least) return std::nullopt;
  return v;
}

// The year is kept to four digits, and `ok()` applies month lengths and leap years, so 2023-02-29
// fails while 2024-02-29 passes.
bool realDate(int y, int m, int d) {
  if (y < 1 || y > 9999 || m < 1 || m > 12 || d < 1) return false;
  return std::chrono::year_month_day(std::chrono::year(y), std::chrono::month(m),
                                     std::chrono::day(d))
      .ok();
}

// Treats the date and time as UTC wall time; zone or offset corrections are subtracted by the
// callers.
Instant civilInstant(const CivilDate& d, const ClockTime& t) {
  const std::chrono::sys_days day{std::chrono::year(d.year) / std::chrono::month(d.month) /
                                  std::chrono::day(d.day)};
  const auto secs = std::chrono::time_point_cast<seconds>(day) + std::chrono::hours(t.hour) +
                    std::chrono::minutes(t.minute) + seconds(t.second);
  return std::chrono::time_point_cast<Instant::duration>(secs);
}

// The parts of a numeric day-month date A?B?YYYY, without judging which is which.
struct NumericDate {
  // `end` is the index just past the year, where any following text begins.
  int a = 0, b = 0, year = 0;
  size_t end = 0;
};
// Both separators must be the same character, so "3/4-2024" does not read.
std::optional<NumericDate> numericDate(std::string_view s) {
  size_t i = 0;
  auto a = number(s, i, 1, 2);
  if (!a || i >= s.size() || (s[i] != '/' && s[i] != '.' && s[i] != '-')) return std::nullopt;
  const char sep = s[i++];
  auto b = number(s, i, 1, 2);
  if (!b || i >= s.size() || s[i] != sep) return std::nullopt;
  ++i;
  const size_t yStart = i;
  auto y = number(s, i, 4, 4);
  // A fifth digit after the year rejects the whole date, so "3/4/20245" is not read as the year
  // 2024.
  if (!y || (i < s.size() && digit(s[i])) || i - yStart != 4) return std::nullopt;
  return NumericDate{*a, *b, *y, i};
}

std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

}  // namespace

void noteDateOrder(std::string_view cell, DateOrderHint& hint) {
  // An ISO date such as "2024-03-05" fails here, because the first two digits "20" are followed by
  // a digit rather than a separator.
  auto n = numericDate(trimmed(cell));
  if (!n) return;
  hint.numericSeen = true;
  // "25/03/2024" marks day first and "03/25/2024" month first, while "05/06/2024" only marks that
  // a numeric date was seen.
  if (n->a > 12 && n->b <= 12) hint.dayFirstSeen = true;
  if (n->b > 12 && n->a <= 12) hint.monthFirstSeen = true;
}

std::optional<CivilDate> readDate(std::string_view cell, DateOrder order, std::string_view* rest) {
  const std::string_view s = trimmed(cell);
  size_t i = 0;
  CivilDate d;
  // Four digits then '-' or '/' selects the year-first form, whose month and day must each be
  // exactly two digits.
  if (s.size() >= 10 && digit(s[0]) && digit(s[1]) && digit(s[2]) && digit(s[3]) &&
      (s[4] == '-' || s[4] == '/')) {
    const char sep = s[4];
    // Cannot fail, because the four digits were checked above.
    d.year = *number(s, i, 4, 4);
    ++i;
    auto m = number(s, i, 2, 2);
    if (!m || i >= s.size() || s[i] != sep) return std::nullopt;
    ++i;
    auto day = number(s, i, 2, 2);
    if (!day) return std::nullopt;
    d.month = *m;
    d.day = *day;
  } else {
    auto n = numericDate(s);
    if (!n) return std::nullopt;
    i = n->end;
    d.year = n->year;
    // Both `DayFirst` and `Unset` take the else branch, so an unset order reads "05/06/2024" as 5
    // June.
    if (order == DateOrder::MonthFirst) {
      d.month = n->a;
      d.day = n->b;
    } else {
      d.day = n->a;
      d.month = n->b;
    }
  }
  // Range checks are made only here, once the parts are assigned, so an order that puts 25 in the
  // month fails as a whole.
  if (!realDate(d.year, d.month, d.day)) return std::nullopt;
  if (rest) *rest = s.substr(i);
  return d;
}

std::optional<ClockTime> readClock(std::string_view cell) {
  const std::string_view s = trimmed(cell);
  size_t i = 0;
  ClockTime t;
  auto h = number(s, i, 1, 2);
  if (!h || i >= s.size() || s[i] != ':') return std::nullopt;
  ++i;
  auto m = number(s, i, 2, 2);
  if (!m) return std::nullopt;
  t.hour = *h;
  t.minute = *m;
  if (i < s.size() && s[i] == ':') {
    ++i;
    auto sec = number(s, i, 2, 2);
    if (!sec) return std::nullopt;
    t.second = *sec;
    if (i < s.size() && (s[i] == '.' || s[i] == ',')) {
      ++i;
      if (!number(s, i, 1, 9)) return std::nullopt;
    }
  }
  // The suffix is lowercased and trimmed, so "3:00PM" and "3:00 p.m." both read.
  const std::string suffix = lower(trimmed(s.substr(i)));
  if (suffix == "am" || suffix == "pm" || suffix == "a.m." || suffix == "p.m.") {
    if (t.hour < 1 || t.hour > 12) return std::nullopt;
    // 12 am becomes 0 and 12 pm stays 12; for example "3:05 pm" becomes 15:05.
    t.hour %= 12;
    if (suffix[0] == 'p') t.hour += 12;
  } else if (!suffix.empty()) {
    return std::nullopt;
  }
  if (t.hour > 23 || t.minute > 59 || t.second > 59) return std::nullopt;
  return t;
}

// Holds the ICU zone behind a pointer, so the header needs no ICU includes.
struct LocalZone::Zone {
  std::unique_ptr<icu::BasicTimeZone> tz;
};

// Defined here, where `Zone` is a complete type, because `unique_ptr` can only destroy a complete
// type.
LocalZone::LocalZone(LocalZone&&) noexcept = default;
LocalZone& LocalZone::operator=(LocalZone&&) noexcept = default;
LocalZone::~LocalZone() = default;

Result<LocalZone> LocalZone::named(const std::string& name) {
  std::unique_ptr<icu::TimeZone> tz;
  if (name.empty()) {
    tz.reset(icu::TimeZone::detectHostTimeZone());
  } else {
    tz.reset(icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(name)));
  }
  // ICU hands back its unknown zone rather than null for a name it does not recognise, so both
  // results are refused.
  if (!tz || *tz == icu::TimeZone::getUnknown())
    return fail(ErrorKind::Invalid, "timeZone", "Choose a time zone from the list.");
  // Only a `BasicTimeZone` offers `getOffsetFromLocal`, which `instant` needs.
  auto* basic = dynamic_cast<icu::BasicTimeZone*>(tz.get());
  if (!basic) return fail(ErrorKind::Invalid, "timeZone", "Choose a time zone from the list.");
  LocalZone out;
  icu::UnicodeString id;
  tz->getID(id);
  // `name_` stores the ID ICU reports for the zone, which is not necessarily the text that was
  // passed in.
  id.toUTF8String(out.name_);
  // Ownership passes to the `BasicTimeZone` pointer made next; when the cast fails, `tz` still
  // owns the zone and frees it.
  tz.release();
  out.zone_ = std::make_unique<Zone>(Zone{std::unique_ptr<icu::BasicTimeZone>(basic)});
  return out;
}

Instant LocalZone::instant(const CivilDate& d, const ClockTime& t) const {
  const Instant wall = civilInstant(d, t);
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(wall.time_since_epoch());
  int32_t raw = 0, dst = 0;
  UErrorCode status = U_ZERO_ERROR;
  // Skipped wall times take the offset from before the change (so they land an hour on);
  // repeated ones the offset from before it too (their first occurrence).
  zone_->tz->getOffsetFromLocal(static_cast<UDate>(ms.count()), UCAL_TZ_LOCAL_FORMER,
                                UCAL_TZ_LOCAL_FORMER, raw, dst, status);
  if (U_FAILURE(status)) raw = dst = 0;
  // For a zone at UTC+1, a wall time of 10:00 gives 09:00 UTC; when ICU reports a failure, the
  // wall time is taken as UTC.
  return wall - std::chrono::milliseconds(raw + dst);
}

std::optional<Instant> readDateTime(std::string_view cell, DateOrder order,
                                    const LocalZone& zone) {
  std::string_view rest;
  auto d = readDate(cell, order, &rest);
  if (!d) return std::nullopt;
  // `rest` begins after the date, so a date's own dashes are never taken for an offset sign.
  if (!rest.empty() && (rest[0] == 'T' || rest[0] == 't')) rest.remove_prefix(1);
  rest = trimmed(rest);
  // An offset at the end: Z, or a sign after the clock time's digits.
  std::optional<int> offsetMinutes;
  if (!rest.empty() && (rest.back() == 'Z' || rest.back() == 'z')) {
    offsetMinutes = 0;
    rest.remove_suffix(1);
  } else {
    const size_t sign = rest.find_last_of("+-");
    // A sign at index 0 is not taken as an offset.
    if (sign != std::string_view::npos && sign > 0) {
      std::string_view off = rest.substr(sign + 1);
      int h = 0, m = 0;
      size_t i = 0;
      auto hh = number(off, i, 2, 2);
      // Once a sign follows the time, a malformed offset rejects the cell instead of being
      // ignored; "+2" fails.
      if (!hh) return std::nullopt;
      h = *hh;
      if (i < off.size() && off[i] == ':') ++i;
      auto mm = number(off, i, 2, 2);
      if (!mm || i != off.size() || h > 23 || *mm > 59) return std::nullopt;
      m = *mm;
      // For "10:00+05:30", `offsetMinutes` is 330 and `rest` becomes "10:00", which gives 04:30
      // UTC.
      offsetMinutes = (rest[sign] == '-' ? -1 : 1) * (h * 60 + m);
      rest = trimmed(rest.substr(0, sign));
    }
  }
  auto t = readClock(rest);
  if (!t) return std::nullopt;
  if (offsetMinutes) return civilInstant(*d, *t) - std::chrono::minutes(*offsetMinutes);
  return zone.instant(*d, *t);
}

std::optional<Instant> readCompactUTC(std::string_view cell) {
  const std::string_view s = trimmed(cell);
  // "20240305T101500Z" has 'T' at index 8 and 'Z' at 15.
  if (s.size() != 16 || s[8] != 'T' || s[15] != 'Z') return std::nullopt;
  size_t i = 0;
  auto y = number(s, i, 4, 4);
  auto mo = number(s, i, 2, 2);
  auto d = number(s, i, 2, 2);
  if (!y || !mo || !d) return std::nullopt;
  // Skips the 'T'.
  ++i;
  auto h = number(s, i, 2, 2);
  auto mi = number(s, i, 2, 2);
  auto se = number(s, i, 2, 2);
  if (!h || !mi || !se || i != 15) return std::nullopt;
  if (!realDate(*y, *mo, *d) || *h > 23 || *mi > 59 || *se > 59) return std::nullopt;
  return civilInstant({*y, *mo, *d}, {*h, *mi, *se});
}

std::optional<int64_t> readDurationSeconds(std::string_view cell) {
  // Lowercasing lets "2H" and "90 Min" match the unit words.
  std::string t = lower(trimmed(cell));
  bool negative = false;
  if (!t.empty() && t[0] == '-') {
    negative = true;
    t = std::string(trimmed(std::string_view(t).substr(1)));
  }
  const std::string_view s = t;
  std::optional<int64_t> secs;
  size_t i = 0;
  // With `least` 0, `h` always has a value, so `i > 0` is the test that digits were read; six or
  // more digits leave a digit behind and no branch accepts them.
  auto h = number(s, i, 0, 5);
  // "1:30" gives 5400 and "1:30:15" gives 5415; the minutes must be two digits, so "1:5" fails.
  if (i < s.size() && s[i] == ':' && h && i > 0) {
    // H:MM or H:MM:SS
    ++i;
    auto m = number(s, i, 2, 2);
    if (m && *m <= 59) {
      int64_t v = int64_t{*h} * 3600 + *m * 60;
      if (i == s.size()) {
        secs = v;
      } else if (s[i] == ':') {
        ++i;
        auto sec = number(s, i, 2, 2);
        if (sec && *sec <= 59 && i == s.size()) secs = v + *sec;
      }
    }
  } else if (i == s.size() && i > 0) {
    secs = int64_t{*h} * 3600;  // whole hours
  } else if (i < s.size() && (s[i] == '.' || s[i] == ',')) {
    // The whole part may be empty: ".25" builds "0.25", which is 900 seconds.
    const size_t intDigits = i;
    ++i;
    const size_t fracStart = i;
    while (i < s.size() && digit(s[i])) ++i;
    if (i == s.size() && i > fracStart && i - fracStart <= 6 && (intDigits > 0 || i > fracStart)) {
      std::string text(s.substr(0, intDigits));
      text += '.';
      text += s.substr(fracStart);
      // The separator is rewritten as '.', so "1,5" and "1.5" both give 1.5 × 3600 = 5400.
      secs = static_cast<int64_t>(std::llround(std::stod("0" + text) * 3600));
    }
  } else if (i > 0) {
    // 90m, 90 min, 2h, 1h30m, 1h 30m
    std::string_view r = trimmed(s.substr(i));
    // "90m" gives 5400, "2 hours" gives 7200, and "1h 30 min" gives 3600 + 1800 = 5400.
    if (r == "m" || r == "min" || r == "mins" || r == "minutes") {
      secs = int64_t{*h} * 60;
    } else if (!r.empty() && r[0] == 'h') {
      r.remove_prefix(1);
      if (r.starts_with("ours")) r.remove_prefix(4);
      else if (r.starts_with("rs")) r.remove_prefix(2);
      else if (r.starts_with("r")) r.remove_prefix(1);
      r = trimmed(r);
      if (r.empty()) {
        secs = int64_t{*h} * 3600;
      } else {
        size_t j = 0;
        auto m = number(r, j, 1, 4);
        std::string_view unit = trimmed(r.substr(j));
        if (m && (unit == "m" || unit == "min" || unit == "mins" || unit == "minutes"))
          secs = int64_t{*h} * 3600 + int64_t{*m} * 60;
      }
    }
  }
  if (!secs) return std::nullopt;
  // The sign is applied last, so "-1:30" gives -5400.
  return negative ? -*secs : *secs;
}

std::optional<int64_t> readMoneyCents(std::string_view cell) {
  std::string digits;
  std::string_view s = trimmed(cell);
  // Currency signs and codes around the number are dropped; what is left must be a number.
  std::string kept;
  // Walks whole UTF-8 characters, so a multi-byte currency sign is checked as one code point.
  for (size_t i = 0; i < s.size();) {
    const Utf8Char c = decodeUtf8(s, i);
    const char ch = s[i];
    // `ch` is the first byte, and only ASCII digits, separators and '-' are kept.
    if (digit(ch) || ch == '.' || ch == ',' || ch == '-') kept += ch;
    else if (!(c.valid && (isUnicodeSpace(c.cp) || c.cp == '$' || c.cp == 0x20AC ||
                           c.cp == 0xA3 || c.cp == 0xA5 || std::isalpha(static_cast<unsigned char>(ch)) ||
                           c.cp == '\'')))
      return std::nullopt;
    i += c.valid ? c.len : 1;
  }
  // A kept '-' rejects the cell, so negative amounts never read.
  if (kept.empty() || kept.find('-') != std::string::npos) return std::nullopt;
  // The last separator followed by one or two digits is the decimal point; the others group.
  const size_t last = kept.find_last_of(".,");
  std::string whole = kept, frac;
  // "1,234.50" splits into "1,234" and "50"; "1,234" has three digits after its last separator, so
  // it is all grouping and gives 123400.
  if (last != std::string::npos && kept.size() - last - 1 <= 2 && kept.size() - last - 1 > 0) {
    whole = kept.substr(0, last);
    frac = kept.substr(last + 1);
  }
  std::string w;
  for (char c : whole)
    if (digit(c)) w += c;
  if (w.empty()) w = "0";
  // Twelve digits at most, so the whole part times 100 fits in 64 bits.
  if (w.size() > 12) return std::nullopt;
  while (frac.size() < 2) frac += '0';
  // "50.5" pads its fraction to "50" and gives 5050; "50,00 €" gives 5000.
  return std::stoll(w) * 100 + std::stoll(frac);
}

std::optional<bool> readYesNo(std::string_view cell) {
  const std::string s = lower(trimmed(cell));
  if (s == "yes" || s == "true" || s == "1" || s == "y" || s == "billable") return true;
  // An empty cell reads as false, not as unreadable.
  if (s == "no" || s == "false" || s == "0" || s == "n" || s.empty() || s == "non-billable")
    return false;
  return std::nullopt;
}

}  // namespace hb
