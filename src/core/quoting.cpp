#include "core/quoting.hpp"

#include <fmt/format.h>

#include "core/utf8.hpp"

namespace hb {

namespace {

// Printable in the quoting sense: graphic characters and the ASCII space. Controls, format
// characters, separators other than the ASCII space, private-use code points and
// non-characters are escaped.
bool isPrintable(char32_t c) {
  // The C0 controls, DEL and the C1 controls 0x80–0x9f are never printed raw.
  if (c < 0x20 || c == 0x7f || (c >= 0x80 && c <= 0x9f)) return false;
  if (c == 0x20) return true;
  if (isUnicodeSpace(c)) return false;
  if (c == 0xad || c == 0x061c || c == 0x180e || (c >= 0x200b && c <= 0x200f) ||
      (c >= 0x202a && c <= 0x202e) || (c >= 0x2060 && c <= 0x206f) || c == 0xfeff ||
      (c >= 0xfff9 && c <= 0xfffb))
    return false;
  // Private use covers both the BMP range and planes 15 and 16, which start at 0xf0000.
  if ((c >= 0xe000 && c <= 0xf8ff) || c >= 0xf0000) return false;
  // The mask matches U+xFFFE and U+xFFFF in every plane.
  if ((c & 0xfffe) == 0xfffe || (c >= 0xfdd0 && c <= 0xfdef)) return false;
  if (c >= 0xe0000 && c <= 0xe007f) return false;
  return true;
}

}  // namespace

std::string quoteForLog(std::string_view s) {
  if (s.size() <= kLoggedValueBytes) return quote(s);
  size_t cut = kLoggedValueBytes;
  // Back up over UTF-8 continuation bytes so no character is split.
  while (cut > 0 && (static_cast<unsigned char>(s[cut]) & 0xc0) == 0x80) --cut;
  return fmt::format("{}...({} bytes)", quote(s.substr(0, cut)), s.size());
}

std::string quote(std::string_view s) {
  std::string out = "\"";
  size_t i = 0;
  while (i < s.size()) {
    auto ch = decodeUtf8(s, i);
    // An invalid byte becomes \xNN and decoding resumes at the next byte, so the rest of the text
    // is still read as characters.
    if (!ch.valid) {
      out += fmt::format("\\x{:02x}", static_cast<unsigned char>(s[i]));
      i += 1;
      continue;
    }
    char32_t c = ch.cp;
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\a':
        out += "\\a";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\f':
        out += "\\f";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\v':
        out += "\\v";
        break;
      default:
        if (c < 0x20 || c == 0x7f) {
          out += fmt::format("\\x{:02x}", static_cast<unsigned>(c));
        } else if (isPrintable(c)) {
          // Printable characters are copied as their original UTF-8 bytes.
          out.append(s.substr(i, ch.len));
        } else if (c > 0xffff) {
          out += fmt::format("\\U{:08x}", static_cast<uint32_t>(c));
        } else {
          out += fmt::format("\\u{:04x}", static_cast<uint32_t>(c));
        }
    }
    i += ch.len;
  }
  out += '"';
  return out;
}

}  // namespace hb
