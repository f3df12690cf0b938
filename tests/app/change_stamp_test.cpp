// The record of changes' hybrid logical clock stamps.

#include "core/change_stamp.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace hb {
namespace {

TEST(ChangeStamp, TextIsFixedWidthAndReadsBack) {
  struct Case {
    ChangeStamp stamp;
    std::string text;
  };
  const std::vector<Case> cases = {
      {{0, 0, "a"}, "00000000000000000000a"},
      {{1, 2, "pc"}, "00000000000000010002pc"},
      {{0x1934f0a2b3c, 0xffff, "id-1"}, "000001934f0a2b3cffffid-1"},
      {{UINT64_MAX, 0, "z"}, "ffffffffffffffff0000z"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(stampText(c.stamp), c.text);
    auto read = readStamp(c.text);
    ASSERT_TRUE(read) << c.text;
    EXPECT_EQ(*read, c.stamp);
  }
}

TEST(ChangeStamp, RefusesWhatItDoesNotWrite) {
  for (const char* text : {"", "0000000000000000000", "00000000000000000000",
                           "0000000000000000000G00a", "000000000000000A0000a", "xyz"})
    EXPECT_FALSE(readStamp(text)) << text;
}

TEST(ChangeStamp, NextIsLaterThanTheLastWhateverTheClockSays) {
  struct Case {
    std::optional<ChangeStamp> last;
    uint64_t now;
    ChangeStamp want;
  };
  const std::vector<Case> cases = {
      {std::nullopt, 500, {500, 0, "me"}},              // the first change
      {ChangeStamp{400, 7, "me"}, 500, {500, 0, "me"}},  // the clock moved on
      {ChangeStamp{500, 7, "me"}, 500, {500, 8, "me"}},  // the same millisecond
      {ChangeStamp{900, 3, "me"}, 500, {900, 4, "me"}},  // the clock went back
      {ChangeStamp{900, 3, "other"}, 500, {900, 4, "me"}},
      {ChangeStamp{900, 0xffff, "me"}, 500, {901, 0, "me"}},  // the counter is full
  };
  for (const auto& c : cases) EXPECT_EQ(nextStamp(c.last, c.now, "me"), c.want);
}

TEST(ChangeStamp, SeeingAnotherComputerMovesPastIt) {
  struct Case {
    std::optional<ChangeStamp> last;
    ChangeStamp seen;
    uint64_t now;
    ChangeStamp want;
  };
  const std::vector<Case> cases = {
      {ChangeStamp{100, 1, "me"}, {200, 5, "it"}, 300, {300, 0, "me"}},  // now is newest
      {ChangeStamp{100, 1, "me"}, {900, 5, "it"}, 300, {900, 6, "me"}},  // the other is ahead
      {ChangeStamp{900, 9, "me"}, {900, 5, "it"}, 300, {900, 10, "me"}},
      {ChangeStamp{950, 2, "me"}, {900, 5, "it"}, 300, {950, 3, "me"}},  // own last is ahead
      {std::nullopt, {900, 5, "it"}, 900, {900, 6, "me"}},
  };
  for (const auto& c : cases) EXPECT_EQ(seenStamp(c.last, c.seen, c.now, "me"), c.want);
}

TEST(ChangeStamp, TextOrderIsStampOrder) {
  // A run of changes with a clock that jumps back and stands still: each text sorts after the
  // one before, and the counter's carry keeps that across its width.
  std::optional<ChangeStamp> last;
  std::vector<std::string> texts;
  const uint64_t clock[] = {10, 10, 9, 0x10000, 5, 0x10000, 0x10001};
  for (uint64_t now : clock) {
    last = nextStamp(last, now, "c");
    texts.push_back(stampText(*last));
  }
  last = ChangeStamp{20, 0xfffe, "c"};
  for (int i = 0; i < 3; ++i) {
    last = nextStamp(last, 20, "c");
    texts.push_back(stampText(*last));
  }
  EXPECT_EQ(texts[8], "00000000000000150000c");
  for (size_t i = 1; i < 7; ++i) EXPECT_LT(texts[i - 1], texts[i]) << i;
  for (size_t i = 8; i < texts.size(); ++i) EXPECT_LT(texts[i - 1], texts[i]) << i;
}

}  // namespace
}  // namespace hb
