// The logo's base64: any text either fails to decode or gives bytes whose own encoding decodes
// to the same bytes; any bytes encode to a text that decodes to exactly them.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "report/options.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  std::string encoded = hb::base64Encode(input);
  if (encoded.size() != (size + 2) / 3 * 4) std::abort();
  auto back = hb::base64Decode(encoded);
  if (!back || *back != input) {
    std::fprintf(stderr, "base64 of %zu bytes does not decode to them\n", size);
    std::abort();
  }
  auto decoded = hb::base64Decode(input);
  if (decoded) {
    auto twice = hb::base64Decode(hb::base64Encode(*decoded));
    if (!twice || *twice != *decoded) {
      std::fprintf(stderr, "decoded bytes do not survive their own encoding\n");
      std::abort();
    }
  }
  return 0;
}
