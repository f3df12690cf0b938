/*
 * Decodes UTF-8 one sequence at a time, and builds validation, repair and white-space trimming on
 * that decoder, beside ASCII upper-casing. An invalid byte decodes as one byte long, so callers
 * step past it and try again at the next byte.
 */
#include "core/utf8.hpp"

namespace hb {

// i must lie inside text, because it is read before any bounds check.
Utf8Char decodeUtf8(std::string_view s, size_t i) {
  auto b0 = static_cast<unsigned char>(s[i]);
  if (b0 < 0x80) return {b0, 1, true};
  size_t len;
  char32_t cp, min;
  if ((b0 & 0xe0) == 0xc0) {
    len = 2, cp = b0 & 0x1f, min = 0x80;
  } else if ((b0 & 0xf0) == 0xe0) {
    len = 3, cp = b0 & 0x0f, min = 0x800;
  } else if ((b0 & 0xf8) == 0xf0) {
    len = 4, cp = b0 & 0x07, min = 0x10000;
  } else {
    return {b0, 1, false};
  }
  if (i + len > s.size()) return {b0, 1, false};
  for (size_t k = 1; k < len; ++k) {
    auto b = static_cast<unsigned char>(s[i + k]);
    if ((b & 0xc0) != 0x80) return {b0, 1, false};
    cp = (cp << 6) | (b & 0x3f);
  }
  // Rejects overlong forms, values past U+10FFFF and surrogate code points.
  if (cp < min || cp > 0x10ffff || (cp >= 0xd800 && cp <= 0xdfff)) return {b0, 1, false};
  return {cp, len, true};
}

bool isUnicodeSpace(char32_t c) {
  return (c >= 0x09 && c <= 0x0d) || c == 0x20 || c == 0x85 || c == 0xa0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200a) || c == 0x2028 || c == 0x2029 || c == 0x202f || c == 0x205f ||
         c == 0x3000;
}

std::string_view trimSpace(std::string_view s) {
  size_t begin = 0;
  while (begin < s.size()) {
    auto ch = decodeUtf8(s, begin);
    // An invalid byte ends trimming and stays in the result.
    if (!ch.valid || !isUnicodeSpace(ch.cp)) break;
    begin += ch.len;
  }
  size_t end = s.size();
  while (end > begin) {
    // Step back to the start of the last character.
    size_t k = end - 1;
    while (k > begin && (static_cast<unsigned char>(s[k]) & 0xc0) == 0x80 && end - k < 4) --k;
    // The step back covers at most three continuation bytes. If the sequence found there does not
    // end exactly at end, trimming stops.
    auto ch = decodeUtf8(s, k);
    if (!ch.valid || k + ch.len != end || !isUnicodeSpace(ch.cp)) break;
    end = k;
  }
  return s.substr(begin, end - begin);
}

std::string asciiUpper(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

bool isValidUtf8(std::string_view text) {
  for (size_t i = 0; i < text.size();) {
    if (static_cast<unsigned char>(text[i]) < 0x80) {
      ++i;
      continue;
    }
    const Utf8Char c = decodeUtf8(text, i);
    if (!c.valid) return false;
    i += c.len;
  }
  return true;
}

std::string repairUtf8(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 8);
  for (size_t i = 0; i < text.size();) {
    const Utf8Char c = decodeUtf8(text, i);
    // Each invalid byte becomes the three bytes of U+FFFD, so the output can be longer than the
    // input.
    if (c.valid)
      out.append(text.substr(i, c.len));
    else
      out += "\xEF\xBF\xBD";
    i += c.len;
  }
  return out;
}

}  // namespace hb
