/*
 * Looks up files in the embedded page table and names their content types. find cuts off any query
 * or fragment, treats an empty path or "/" as "/index.html", then scans the table in order for an
 * exact path match. mimeType chooses the type from the path's ending.
 */
#include "assets/assets.hpp"

#include <array>
#include <utility>

namespace hb::assets {

std::span<const File> embeddedFiles();  // generated

std::span<const File> files() {
  return embeddedFiles();
}

const File* find(std::string_view path) {
  // Everything from the first ? or # on is dropped, so "/app.js?v=2#top" is looked up as
  // "/app.js".
  if (auto q = path.find_first_of("?#"); q != std::string_view::npos) path = path.substr(0, q);
  // An address that is only a query, such as "?x", becomes empty here and so also serves the index
  // page.
  if (path.empty() || path == "/") path = "/index.html";
  for (const auto& f : files())
    if (f.path == path) return &f;
  return nullptr;
}

std::string_view mimeType(std::string_view path) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 16> kTypes{{
      {".html", "text/html; charset=utf-8"},
      {".js", "text/javascript; charset=utf-8"},
      {".mjs", "text/javascript; charset=utf-8"},
      {".css", "text/css; charset=utf-8"},
      {".json", "application/json"},
      {".svg", "image/svg+xml"},
      {".png", "image/png"},
      {".jpg", "image/jpeg"},
      {".ico", "image/x-icon"},
      {".woff2", "font/woff2"},
      {".woff", "font/woff"},
      {".ttf", "font/ttf"},
      {".wasm", "application/wasm"},
      {".map", "application/json"},
      {".txt", "text/plain; charset=utf-8"},
      {".pdf", "application/pdf"},
  }};
  // The match is case-sensitive on the path's ending, so "logo.PNG" falls through to
  // application/octet-stream.
  for (const auto& [ext, type] : kTypes)
    if (path.ends_with(ext)) return type;
  return "application/octet-stream";
}

}  // namespace hb::assets
