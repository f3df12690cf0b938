#pragma once
// Hybrid logical clock stamps of the record of changes. A stamp is the wall time in
// milliseconds, a counter for changes within one millisecond (or made while the wall clock
// stood behind an earlier stamp) and the id of the computer that made the change. Its text is
// fixed width, 16 hex digits of wall time, 4 of counter, then the computer's id, so that the
// texts sort as the stamps do.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/time.hpp"

namespace hb {

struct ChangeStamp {
  uint64_t wallMs = 0;
  uint32_t counter = 0;  // 0..0xffff
  std::string computer;

  friend bool operator==(const ChangeStamp&, const ChangeStamp&) = default;
};

inline constexpr uint32_t kMaxStampCounter = 0xffff;

// The stamp's text: 16 lower-case hex digits of wall time, 4 of counter, the computer's id.
std::string stampText(const ChangeStamp& stamp);
// Reads a stamp's text; nullopt for anything stampText does not write (or an empty computer).
std::optional<ChangeStamp> readStamp(std::string_view text);

// Milliseconds since 1970 of an instant, 0 for any instant before 1970.
uint64_t stampWallMs(Instant now);

// The stamp of a change made here now, after `last` (the newest stamp this computer has made
// or seen): the later of the last wall time and now; the counter one past the last one's when
// the wall did not move, else 0. A counter that would pass its width moves the wall on by a
// millisecond instead, so every stamp is later than the last.
ChangeStamp nextStamp(const std::optional<ChangeStamp>& last, uint64_t nowMs,
                      const std::string& computer);
// The stamp `steps` counts after `stamp` with the wall not moving, as nextStamp gives them one
// at a time: the counter carried into the wall time at its width.
ChangeStamp stampAfter(const ChangeStamp& stamp, uint64_t steps);

// The stamp this computer holds as its last after seeing another computer's `seen`: later than
// both its own last and the one seen, so its next change is stamped after either.
ChangeStamp seenStamp(const std::optional<ChangeStamp>& last, const ChangeStamp& seen,
                      uint64_t nowMs, const std::string& computer);

}  // namespace hb
