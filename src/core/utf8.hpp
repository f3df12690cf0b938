#pragma once
// UTF-8 text: decoding one character, repairing invalid bytes, Unicode white space, ASCII case.

#include <cstddef>
#include <string>
#include <string_view>

namespace hb {

// Decodes one UTF-8 sequence at text[i]: the code point and its length, or valid false for
// an invalid byte (length 1).
struct Utf8Char {
  char32_t cp;
  size_t len;
  bool valid;
};
Utf8Char decodeUtf8(std::string_view text, size_t i);

// Whether every byte belongs to a valid UTF-8 sequence.
bool isValidUtf8(std::string_view text);
// The text with each byte that starts no valid sequence replaced by U+FFFD.
std::string repairUtf8(std::string_view text);

// Removes Unicode white space at both ends only.
std::string_view trimSpace(std::string_view text);
bool isUnicodeSpace(char32_t c);

// Upper-cases ASCII letters only.
std::string asciiUpper(std::string_view text);

}  // namespace hb
