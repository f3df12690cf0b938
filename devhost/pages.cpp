/*
 * Serves a page from the embedded assets or from a canonical folder on disk. get strips the query
 * and fragment and rejects paths that are not absolute or that hold a NUL before it looks a file
 * up. Each successful lookup passes through found, which adds the announcement to the start page
 * and gives that page the HTML type. Every failure comes back as the same plain-text 404.
 */
#include "pages.hpp"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "assets/assets.hpp"

namespace fs = std::filesystem;

namespace hb::devhost {

namespace {

constexpr std::string_view kNotBuilt =
    "<!doctype html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">"
    "<title>Hourbeacon development host</title></head><body>\n"
    "<h1>The pages were not built</h1>\n"
    "<p>This build of the development host carries no pages. Build with "
    "<code>-DHOURBEACON_BUILD_PAGES=ON</code> (needs npm), or start it with "
    "<code>--pages frontend/dist</code> after <code>npm run build</code> in "
    "<code>frontend/</code>.</p>\n"
    "</body></html>\n";

std::string lower(std::string_view s) {
  std::string out(s);
  std::ranges::transform(out, out.begin(), [](unsigned char c) { return std::tolower(c); });
  return out;
}

// The position just after the opening tag `<name ...>`, or npos.
size_t afterOpeningTag(const std::string& lowered, std::string_view name) {
  std::string open = "<" + std::string(name);
  // The search runs on a lowered copy so the tag matches in any case, and tolower keeps the
  // length, so positions are valid in the original. A match such as "<header" is skipped because
  // the character after the name must be '>', whitespace or '/'.
  for (size_t at = lowered.find(open); at != std::string::npos; at = lowered.find(open, at + 1)) {
    size_t next = at + open.size();
    if (next >= lowered.size()) return std::string::npos;
    char c = lowered[next];
    if (c != '>' && !std::isspace(static_cast<unsigned char>(c)) && c != '/') continue;
    size_t close = lowered.find('>', next);
    return close == std::string::npos ? std::string::npos : close + 1;
  }
  return std::string::npos;
}

bool isStartPage(std::string_view path) {
  return path == "/" || path == "/index.html";
}

Page found(std::string_view path, std::string body) {
  Page page{200, std::move(body), std::string(assets::mimeType(path))};
  if (isStartPage(path)) {
    page.body = injectAnnouncement(page.body);
    page.contentType = std::string(assets::mimeType("/index.html"));
  }
  return page;
}

Page notFound() {
  return {404, "Not found\n", "text/plain; charset=utf-8"};
}

}  // namespace

std::string injectAnnouncement(std::string_view html) {
  std::string out(html);
  std::string lowered = lower(html);
  size_t at = afterOpeningTag(lowered, "head");
  // Without a <head> tag, or with one that never closes, the announcement goes at offset 0.
  if (at == std::string::npos) at = 0;
  out.insert(at, kAnnouncement);
  return out;
}

Pages::Pages(std::string folder) {
  if (!folder.empty()) folder_ = fs::weakly_canonical(fs::absolute(folder)).string();
}

Page Pages::get(std::string_view path) const {
  if (auto q = path.find_first_of("?#"); q != std::string_view::npos) path = path.substr(0, q);
  if (path.empty() || path.front() != '/' || path.find('\0') != std::string_view::npos)
    return notFound();

  if (!fromFolder()) {
    // With no embedded assets at all, the start page explains how to build them instead of
    // answering 404.
    if (assets::files().empty() && isStartPage(path))
      return {200, std::string(kNotBuilt), std::string(assets::mimeType("/index.html"))};
    const assets::File* file = assets::find(path);
    if (!file) return notFound();
    return found(path, std::string(file->data));
  }

  std::string_view relative = isStartPage(path) ? "index.html" : path.substr(1);
  std::error_code ec;
  fs::path target = fs::weakly_canonical(fs::path(folder_) / relative, ec);
  if (ec) return notFound();
  // Resolved (symbolic links and ".." included), the file must still lie inside the folder.
  const fs::path root(folder_);
  // mismatch compares whole path components, so a sibling such as /srv/pages2 does not pass for
  // /srv/pages. target == root rejects the folder itself.
  auto [rootEnd, _] = std::mismatch(root.begin(), root.end(), target.begin(), target.end());
  if (rootEnd != root.end() || target == root) return notFound();
  if (!fs::is_regular_file(target, ec)) return notFound();
  std::ifstream in(target, std::ios::binary);
  if (!in) return notFound();
  std::string body{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  // The start page keeps its address path so that found adds the announcement. Other files pass
  // the resolved path, which only selects the MIME type.
  return found(isStartPage(path) ? path : std::string_view(target.native()), std::move(body));
}

}  // namespace hb::devhost
