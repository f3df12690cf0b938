// Journal segments: what is written reads back, and nothing altered, cut short or misplaced
// is ever taken.

#include "sync/segment.hpp"

#include <gtest/gtest.h>

#include <string>

namespace hb::sync {
namespace {

using nlohmann::json;

// Builds a segment whose text needs care when encoded: non-ASCII letters, a quote and a newline
// inside a string, a null value and a 2000-character string.
Segment sample() {
  Segment s;
  s.computer = "c0ffee-01";
  s.name = "Ноутбук";
  s.number = 7;
  s.first = "0000018f00000000-0000-c0ffee-01";
  s.last = "0000018f00000001-0002-c0ffee-01";
  s.changes = {
      json{{"entity", "entry"}, {"kind", "created"}, {"after", {{"description", "Ромашка café \"q\"\nnext"}}}},
      json{{"entity", "entry"}, {"kind", "deleted"}, {"after", nullptr}},
      json{{"entity", "project"}, {"kind", "edited"}, {"after", {{"name", std::string(2000, 'x')}}}},
  };
  return s;
}

TEST(SegmentTest, WhatIsWrittenReadsBack) {
  const Segment s = sample();
  // decodeSegment is told which computer and number the file is expected under; here they match,
  // so every field must round-trip unchanged.
  auto got = decodeSegment(encodeSegment(s), s.computer, s.number);
  // When decoding fails, problem carries the reason, and it is printed with the failure.
  ASSERT_TRUE(got.value) << got.problem->reason;
  EXPECT_EQ(got.value->computer, s.computer);
  EXPECT_EQ(got.value->name, s.name);
  EXPECT_EQ(got.value->number, 7u);
  EXPECT_EQ(got.value->first, s.first);
  EXPECT_EQ(got.value->last, s.last);
  EXPECT_EQ(got.value->changes, s.changes);
}

TEST(SegmentTest, TextThatIsNotUtf8IsWrittenWithReplacementCharacters) {
  Segment s = sample();
  // Two bytes that cannot occur in UTF-8 sit in the middle of a description.
  s.changes = {json{{"description", std::string("ab\xff\xfe" "cd")}}};
  auto got = decodeSegment(encodeSegment(s), s.computer, s.number);
  ASSERT_TRUE(got.value);
  // Each of the two bad bytes comes back as one three-byte replacement character, while the text
  // around them is kept.
  EXPECT_EQ(got.value->changes[0]["description"], "ab\xEF\xBF\xBD\xEF\xBF\xBD" "cd");
}

TEST(SegmentTest, NoShorterCopyIsEverTaken) {
  // A sync engine may leave any prefix of the file behind while it copies.
  const std::string bytes = encodeSegment(sample());
  // Every prefix is tried, from empty up to one byte short of the whole. Each must be refused as
  // Incomplete or Damaged, never accepted and never given another fault.
  for (size_t n = 0; n < bytes.size(); ++n) {
    auto got = decodeSegment(std::string_view(bytes).substr(0, n), "c0ffee-01", 7);
    ASSERT_FALSE(got.value) << n;
    EXPECT_TRUE(got.problem->fault == SegmentFault::Incomplete ||
                got.problem->fault == SegmentFault::Damaged)
        << n;
  }
}

TEST(SegmentTest, AnyChangedByteIsRefused) {
  const std::string bytes = encodeSegment(sample());
  // Every third byte is altered by toggling bit 0x20. Only the refusal is checked, because the
  // fault differs with the byte that was hit.
  for (size_t i = 0; i < bytes.size(); i += 3) {
    std::string changed = bytes;
    changed[i] = static_cast<char>(changed[i] ^ 0x20);
    auto got = decodeSegment(changed, "c0ffee-01", 7);
    EXPECT_FALSE(got.value) << "byte " << i;
  }
}

TEST(SegmentTest, ProblemsAreNamed) {
  const Segment s = sample();
  const std::string bytes = encodeSegment(s);
  // rfind starts at size minus 2 to skip the final newline, so it finds the start of the last
  // line, the trailer. body is everything before it and keeps its own closing newline.
  const std::string body = bytes.substr(0, bytes.rfind('\n', bytes.size() - 2) + 1);
  auto reheader = [&](const json& header) {
    // Replaces only the first line, the header, and reseals, so the seal is valid and only the
    // header's content differs.
    return sealSegment(header.dump() + "\n" + body.substr(body.find('\n') + 1));
  };
  json header = json::parse(body.substr(0, body.find('\n')));
  json later = header;
  later["format"] = kSegmentFormat + 1;
  json miscounted = header;
  // The sample holds three changes, so a count of 2 cannot hold.
  miscounted["count"] = 2;
  json headless = header;
  headless.erase("computer");
  // The changes' lines as they are, without packing: a writer may leave them so.
  json plain = header;
  // With no body key, the changes that follow are read as plain JSON lines.
  plain.erase("body");
  json otherPacking = header;
  // An unknown packing name is reported as a later format rather than as damage.
  otherPacking["body"] = "zstd";
  // Each case gives the bytes, the computer and number they are decoded against, and the fault and
  // reason that are expected.
  struct Case {
    const char* name;
    std::string bytes;
    std::string computer;
    uint64_t number;
    SegmentFault fault;
    const char* reason;
  } cases[] = {
      {"another computer's", bytes, "other-02", 7, SegmentFault::NotItsPlace,
       "it belongs to another computer"},
      {"another number's", bytes, s.computer, 8, SegmentFault::NotItsPlace,
       "its number differs from its name"},
      {"a later format", reheader(later), s.computer, 7, SegmentFault::LaterFormat,
       "it was written by a newer version of Hourbeacon"},
      {"a count that does not hold", reheader(miscounted), s.computer, 7, SegmentFault::Damaged,
       "it holds another number of changes than it says"},
      {"a header without its computer", reheader(headless), s.computer, 7, SegmentFault::Damaged,
       "the segment header is incomplete"},
      {"a change line that is not JSON", sealSegment(plain.dump() + "\n{oops\n"), s.computer,
       7, SegmentFault::Damaged, "a change in it cannot be read"},
      {"packed changes cut short", sealSegment(body.substr(0, body.size() - 6) + "\n"),
       s.computer, 7, SegmentFault::Damaged, "its changes cannot be unpacked"},
      {"changes packed another way", reheader(otherPacking), s.computer, 7,
       SegmentFault::LaterFormat, "it was written by a newer version of Hourbeacon"},
      {"text after the trailer", bytes + "{}\n", s.computer, 7, SegmentFault::Incomplete,
       "the file is not complete yet"},
      {"two segments joined", bytes + bytes, s.computer, 7, SegmentFault::Damaged,
       "the file is longer than it says"},
      {"empty", "", s.computer, 7, SegmentFault::Incomplete, "the file is not complete yet"},
      {"written by hand", "hello\nworld\n", s.computer, 7, SegmentFault::Incomplete,
       "the file is not complete yet"},
  };
  for (const auto& c : cases) {
    // Labels any failure with the case's name.
    SCOPED_TRACE(c.name);
    auto got = decodeSegment(c.bytes, c.computer, c.number);
    ASSERT_FALSE(got.value);
    EXPECT_EQ(got.problem->fault, c.fault);
    EXPECT_EQ(got.problem->reason, c.reason);
  }
}

TEST(SegmentTest, ChangesArePackedAndUnpackedPlainOnesStillRead) {
  Segment s = sample();
  const json change = s.changes.front();
  for (int i = 0; i < 300; ++i) s.changes.push_back(change);
  // The sample's three changes plus 300 copies make 303, and resizing keeps the first 300: the
  // three originals followed by 297 copies of the first change.
  s.changes.resize(300);
  const std::string bytes = encodeSegment(s);
  std::string lines;
  for (const auto& c : s.changes) lines += c.dump() + "\n";
  // Lines that repeat their keys and ids pack to a small part of their length.
  EXPECT_LT(bytes.size(), lines.size() / 4);
  auto got = decodeSegment(bytes, s.computer, s.number);
  ASSERT_TRUE(got.value) << got.problem->reason;
  EXPECT_EQ(got.value->changes, s.changes);

  json header = json::parse(bytes.substr(0, bytes.find('\n')));
  header.erase("body");
  // The same header, with its body key removed, is followed by the plain lines and resealed; it
  // must decode to the same changes, so both forms stay readable.
  auto plain = decodeSegment(sealSegment(header.dump() + "\n" + lines), s.computer, s.number);
  ASSERT_TRUE(plain.value) << plain.problem->reason;
  EXPECT_EQ(plain.value->changes, s.changes);
}

TEST(SegmentTest, OnlyPlainNumberedNamesAreSegments) {
  // Numbers are padded to ten digits, and longer ones are written in full without being cut.
  EXPECT_EQ(segmentFileName(42), "0000000042.hbj");
  EXPECT_EQ(segmentFileName(12345678901), "12345678901.hbj");
  struct Case {
    const char* name;
    std::optional<uint64_t> number;
  } cases[] = {
      {"0000000042.hbj", 42},
      {"12345678901.hbj", 12345678901},
      {"42.hbj", std::nullopt},
      {"+000000042.hbj", std::nullopt},
      {"0000000042.hbj.tmp", std::nullopt},
      {".0000000042.hbj.Ab12Cd", std::nullopt},
      {".syncthing.0000000042.hbj.tmp", std::nullopt},
      {"0000000042 (copy).hbj", std::nullopt},
      {"0000000042.sync-conflict-20261216-101010-ABCDEF.hbj", std::nullopt},
      {"~0000000042.hbj", std::nullopt},
      {"0000000042.HBJ", std::nullopt},
  };
  // Only the exact padded, lowercase form is accepted. Unpadded, signed, suffixed or prefixed
  // names, copy and conflict names, and an uppercase extension all give nullopt.
  for (const auto& c : cases) EXPECT_EQ(segmentNumberOf(c.name), c.number) << c.name;
}

}  // namespace
}  // namespace hb::sync
