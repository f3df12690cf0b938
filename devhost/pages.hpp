#pragma once
// The pages the development host serves: the build embedded into the binary, or a folder of
// built pages on disk. The start page carries the host's announcement so that the pages run
// against the service in any browser.

#include <string>
#include <string_view>

namespace hb::devhost {

inline constexpr std::string_view kAnnouncement =
    R"(<script>window.__HOURBEACON__={host:"devhost",platform:"linux"}</script>)";

// The document with the announcement as the first thing inside <head> (or at the very start
// when it has no <head>).
std::string injectAnnouncement(std::string_view html);

struct Page {
  int status = 404;
  std::string body;
  std::string contentType;
};

class Pages {
 public:
  // Without a folder the embedded pages are served.
  explicit Pages(std::string folder = {});

  // The page at an address path ("/" is the start page). Only files inside the folder are
  // served; anything else is 404.
  Page get(std::string_view path) const;

  bool fromFolder() const { return !folder_.empty(); }

 private:
  std::string folder_;  // canonical, or empty
};

}  // namespace hb::devhost
