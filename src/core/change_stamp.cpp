/*
 * Writes and reads the fixed-width stamp text and computes which stamp comes next. nextStamp gives
 * the stamp for a change made on this computer, and seenStamp gives the stamp after one seen from
 * another computer. Both take one step through stampAfter, which carries a full counter into the
 * wall time.
 */
#include "core/change_stamp.hpp"

#include <fmt/format.h>

#include <algorithm>

namespace hb {

namespace {

// Accepts only the lower-case hex digits stampText writes, so an upper-case digit makes readStamp
// fail.
std::optional<uint64_t> readHex(std::string_view digits) {
  uint64_t value = 0;
  for (char c : digits) {
    int d;
    if (c >= '0' && c <= '9')
      d = c - '0';
    else if (c >= 'a' && c <= 'f')
      d = c - 'a' + 10;
    else
      return std::nullopt;
    value = value * 16 + static_cast<uint64_t>(d);
  }
  return value;
}

}  // namespace

// For example, wall 1, counter 2 and computer "c" give "00000000000000010002c".
std::string stampText(const ChangeStamp& stamp) {
  return fmt::format("{:016x}{:04x}{}", stamp.wallMs, stamp.counter, stamp.computer);
}

std::optional<ChangeStamp> readStamp(std::string_view text) {
  // The text must be longer than 20 characters, so the computer part is never empty.
  if (text.size() <= 20) return std::nullopt;
  auto wall = readHex(text.substr(0, 16));
  auto counter = readHex(text.substr(16, 4));
  if (!wall || !counter) return std::nullopt;
  return ChangeStamp{*wall, static_cast<uint32_t>(*counter), std::string(text.substr(20))};
}

ChangeStamp stampAfter(const ChangeStamp& stamp, uint64_t steps) {
  // The counter is 16 bits, so span is 0x10000. A counter of 0xffff plus 1 step gives wall + 1 and
  // counter 0.
  const uint64_t span = uint64_t{kMaxStampCounter} + 1;
  const uint64_t counter = stamp.counter + steps;
  return {stamp.wallMs + counter / span, static_cast<uint32_t>(counter % span), stamp.computer};
}

uint64_t stampWallMs(Instant now) {
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch());
  // Instants before 1970 clamp to 0.
  return ms.count() < 0 ? 0 : static_cast<uint64_t>(ms.count());
}

ChangeStamp nextStamp(const std::optional<ChangeStamp>& last, uint64_t nowMs,
                      const std::string& computer) {
  // When the wall clock moved past the last stamp, the counter starts again at 0. Otherwise the
  // last stamp's wall time is kept, even if the clock now reads earlier.
  if (!last || nowMs > last->wallMs) return {nowMs, 0, computer};
  return stampAfter({last->wallMs, last->counter, computer}, 1);
}

ChangeStamp seenStamp(const std::optional<ChangeStamp>& last, const ChangeStamp& seen,
                      uint64_t nowMs, const std::string& computer) {
  const uint64_t own = last ? last->wallMs : 0;
  const uint64_t wall = std::max({own, seen.wallMs, nowMs});
  // When now is strictly later than both stamps, a fresh stamp with counter 0 is enough.
  if (wall == nowMs && nowMs > own && nowMs > seen.wallMs) return {nowMs, 0, computer};
  uint32_t counter = 0;
  if (last && last->wallMs == wall) counter = std::max(counter, last->counter);
  if (seen.wallMs == wall) counter = std::max(counter, seen.counter);
  // The counter is the largest among the stamps that hold the chosen wall time, plus one. For
  // example, own {100,3}, seen {100,5} and now 90 give {100,6}.
  return stampAfter({wall, counter, computer}, 1);
}

}  // namespace hb
