// The strict RFC 3339 reader: any text either fails or gives an instant whose canonical UTC
// form reads back as the same instant and prints the same again.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <string>
#include <string_view>

#include "app/values.hpp"
#include "known_faults.hpp"

using namespace std::chrono;

namespace {

// timestamp() writes four-digit years; instants outside them have no text to round-trip.
bool fourDigitYear(hb::Instant t) {
  auto y = int(year_month_day{floor<days>(t)}.year());
  return y >= 0 && y <= 9999;
}

[[noreturn]] void failed(const char* what, std::string_view input, const std::string& text) {
  std::fprintf(stderr, "%s: input %.*s canonical %s\n", what, int(input.size()), input.data(),
               text.c_str());
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  if (hb::fuzz::known("instant-range") && hb::fuzz::yearOutsideInstants(input)) return 0;
  auto t = hb::parseRFC3339(input);
  if (!t) return 0;
  if (!fourDigitYear(*t)) return 0;
  std::string canonical = hb::timestamp(*t);
  auto again = hb::parseRFC3339(canonical);
  if (!again) failed("canonical form does not parse", input, canonical);
  if (*again != *t) failed("canonical form is another instant", input, canonical);
  if (hb::timestamp(*again) != canonical) failed("canonical form not stable", input, canonical);
  // The reader takes the whole text only: one byte more must fail.
  if (hb::parseRFC3339(canonical + "0")) failed("trailing byte accepted", input, canonical);
  return 0;
}
