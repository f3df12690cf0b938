// The GTK shell's idle source on a real X display (tests/gtkhost/run starts it under Xvfb,
// whose server has the screen-saver extension): it reports the session's idle time, and
// synthetic input from xdotool brings that back near zero.

#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>

#include "gtkhost/idle_source.hpp"

namespace hb::shell {
namespace {

using std::chrono::milliseconds;

TEST(IdleSourceOnDisplay, ReportsTheSessionsIdleTimeAndInputResetsIt) {
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display; run under tests/gtkhost/run";
  IdleSource source;
  auto first = source.idle();
  ASSERT_TRUE(first) << "no idle time from the display";
  EXPECT_STREQ(source.kind(), "x11");
  // The X server's own counter has to grow past a second with nobody at the keyboard; only
  // real time does that, so wait for it (bounded), then move the pointer.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  std::optional<milliseconds> before = first;
  while (before && *before < milliseconds(1500) && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(milliseconds(100));
    before = source.idle();
  }
  ASSERT_TRUE(before);
  ASSERT_GE(before->count(), 1500) << "the idle time did not grow";
  ASSERT_EQ(std::system("xdotool mousemove_relative -- 7 5"), 0) << "xdotool failed";
  auto after = source.idle();
  ASSERT_TRUE(after);
  EXPECT_LT(after->count(), 1000) << "input did not reset the idle time (was " << before->count()
                                  << " ms)";
  EXPECT_LT(*after, *before);

  auto sample = source.sample();
  ASSERT_TRUE(sample.idle);
  ASSERT_TRUE(sample.suspended);
  // Nothing sleeps during the test: the sleep measure stands still (to clock granularity).
  auto again = IdleSource::suspended();
  ASSERT_TRUE(again);
  EXPECT_LE(std::abs(again->count() - sample.suspended->count()), 50);
}

TEST(IdleSourceOnDisplay, OnAWaylandSessionTheXServerIsNeverAsked) {
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display; run under tests/gtkhost/run";
  // The display answers (the test above), but XWayland's count would miss the Wayland
  // clients' input: with no idle service on this session bus the time is unknown.
  IdleSource source(SessionKind::Wayland);
  EXPECT_FALSE(source.idle());
  EXPECT_STREQ(source.kind(), "");
  EXPECT_TRUE(source.sample().suspended);
}

}  // namespace
}  // namespace hb::shell
