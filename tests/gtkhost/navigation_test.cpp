// What the web views may load.

#include "gtkhost/navigation.hpp"

#include <gtest/gtest.h>

namespace hb::shell {
namespace {

TEST(Navigation, OnlyTheAppsOriginLoadsWebLinksLeave) {
  struct Case {
    const char* uri;
    Navigation want;
  };
  const Case cases[] = {
      {"app://localhost/", Navigation::allow},
      {"app://localhost/?window=timer", Navigation::allow},
      {"app://localhost/assets/index.js", Navigation::allow},
      {"app://localhost", Navigation::allow},
      {"app://localhost#top", Navigation::allow},
      {"about:blank", Navigation::allow},
      {"blob:app://localhost/5b0e6f4c", Navigation::allow},
      {"https://example.com/", Navigation::openExternally},
      {"HTTP://example.com/", Navigation::openExternally},
      {"mailto:someone@example.com", Navigation::openExternally},
      {"app://localhost.evil.example/", Navigation::refuse},
      {"app://localhost:8080/", Navigation::refuse},
      {"app://other/", Navigation::refuse},
      {"blob:https://example.com/1", Navigation::refuse},
      {"file:///etc/passwd", Navigation::refuse},
      {"data:text/html,<p>x</p>", Navigation::refuse},
      {"javascript:alert(1)", Navigation::refuse},
      {"ftp://example.com/", Navigation::refuse},
      {"", Navigation::refuse},
  };
  for (const auto& c : cases) EXPECT_EQ(classifyNavigation(c.uri), c.want) << c.uri;
}

TEST(Navigation, TheLogKeepsALinksSchemeAndHostOnly) {
  struct Case {
    const char* uri;
    const char* want;
  } cases[] = {
      {"https://example.com/private/path?token=secret#part", "https://example.com"},
      {"HTTP://user:pass@example.com:8080/x", "http://example.com"},
      {"mailto:someone@example.com?subject=invoice", "mailto:"},
      {"app://localhost/?window=timer", "app://localhost"},
      {"not an address", "(unreadable)"},
  };
  for (const auto& c : cases) EXPECT_EQ(linkForLog(c.uri), c.want) << c.uri;
}

TEST(Navigation, ExternalAddressesAreWebAndMailOnly) {
  EXPECT_TRUE(isExternalAddress("https://hourbeacon.example/help"));
  EXPECT_TRUE(isExternalAddress("http://127.0.0.1:8080/"));
  EXPECT_TRUE(isExternalAddress("mailto:a@b.c"));
  EXPECT_FALSE(isExternalAddress("file:///tmp/x.pdf"));
  EXPECT_FALSE(isExternalAddress("app://localhost/"));
  EXPECT_FALSE(isExternalAddress("/usr/bin/xterm"));
  EXPECT_FALSE(isExternalAddress("https"));
}

}  // namespace
}  // namespace hb::shell
