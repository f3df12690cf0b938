// The portable document's reader and rules: any file text is either refused with a message or
// gives a document whose own encoding reads back and encodes to the same bytes again, and the
// rules answer every decoded document with success or a message.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "app/portable_document.hpp"

namespace {

[[noreturn]] void failed(const char* what, const std::string& detail) {
  std::fprintf(stderr, "%s: %s\n", what, detail.c_str());
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  auto doc = hb::decodePortable(text);
  if (!doc) {
    if (doc.error().message.empty()) failed("decodePortable", "a refusal without a text");
    return 0;
  }
  auto rules = hb::validatePortableData(*doc);
  if (!rules && rules.error().message.empty()) failed("validatePortableData", "an empty message");
  // Invalid UTF-8 is replaced on the first encoding, so the encoding is compared with its own
  // reading rather than with the input.
  std::string first = hb::encodePortable(*doc);
  auto again = hb::decodePortable(first);
  if (!again) failed("own encoding refused", again.error().message + " in " + first);
  if (hb::encodePortable(*again) != first) failed("own encoding not stable", first);
  auto rulesAgain = hb::validatePortableData(*again);
  if (bool(rules) != bool(rulesAgain)) failed("rules differ after a round trip", first);
  return 0;
}
