/*
 * Makes the text of a random version-4 UUID from 16 bytes that getrandom supplies, filling the
 * buffer across short reads.
 */
#include "core/ids.hpp"

#include <fmt/format.h>
#include <sys/random.h>

#include <array>
#include <cerrno>
#include <cstring>

namespace hb {

Result<std::string> newID() {
  std::array<unsigned char, 16> b{};
  size_t got = 0;
  while (got < b.size()) {
    ssize_t n = getrandom(b.data() + got, b.size() - got, 0);
    if (n < 0) {
      // A call interrupted by a signal is simply retried; any other failure ends with an internal
      // error.
      if (errno == EINTR) continue;
      return fail(ErrorKind::Internal, fmt::format("read random source: {}", std::strerror(errno)));
    }
    got += static_cast<size_t>(n);
  }
  // These set the version nibble to 4 and the variant bits to 10, as the UUID layout requires.
  b[6] = (b[6] & 0x0f) | 0x40;
  b[8] = (b[8] & 0x3f) | 0x80;
  // 8-4-4-4-12 hex digits; written by hand, as a bulk import makes one per row.
  static constexpr char kHex[] = "0123456789abcdef";
  std::string id;
  id.reserve(36);
  for (size_t i = 0; i < b.size(); ++i) {
    // A dash goes before bytes 4, 6, 8 and 10, which gives the 8-4-4-4-12 hex groups.
    if (i == 4 || i == 6 || i == 8 || i == 10) id += '-';
    id += kHex[b[i] >> 4];
    id += kHex[b[i] & 0x0f];
  }
  return id;
}

}  // namespace hb
