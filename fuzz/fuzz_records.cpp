// Record decoding from JSON as the bridge's codec does it for arguments: any parsed value either
// fails with a text or gives a record whose own JSON decodes to the same JSON again.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "bridge/codec.hpp"

namespace {

template <typename T>
void roundTrip(const hb::Json& value, const char* name) {
  auto decoded = hb::decode<T>(value);
  if (!decoded) {
    if (decoded.error().message.empty()) {
      std::fprintf(stderr, "%s: an error without a text\n", name);
      std::abort();
    }
    return;
  }
  hb::Json first = hb::toJson(*decoded);
  auto again = hb::decode<T>(first);
  if (!again || hb::toJson(*again) != first) {
    std::fprintf(stderr, "%s: its own JSON does not read back: %s\n", name, first.dump().c_str());
    std::abort();
  }
}

template <typename T>
void scalar(const hb::Json& value) {
  auto decoded = hb::decode<T>(value);
  if (!decoded && decoded.error().message.empty()) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Deep nesting is the envelope's business (fuzz_bridge_call); records are a level or two.
  hb::Json value = hb::Json::parse(data, data + size, nullptr, /*allow_exceptions=*/false);
  if (value.is_discarded()) return 0;
  roundTrip<hb::Entry>(value, "Entry");
  roundTrip<hb::Project>(value, "Project");
  roundTrip<hb::Settings>(value, "Settings");
  scalar<std::string>(value);
  scalar<int64_t>(value);
  scalar<bool>(value);
  if (value.is_array()) {
    for (const auto& item : value) {
      roundTrip<hb::Entry>(item, "Entry");
      roundTrip<hb::Project>(item, "Project");
    }
  }
  return 0;
}
