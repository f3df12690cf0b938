// Reading the pages' call messages and writing their answers and events.

#include "gtkhost/script_bridge.hpp"

#include <gtest/gtest.h>

#include "gtkhost/dialogs.hpp"

namespace hb::shell {
namespace {

TEST(ParseCall, MethodAndPositionalArguments) {
  auto call = parseCall(R"({"method":"ListEntriesPage","args":["p","",null,"",1,25]})");
  ASSERT_TRUE(call) << call.error().message;
  EXPECT_EQ(call->method, "ListEntriesPage");
  ASSERT_TRUE(call->args.is_array());
  EXPECT_EQ(call->args.size(), 6u);
  EXPECT_EQ(call->args[4], 1);
  EXPECT_TRUE(call->args[2].is_null());
}

TEST(ParseCall, MissingOrNullArgumentsMeanNone) {
  for (const char* json :
       {R"({"method":"GetSettings"})", R"({"method":"GetSettings","args":null})"}) {
    auto call = parseCall(json);
    ASSERT_TRUE(call) << json;
    EXPECT_TRUE(call->args.is_array()) << json;
    EXPECT_TRUE(call->args.empty()) << json;
  }
}

TEST(ParseCall, MalformedMessagesFailWithTheirReason) {
  struct Case {
    const char* json;
    const char* error;
  };
  const Case cases[] = {
      {"null", "bridge: a call is an object {method, args}"},
      {"[\"GetSettings\"]", "bridge: a call is an object {method, args}"},
      {"{broken", "bridge: a call is an object {method, args}"},
      {"", "bridge: a call is an object {method, args}"},
      {R"({"args":[]})", "bridge: a call needs a method name"},
      {R"({"method":"","args":[]})", "bridge: a call needs a method name"},
      {R"({"method":7})", "bridge: a call needs a method name"},
      {R"({"method":"StartTimer","args":"p"})", "bridge: StartTimer arguments must be an array"},
  };
  for (const auto& c : cases) {
    auto call = parseCall(c.json);
    ASSERT_FALSE(call) << c.json;
    EXPECT_EQ(call.error().message, c.error) << c.json;
  }
}

TEST(ParseCall, APreviewedPDFTravelsInOneCallLargerThanOthers) {
  const std::string text(bridge::kMaxMessageBytes + 1, 'A');
  auto save = parseCall(R"({"method":"SavePDF","args":[")" + text + R"("]})");
  ASSERT_TRUE(save) << save.error().message;
  EXPECT_EQ(save->args[0], text);
  auto other = parseCall(R"({"method":"SaveProject","args":[")" + text + R"("]})");
  ASSERT_FALSE(other);
  EXPECT_EQ(other.error().message, "bridge: a call is larger than 16 MiB");
}

TEST(ResultJson, NullObjectsAndTextSurviveInvalidUtf8) {
  EXPECT_EQ(resultJson(Json(nullptr)), "null");
  EXPECT_EQ(resultJson(Json::array()), "[]");
  Json settings = {{"currency", "USD"}, {"globalRateCents", 7500}};
  EXPECT_EQ(resultJson(settings), R"({"currency":"USD","globalRateCents":7500})");
  std::string out;
  ASSERT_NO_THROW(out = resultJson(Json(std::string("bad \xc3"))));
  EXPECT_EQ(out.front(), '"');
}

TEST(CallLog, TheTimerPollStaysBelowTheShellsLevel) {
  struct Case {
    const char* method;
    bool ok;
    spdlog::level::level_enum want;
  } cases[] = {
      {"GetActiveTimer", true, spdlog::level::trace},
      {"GetActiveTimer", false, spdlog::level::info},
      {"GetSettings", true, spdlog::level::debug},
      {"StartTimer", false, spdlog::level::info},
  };
  for (const auto& c : cases) EXPECT_EQ(callLogLevel(c.method, c.ok), c.want) << c.method;
}

TEST(EventScript, DispatchesTheNamedEventOnTheWindow) {
  EXPECT_EQ(eventScript("timer:changed"),
            R"(window.dispatchEvent(new CustomEvent("timer:changed"));)");
  // A name can never break out of its string.
  EXPECT_EQ(eventScript("a\"); alert(1); (\""),
            R"(window.dispatchEvent(new CustomEvent("a\"); alert(1); (\""));)");
}

TEST(Announcement, NamesTheDesktopHost) {
  EXPECT_EQ(std::string(kAnnouncementScript),
            R"(window.__HOURBEACON__ = { host: "desktop", platform: "linux" };)");
}

// The two bridge scripts are the TypeScript of frontend/src/host compiled at build time: plain
// scripts, with the field of a refusal carried from the envelope to the page's Error.
TEST(BridgeScripts, AreTheCompiledHostScripts) {
  const std::string relay(kRelayScript);
  const std::string page(kPageBridgeScript);
  for (const auto* script : {&relay, &page}) {
    EXPECT_EQ(script->find("export "), std::string::npos);
    EXPECT_EQ(script->find("interface "), std::string::npos);
    EXPECT_EQ(script->find('\0'), std::string::npos);
  }
  EXPECT_NE(relay.find("location.protocol !== \"app:\""), std::string::npos);
  EXPECT_NE(relay.find("JSON.stringify({ id, ok, value, kind, field })"), std::string::npos);
  EXPECT_NE(page.find("error.field = reply.field"), std::string::npos);
  EXPECT_NE(page.find("Object.defineProperty(window, \"webkit\""), std::string::npos);
}

TEST(DialogPatterns, OneGlobPerElement) {
  EXPECT_EQ(splitPatterns({"*.png;*.jpg;*.jpeg"}),
            (std::vector<std::string>{"*.png", "*.jpg", "*.jpeg"}));
  EXPECT_EQ(splitPatterns({"*.csv"}), (std::vector<std::string>{"*.csv"}));
  EXPECT_EQ(splitPatterns({"*.json", " *.txt ; ", ""}),
            (std::vector<std::string>{"*.json", "*.txt"}));
  EXPECT_TRUE(splitPatterns({}).empty());
}

}  // namespace
}  // namespace hb::shell
