/*
 * Checks the core value helpers: random IDs, reading and writing RFC 3339 instants, money
 * rounding, duration truncation, Unicode trimming and quoting for the log. Most tests run a table
 * of inputs and compare the exact string or number each helper returns, so a change in format,
 * rounding or accepted range shows up as a failing case.
 */
#include "core/ids.hpp"
#include "core/time.hpp"
#include "core/money.hpp"
#include "core/utf8.hpp"
#include "core/quoting.hpp"

#include <gtest/gtest.h>

#include <regex>
#include <set>

namespace hb {
namespace {

// The pattern requires the version digit 4 and a variant digit of 8, 9, a or b, in lower case; 200
// distinct entries in the set show no repeats within the run.
TEST(NewID, IsVersion4InLowerCaseAndUnique) {
  std::set<std::string> seen;
  const std::regex form("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$");
  for (int i = 0; i < 200; ++i) {
    auto id = newID();
    ASSERT_TRUE(id);
    EXPECT_TRUE(std::regex_match(*id, form)) << *id;
    seen.insert(*id);
  }
  EXPECT_EQ(seen.size(), 200u);
}

// The fraction loses its trailing zeros (".120" becomes ".12") and any offset is folded into UTC,
// even across a day, month or year: 00:30+02:00 on March 1 becomes 22:30Z on February 28. Instants
// before 1970 and far from it in both directions, up to 9999-12-31, come back unchanged.
TEST(Timestamp, WritesUtcWithTrimmedFraction) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"2025-01-31T14:05:09Z", "2025-01-31T14:05:09Z"},
      {"2025-01-31T14:05:09.120Z", "2025-01-31T14:05:09.12Z"},
      {"2025-01-31T14:05:09.5Z", "2025-01-31T14:05:09.5Z"},
      {"2025-01-31T14:05:09.123456789Z", "2025-01-31T14:05:09.123456789Z"},
      {"2025-01-31T15:05:09+01:00", "2025-01-31T14:05:09Z"},
      {"2025-03-01T00:30:00+02:00", "2025-02-28T22:30:00Z"},
      {"2024-12-31T23:59:59.000000001-05:30", "2025-01-01T05:29:59.000000001Z"},
      {"1969-12-31T23:59:59.9Z", "1969-12-31T23:59:59.9Z"},
      {"0001-01-01T01:00:00.000000001+01:00", "0001-01-01T00:00:00.000000001Z"},
      {"0001-01-01T01:00:00+01:00", "0001-01-01T00:00:00Z"},
      {"2262-04-11T23:47:16.854775808Z", "2262-04-11T23:47:16.854775808Z"},
      {"1677-09-21T00:12:43.145224191Z", "1677-09-21T00:12:43.145224191Z"},
      {"9999-12-31T23:59:59.999999999Z", "9999-12-31T23:59:59.999999999Z"},
  };
  for (const auto& c : cases) {
    auto t = parseRFC3339(c.in);
    ASSERT_TRUE(t) << c.in;
    EXPECT_EQ(timestamp(*t), c.out) << c.in;
  }
}

// endOfInstants() writes as year 10000 and firstInstant() less a second as year 0000, so writing
// never clamps the year to four digits even where reading refuses it.
TEST(Timestamp, YearsBeyondFourDigitsKeepTheWholeYear) {
  EXPECT_EQ(timestamp(endOfInstants()), "10000-01-01T00:00:00Z");
  EXPECT_EQ(timestamp(endOfInstants() + std::chrono::milliseconds(1500)), "10000-01-01T00:00:01.5Z");
  EXPECT_EQ(timestamp(firstInstant() - std::chrono::seconds(1)), "0000-12-31T23:59:59Z");
}

// Month 13 is Malformed, but 23:30-01:00 on the last day of 9999 is well formed and only its UTC
// time, 00:30 on 10000-01-01, lies past the range; with +01:00 it reads as 22:30Z.
TEST(ParseRFC3339, TellsMalformedFromOutOfRange) {
  EXPECT_EQ(readInstant("2025-13-01T00:00:00Z").error(), InstantError::Malformed);
  EXPECT_EQ(readInstant("9999-12-31T23:30:00-01:00").error(), InstantError::OutOfRange);
  EXPECT_EQ(readInstant("0000-01-01T00:00:00Z").error(), InstantError::OutOfRange);
  EXPECT_EQ(timestamp(*readInstant("9999-12-31T23:30:00+01:00")), "9999-12-31T22:30:00Z");
}

// The strict form: upper-case T and Z, two-digit fields, a colon in the offset, one to nine
// fraction digits, no surrounding space and February 29 only in leap years; offsets up to 23:59
// are accepted.
TEST(ParseRFC3339, RefusesAnythingOutsideTheStrictForm) {
  for (const char* bad :
       {"", "2025-01-31", "2025-01-31T14:05:09", "2025-01-31 14:05:09Z", "2025-01-31t14:05:09Z",
        "2025-01-31T14:05:09z", "2025-13-01T00:00:00Z", "2025-02-29T00:00:00Z",
        "2025-01-31T24:00:00Z", "2025-01-31T14:60:00Z", "2025-01-31T14:05:60Z",
        "2025-01-31T14:05:09.Z", "2025-01-31T14:05:09.1234567890Z", "2025-01-31T14:05:09+0100",
        "2025-01-31T14:05:09+24:00", "2025-01-31T14:05:09Z ", " 2025-01-31T14:05:09Z",
        "2025-1-31T14:05:09Z", "2025-00-10T00:00:00Z",
        // Well formed, but the UTC time falls outside the years 0001–9999.
        "0000-12-31T23:59:59.999999999Z", "0001-01-01T00:59:59+01:00",
        "9999-12-31T23:30:00-01:00", "10000-01-01T00:00:00Z"})
    EXPECT_FALSE(parseRFC3339(bad)) << bad;
  EXPECT_TRUE(parseRFC3339("2024-02-29T00:00:00Z"));
  EXPECT_TRUE(parseRFC3339("2025-01-31T14:05:09-23:59"));
}

// The rate is cents per hour: 90 s at 7500 is 187.5 cents and becomes 188, 1 s at 1800 is 0.5 and
// becomes 1, 3599 s at 7500 is 7497.9 and becomes 7498.
TEST(Money, ValueRoundsHalfACentUp) {
  EXPECT_EQ(valueCents(3599, 7500), 7498);
  EXPECT_EQ(valueCents(1, 1800), 1);
  EXPECT_EQ(valueCents(90, 7500), 188);
  EXPECT_EQ(valueCents(3600, 7500), 7500);
  EXPECT_EQ(valueCents(0, 7500), 0);
}

// Partial seconds are dropped toward zero on either side: 59.9 s gives 59 and -59.9 s gives -59,
// never -60.
TEST(Durations, CutTowardZero) {
  auto a = *parseRFC3339("2025-01-31T14:05:09Z");
  EXPECT_EQ(wholeSeconds(a, *parseRFC3339("2025-01-31T14:06:08.9Z")), 59);
  EXPECT_EQ(wholeSeconds(a, *parseRFC3339("2025-01-31T14:05:09.99Z")), 0);
  EXPECT_EQ(wholeSeconds(*parseRFC3339("2025-01-31T14:06:08.9Z"), a), -59);
  // Across the whole range: 3,652,059 days less a nanosecond, cut to whole seconds.
  EXPECT_EQ(wholeSeconds(*parseRFC3339("0001-01-01T00:00:00Z"),
                         *parseRFC3339("9999-12-31T23:59:59.999999999Z")),
            3652059LL * 86400 - 1);
}

// Non-ASCII white space such as no-break, ideographic, line-separator and mathematical spaces is
// stripped; the zero-width space and a lone 0xff byte stay in place.
TEST(Trim, RemovesUnicodeSpaceAtBothEndsOnly) {
  EXPECT_EQ(trimSpace("  Alpha  "), "Alpha");
  EXPECT_EQ(trimSpace("\t\n a b \r\v\f"), "a b");
  EXPECT_EQ(trimSpace("\u00a0\u3000x\u2028\u205f"), "x");
  EXPECT_EQ(trimSpace("\u200bx"), "\u200bx");  // zero-width space is not white space
  EXPECT_EQ(trimSpace("   "), "");
  EXPECT_EQ(trimSpace("é "), "é");
  EXPECT_EQ(trimSpace("x\xff "), "x\xff");
}

TEST(Quote, EscapesLikeTheLogExpects) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"abc", "\"abc\""},
      {"a\"b\\n", "\"a\\\"b\\\\n\""},
      {"a\nb\t", "\"a\\nb\\t\""},
      {"é", "\"é\""},
      {"\u2028", "\"\\u2028\""},
      {std::string("\x01\x7f", 2), "\"\\x01\\x7f\""},
      {"\xff", "\"\\xff\""},
      {"\U000F0000", "\"\\U000f0000\""},
      {"", "\"\""},
  };
  for (const auto& c : cases) EXPECT_EQ(quote(c.in), c.out) << c.in;
}

// The quoted content keeps at most kLoggedValueBytes input bytes (256 here) and a cut value gets
// "...(N bytes)" with its full size. A character that would cross the limit is left out whole: 255
// a's plus the two-byte é would reach 257 bytes, so é goes; with 254 a's it ends at 256 and stays.
// The limit counts input bytes, so 256 quotes are kept and escape to 512 characters.
TEST(QuoteForLog, CutsLongValuesAtACharacterAndGivesTheirSize) {
  const std::string limit(kLoggedValueBytes, 'a');
  std::string escapedQuotes;
  for (int i = 0; i < 256; ++i) escapedQuotes += "\\\"";
  struct Case {
    std::string in, out;
  } cases[] = {
      {"abc", "\"abc\""},
      {limit, "\"" + limit + "\""},
      {limit + "b", "\"" + limit + "\"...(257 bytes)"},
      {std::string(5 << 20, 'x'), "\"" + std::string(256, 'x') + "\"...(5242880 bytes)"},
      // "é" is two bytes; the one that would straddle the limit is left out whole
      {std::string(255, 'a') + "éz", "\"" + std::string(255, 'a') + "\"...(258 bytes)"},
      {std::string(254, 'a') + "éz", "\"" + std::string(254, 'a') + "é\"...(257 bytes)"},
      {std::string(300, '"'), "\"" + escapedQuotes + "\"...(300 bytes)"},
  };
  for (const auto& c : cases) EXPECT_EQ(quoteForLog(c.in), c.out) << c.in.size();
}

}  // namespace
}  // namespace hb
