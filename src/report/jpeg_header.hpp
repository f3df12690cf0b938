#pragma once
// The frame header of a JPEG (its size), read without decoding any pixels.

#include <optional>
#include <string_view>

namespace hb {

struct JpegSize {
  int width = 0;
  int height = 0;
};

// The width and height of the JPEG's frame header, once the whole header segment is there;
// nothing when the bytes end or break before it, or name a process libjpeg cannot decode.
// What comes after the frame header (tables, scans) may be missing or damaged: that is for
// the full decode to find.
std::optional<JpegSize> readJpegSize(std::string_view bytes);

}  // namespace hb
