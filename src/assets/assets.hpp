#pragma once
// The built pages (frontend/dist), embedded into the binary at build time.

#include <span>
#include <string_view>

namespace hb::assets {

struct File {
  std::string_view path;  // "/index.html", "/assets/index-3f2a.js"
  std::string_view data;
};

std::span<const File> files();

// The file at an address path ("/" means "/index.html"); nullptr when there is none.
const File* find(std::string_view path);

// Content type by file extension.
std::string_view mimeType(std::string_view path);

}  // namespace hb::assets
