#pragma once
// Money: the rate ceiling, an entry's value and the width of sums.

#include <cstdint>
#include <optional>

namespace hb {

// The highest hourly rate accepted, $100,000 an hour. The longest entry, 0001-01-01 to
// 9999-12-31 (315,537,897,599 s), times this rate is 3.2e18, inside 64 bits (9.2e18), so
// every value product is exact; a value is then at most 8.8e14 cents, which a double holds
// exactly (2^53 is 9.0e15).
inline constexpr int64_t kMaxRateCents = 10'000'000;
inline constexpr const char* kRateTooHighMessage = "Enter a rate of at most $100,000 per hour.";
// Whether a rate is within that ceiling (a negative rate has its own message).
bool rateWithinLimit(int64_t rateCents);

// Sums of hours and money over many entries: one entry's value fits in 64 bits, but 10,600
// entries spanning the calendar at the highest rate already do not, so totals are 128 bits.
__extension__ typedef __int128 Int128;

// An entry's value in cents, (seconds × rate + 1800) / 3600: half a cent rounds away from
// zero for a positive product. Computed in 128 bits; nullopt when the value does not fit in
// 64 bits (a rate above the ceiling stored by an earlier version).
std::optional<int64_t> checkedValueCents(int64_t seconds, int64_t rateCents);
// checkedValueCents for callers that cannot fail: a value beyond 64 bits saturates to
// INT64_MAX (or INT64_MIN when exactly one factor is negative).
int64_t valueCents(int64_t seconds, int64_t rateCents);
inline constexpr const char* kValueTooLargeMessage =
    "An entry’s value is too large to compute. Lower its rate.";

}  // namespace hb
