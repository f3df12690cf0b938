// The app's origin serves the embedded pages, or the built-in page when none are embedded.

#include "gtkhost/asset_scheme.hpp"

#include <gtest/gtest.h>

#include "assets/assets.hpp"

namespace hb::shell {
namespace {

// The embedded index marks a build with pages; the tests below branch or skip on it.
bool pagesEmbedded() {
  return assets::find("/index.html") != nullptr;
}

TEST(AssetScheme, RootIsThePage) {
  // Both / and /index.html give the same page, whichever kind of build this is.
  auto root = serveAsset("localhost", "/");
  EXPECT_EQ(root.status, 200);
  EXPECT_EQ(root.contentType, "text/html; charset=utf-8");
  EXPECT_NE(root.body.find("<html"), std::string_view::npos);
  auto index = serveAsset("localhost", "/index.html");
  EXPECT_EQ(index.body, root.body);
}

TEST(AssetScheme, EveryEmbeddedFileWithItsType) {
  if (!pagesEmbedded()) GTEST_SKIP() << "no pages embedded in this build";
  bool sawScript = false, sawFont = false, sawStyle = false;
  for (const auto& file : assets::files()) {
    auto r = serveAsset("localhost", file.path);
    EXPECT_EQ(r.status, 200) << file.path;
    // Comparing data pointers shows the body points into the embedded bytes rather than into a
    // copy.
    EXPECT_EQ(r.body.data(), file.data.data()) << file.path << " is served without a copy";
    EXPECT_EQ(r.body.size(), file.data.size()) << file.path;
    if (file.path.ends_with(".js")) {
      sawScript = true;
      EXPECT_EQ(r.contentType, "text/javascript; charset=utf-8") << file.path;
    }
    if (file.path.ends_with(".woff2")) {
      sawFont = true;
      EXPECT_EQ(r.contentType, "font/woff2") << file.path;
    }
    if (file.path.ends_with(".css")) {
      sawStyle = true;
      EXPECT_EQ(r.contentType, "text/css; charset=utf-8") << file.path;
    }
  }
  // The test fails unless the embedded files include at least one script, one font and one style
  // sheet.
  EXPECT_TRUE(sawScript && sawFont && sawStyle);
}

TEST(AssetScheme, PlaceholderProvesCallsWhenNoPagesAreEmbedded) {
  // This runs only in builds without pages, where the built-in page loads a script that makes a
  // call and listens for an event.
  if (pagesEmbedded()) GTEST_SKIP() << "the real pages are embedded in this build";
  auto page = serveAsset("localhost", "/");
  EXPECT_NE(page.body.find("<script type=\"module\" src=\"/placeholder.js\">"),
            std::string_view::npos);
  auto script = serveAsset("localhost", "/placeholder.js");
  EXPECT_EQ(script.status, 200);
  EXPECT_EQ(script.contentType, "text/javascript; charset=utf-8");
  EXPECT_NE(script.body.find("GetSettings"), std::string_view::npos);
  EXPECT_NE(script.body.find("timer:changed"), std::string_view::npos);
}

TEST(AssetScheme, UnknownFilesAndOtherHostsAre404) {
  // Each is a 404 with a plain text type: missing files, a folder path, a climb with .., and any
  // host other than exactly localhost, including an empty one.
  for (auto [host, path] : std::initializer_list<std::pair<std::string_view, std::string_view>>{
           {"localhost", "/missing.js"},
           {"localhost", "/assets/"},
           {"localhost", "/../etc/passwd"},
           {"other", "/"},
           {"", "/index.html"},
           {"localhost.example", "/"}}) {
    auto r = serveAsset(host, path);
    EXPECT_EQ(r.status, 404) << host << path;
    EXPECT_EQ(r.contentType, "text/plain; charset=utf-8");
  }
}

TEST(AssetScheme, PolicyAllowsNoRemoteOriginAndNoInlineScript) {
  // The policy keeps every source to the app's own origin: no http sources, no wildcard and no
  // eval. Inline styles are allowed but inline scripts are not, and workers may also come from
  // blob URLs.
  std::string_view csp = kContentSecurityPolicy;
  EXPECT_NE(csp.find("default-src 'self'"), std::string_view::npos);
  // The semicolon right after 'self' shows script-src lists nothing else.
  EXPECT_NE(csp.find("script-src 'self';"), std::string_view::npos);
  EXPECT_NE(csp.find("style-src 'self' 'unsafe-inline'"), std::string_view::npos);
  EXPECT_NE(csp.find("worker-src 'self' blob:"), std::string_view::npos);
  EXPECT_EQ(csp.find("http"), std::string_view::npos);
  EXPECT_EQ(csp.find('*'), std::string_view::npos);
  EXPECT_EQ(csp.find("unsafe-eval"), std::string_view::npos);
}

}  // namespace
}  // namespace hb::shell
