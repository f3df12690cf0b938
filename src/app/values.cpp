/*
 * Shared value helpers: random IDs, RFC 3339 text for instants and strict parsing of it, the
 * instant range that is held, money values from a rate and a duration, and UTF-8 decoding used for
 * trimming and for quoting text. `readInstant` is the single parser, and `parseRFC3339` and
 * `parseStoredTime` wrap its result. `timestamp` writes text in the same layout that `readInstant`
 * accepts, which `endSortingAfter` depends on when it compares text.
 */
#include "app/values.hpp"

#include <fmt/format.h>
#include <sys/random.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <ctime>

namespace hb {

using namespace std::chrono;

Result<std::string> newID() {
  std::array<unsigned char, 16> b{};
  size_t got = 0;
  // `getrandom` may fill fewer bytes than asked, or be interrupted, so the loop keeps going until
  // all 16 bytes are filled.
  while (got < b.size()) {
    ssize_t n = getrandom(b.data() + got, b.size() - got, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(fmt::format("read random source: {}", std::strerror(errno)));
    }
    got += static_cast<size_t>(n);
  }
  // These two lines set the version 4 and variant bits of a random UUID, which is then written in
  // the 8-4-4-4-12 lowercase hex layout.
  b[6] = (b[6] & 0x0f) | 0x40;
  b[8] = (b[8] & 0x3f) | 0x80;
  return fmt::format(
      "{:02x}{:02x}{:02x}{:02x}-{:02x}{:02x}-{:02x}{:02x}-{:02x}{:02x}-"
      "{:02x}{:02x}{:02x}{:02x}{:02x}{:02x}",
      b[0], b[1], b[2], b[3], b[4], b[5], b[6], b[7], b[8], b[9], b[10], b[11], b[12], b[13], b[14],
      b[15]);
}

std::string timestamp(Instant t) {
  // `floor` rounds instants before the epoch down to the earlier day, so `rest` is never negative.
  auto day = floor<days>(t);
  year_month_day ymd{day};
  auto rest = t - day;
  auto hms = hh_mm_ss<nanoseconds>(rest);
  std::string out = fmt::format("{:04d}-{:02d}-{:02d}T{:02d}:{:02d}:{:02d}", int(ymd.year()),
                                unsigned(ymd.month()), unsigned(ymd.day()), hms.hours().count(),
                                hms.minutes().count(), hms.seconds().count());
  auto frac = static_cast<int64_t>(hms.subseconds().count());
  if (frac != 0) {
    // Trailing zeros are dropped, so half a second is written as ".5"; a whole second gets no
    // fraction at all.
    std::string digits = fmt::format("{:09d}", frac);
    while (!digits.empty() && digits.back() == '0') digits.pop_back();
    out += '.';
    out += digits;
  }
  out += 'Z';
  return out;
}

namespace {

// True only when exactly `n` ASCII digits fit at `pos`; `out` is left alone otherwise.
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

// The held range covers the years 1 to 9999, which are the years four digits can write; the end is
// exclusive.
Instant firstInstant() { return sys_days{year{1} / January / 1}; }
Instant endOfInstants() { return sys_days{year{10000} / January / 1}; }

std::optional<Instant> parseRFC3339(std::string_view s) {
  auto t = readInstant(s);
  if (!t) return std::nullopt;
  return *t;
}

Result<Instant> parseStoredTime(std::string_view text) {
  auto t = parseRFC3339(text);
  if (!t) return fail("parsing time " + quote(text) + ": not an RFC 3339 time stamp");
  return *t;
}

std::expected<Instant, InstantError> readInstant(std::string_view s) {
  const auto malformed = std::unexpected(InstantError::Malformed);
  int y, mo, d, h, mi, se;
  // Only an uppercase 'T' with no spaces is accepted, and each field has a fixed width.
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
    // The fraction is padded to nine digits, so ".25" gives 250000000 nanoseconds.
    for (size_t i = 0; i < 9; ++i) nanos = nanos * 10 + (i < n ? s[start + i] - '0' : 0);
  }
  if (pos >= s.size()) return malformed;
  int offsetMinutes = 0;
  if (s[pos] == 'Z') {
    ++pos;
  } else if (s[pos] == '+' || s[pos] == '-') {
    int oh, om;
    // An offset must be written as ±HH:MM; "+0200" is malformed.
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
  // "0000-01-01T00:00:00Z" is well formed but ends up before `firstInstant`, so it reports
  // `OutOfRange` rather than `Malformed`.
  if (t < firstInstant() || t >= endOfInstants()) return std::unexpected(InstantError::OutOfRange);
  return t;
}

// Text comparison: when end's text does not sort after `startText`, for example when the two are
// equal, end moves up to the next whole second, whose text has no fraction.
Instant endSortingAfter(std::string_view startText, Instant end) {
  if (timestamp(end) > startText) return end;
  return floor<seconds>(end) + seconds{1};
}

// A span of -1.5 s gives -1.
int64_t wholeSeconds(Instant from, Instant to) {
  // duration_cast truncates toward zero; whole seconds between any two held instants fit.
  return static_cast<int64_t>(duration_cast<seconds>(to - from).count());
}

// Only the upper limit is checked here.
bool rateWithinLimit(int64_t rateCents) { return rateCents <= kMaxRateCents; }

// Adding 1800 rounds half a cent up when the product is non-negative: 1 s at 1800 cents/h gives
// (1800+1800)/3600 = 1, and at 1799 it gives 0.
std::optional<int64_t> checkedValueCents(int64_t seconds, int64_t rateCents) {
  // Any two 64-bit factors and the half cent fit in 128 bits.
  const InstantTicks value = (InstantTicks{seconds} * rateCents + 1800) / 3600;
  if (value > INT64_MAX || value < INT64_MIN) return std::nullopt;
  return static_cast<int64_t>(value);
}

int64_t valueCents(int64_t seconds, int64_t rateCents) {
  auto value = checkedValueCents(seconds, rateCents);
  if (value) return *value;
  // On overflow the result saturates toward the sign of the product.
  return (seconds < 0) != (rateCents < 0) ? INT64_MIN : INT64_MAX;
}

// Requires `i < s.size()`; each failure returns the lead byte with length 1 and marked invalid, so
// callers move ahead one byte.
Utf8Char decodeUtf8(std::string_view s, size_t i) {
  auto b0 = static_cast<unsigned char>(s[i]);
  if (b0 < 0x80) return {b0, 1, true};
  size_t len;
  char32_t cp, min;
  if ((b0 & 0xe0) == 0xc0) {
    len = 2, cp = b0 & 0x1f, min = 0x80;
  } else if ((b0 & 0xf0) == 0xe0) {
    len = 3, cp = b0 & 0x0f, min = 0x800;
  } else if ((b0 & 0xf8) == 0xf0) {
    len = 4, cp = b0 & 0x07, min = 0x10000;
  } else {
    return {b0, 1, false};
  }
  if (i + len > s.size()) return {b0, 1, false};
  for (size_t k = 1; k < len; ++k) {
    auto b = static_cast<unsigned char>(s[i + k]);
    if ((b & 0xc0) != 0x80) return {b0, 1, false};
    cp = (cp << 6) | (b & 0x3f);
  }
  // Rejects overlong forms (C0 80 decodes below its minimum of 0x80), values past U+10FFFF and
  // surrogates.
  if (cp < min || cp > 0x10ffff || (cp >= 0xd800 && cp <= 0xdfff)) return {b0, 1, false};
  return {cp, len, true};
}

// The set matches Unicode's White_Space property.
bool isUnicodeSpace(char32_t c) {
  return (c >= 0x09 && c <= 0x0d) || c == 0x20 || c == 0x85 || c == 0xa0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200a) || c == 0x2028 || c == 0x2029 || c == 0x202f || c == 0x205f ||
         c == 0x3000;
}

std::string_view trimSpace(std::string_view s) {
  size_t begin = 0;
  while (begin < s.size()) {
    auto ch = decodeUtf8(s, begin);
    if (!ch.valid || !isUnicodeSpace(ch.cp)) break;
    begin += ch.len;
  }
  size_t end = s.size();
  while (end > begin) {
    // Step back to the start of the last character.
    size_t k = end - 1;
    while (k > begin && (static_cast<unsigned char>(s[k]) & 0xc0) == 0x80 && end - k < 4) --k;
    auto ch = decodeUtf8(s, k);
    // A stray continuation byte or an invalid sequence at the end stops trimming, so only whole
    // space characters are removed.
    if (!ch.valid || k + ch.len != end || !isUnicodeSpace(ch.cp)) break;
    end = k;
  }
  return s.substr(begin, end - begin);
}

std::string asciiUpper(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

namespace {

// Printable in the quoting sense: graphic characters and the ASCII space. Controls, format
// characters, separators other than the ASCII space, private-use code points and
// non-characters are escaped.
bool isPrintable(char32_t c) {
  if (c < 0x20 || c == 0x7f || (c >= 0x80 && c <= 0x9f)) return false;
  if (c == 0x20) return true;
  if (isUnicodeSpace(c)) return false;
  if (c == 0xad || c == 0x061c || c == 0x180e || (c >= 0x200b && c <= 0x200f) ||
      (c >= 0x202a && c <= 0x202e) || (c >= 0x2060 && c <= 0x206f) || c == 0xfeff ||
      (c >= 0xfff9 && c <= 0xfffb))
    return false;
  if ((c >= 0xe000 && c <= 0xf8ff) || c >= 0xf0000) return false;
  // Masking with 0xfffe catches U+xxFFFE and U+xxFFFF in every plane.
  if ((c & 0xfffe) == 0xfffe || (c >= 0xfdd0 && c <= 0xfdef)) return false;
  if (c >= 0xe0000 && c <= 0xe007f) return false;
  return true;
}

}  // namespace

std::string quoteForLog(std::string_view s) {
  if (s.size() <= kLoggedValueBytes) return quote(s);
  size_t cut = kLoggedValueBytes;
  // Back up over UTF-8 continuation bytes so no character is split.
  while (cut > 0 && (static_cast<unsigned char>(s[cut]) & 0xc0) == 0x80) --cut;
  // Because `s` is longer than the limit, `s[cut]` is in range; the output adds the full byte
  // count after the cut text.
  return fmt::format("{}...({} bytes)", quote(s.substr(0, cut)), s.size());
}

std::string quote(std::string_view s) {
  std::string out = "\"";
  size_t i = 0;
  while (i < s.size()) {
    auto ch = decodeUtf8(s, i);
    // Bytes that do not decode are written as \xNN, one byte at a time.
    if (!ch.valid) {
      out += fmt::format("\\x{:02x}", static_cast<unsigned char>(s[i]));
      i += 1;
      continue;
    }
    char32_t c = ch.cp;
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\a':
        out += "\\a";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\f':
        out += "\\f";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\v':
        out += "\\v";
        break;
      default:
        if (c < 0x20 || c == 0x7f) {
          out += fmt::format("\\x{:02x}", static_cast<unsigned>(c));
        } else if (isPrintable(c)) {
          // Printable characters are copied as their original UTF-8 bytes.
          out.append(s.substr(i, ch.len));
        } else if (c > 0xffff) {
          out += fmt::format("\\U{:08x}", static_cast<uint32_t>(c));
        } else {
          out += fmt::format("\\u{:04x}", static_cast<uint32_t>(c));
        }
    }
    i += ch.len;
  }
  out += '"';
  return out;
}

std::tm localTime(Instant t) {
  // Flooring moves an instant before the epoch with a fraction to the earlier second; the
  // broken-down time is in the process's local zone.
  std::time_t secs = duration_cast<seconds>(floor<seconds>(t).time_since_epoch()).count();
  std::tm tm{};
  localtime_r(&secs, &tm);
  return tm;
}

}  // namespace hb
