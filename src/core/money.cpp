#include "core/money.hpp"

namespace hb {

bool rateWithinLimit(int64_t rateCents) { return rateCents <= kMaxRateCents; }

std::optional<int64_t> checkedValueCents(int64_t seconds, int64_t rateCents) {
  // Any two 64-bit factors and the half cent fit in 128 bits.
  const Int128 value = (Int128{seconds} * rateCents + 1800) / 3600;
  if (value > INT64_MAX || value < INT64_MIN) return std::nullopt;
  return static_cast<int64_t>(value);
}

int64_t valueCents(int64_t seconds, int64_t rateCents) {
  auto value = checkedValueCents(seconds, rateCents);
  if (value) return *value;
  return (seconds < 0) != (rateCents < 0) ? INT64_MIN : INT64_MAX;
}

}  // namespace hb
