// The launch environment cannot turn on WebKit's remote inspector.

#include "gtkhost/web_engine.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

namespace hb::shell {
namespace {

// The environment is set before the call: two inspector variables are given values, one is made
// sure to be absent, and a non-inspector WebKit variable is added as a control.
TEST(InspectorVariables, AreRemovedAndNamed) {
  ::setenv("WEBKIT_INSPECTOR_HTTP_SERVER", "0.0.0.0:9222", 1);
  ::setenv("WEBKIT_INSPECTOR_SERVER", "127.0.0.1:9223", 1);
  ::unsetenv("WEBKIT_INSPECTOR_PORT");
  ::setenv("WEBKIT_DISABLE_COMPOSITING_MODE", "1", 1);  // not the inspector's: kept

  auto removed = removeInspectorVariables();

  // The expected order differs from the order of the setenv calls, so the result's order is set by
  // the function, not by when the variables were set.
  EXPECT_EQ(removed, (std::vector<std::string>{"WEBKIT_INSPECTOR_SERVER",
                                               "WEBKIT_INSPECTOR_HTTP_SERVER"}));
  for (const char* name : kInspectorVariables) EXPECT_EQ(std::getenv(name), nullptr) << name;
  EXPECT_STREQ(std::getenv("WEBKIT_DISABLE_COMPOSITING_MODE"), "1");
  // A second call finds nothing left to remove and returns an empty list.
  EXPECT_TRUE(removeInspectorVariables().empty());
  ::unsetenv("WEBKIT_DISABLE_COMPOSITING_MODE");
}

}  // namespace
}  // namespace hb::shell
