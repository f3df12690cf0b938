// The strict RFC 3339 reader: any text either fails or gives an instant in the years 0001–9999
// whose canonical UTC form reads back as the same instant and prints the same again.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/time.hpp"

namespace {

[[noreturn]] void failed(const char* what, std::string_view input, const std::string& text) {
  std::fprintf(stderr, "%s: input %.*s canonical %s\n", what, int(input.size()), input.data(),
               text.c_str());
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  auto t = hb::parseRFC3339(input);
  auto read = hb::readInstant(input);
  // The two readers are one rule: the same instant, or both refuse.
  if (t.has_value() != read.has_value() || (t && *t != *read))
    failed("parseRFC3339 and readInstant disagree", input, "");
  if (!t) return 0;
  // Only instants the service can hold are accepted; everything else is refused as a range.
  if (*t < hb::firstInstant() || *t >= hb::endOfInstants())
    failed("instant outside the years 0001-9999 accepted", input, "");
  std::string canonical = hb::timestamp(*t);
  auto again = hb::parseRFC3339(canonical);
  if (!again) failed("canonical form does not parse", input, canonical);
  if (*again != *t) failed("canonical form is another instant", input, canonical);
  if (hb::timestamp(*again) != canonical) failed("canonical form not stable", input, canonical);
  // The reader takes the whole text only: one byte more must fail.
  if (hb::parseRFC3339(canonical + "0")) failed("trailing byte accepted", input, canonical);
  return 0;
}
