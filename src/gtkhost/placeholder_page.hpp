#pragma once
// A small built-in page for builds without the real pages: it shows which window it is in,
// calls GetSettings and GetActiveTimer, counts timer:changed events and drags the frameless
// window, so the shell's bridge can be seen working.

#include <string_view>

namespace hb::shell::placeholder {

struct File {
  std::string_view path;
  std::string_view contentType;
  std::string_view body;
};

// The placeholder's file at an address path ("/" is the page); nullptr when there is none.
const File* find(std::string_view path);

}  // namespace hb::shell::placeholder
