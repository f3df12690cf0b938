// POST /bridge/call over a real loopback socket: results, failures and malformed bodies.

#include <fstream>
#include <iterator>

#include "bridge/envelope.hpp"
#include "http_client.hpp"
#include "report/options.hpp"  // base64Encode

namespace hb::devhost::test {
namespace {

class BridgeCallTest : public DevhostTest {};

TEST_F(BridgeCallTest, SuccessfulCallAnswersWithTheMethodsResult) {
  Json saved = value(
      "SaveProject",
      Json::array(
          {{{"name", "Website redesign"}, {"description", "Client A"}, {"rateCents", 9000}}}));
  EXPECT_EQ(saved["name"], "Website redesign");
  EXPECT_EQ(saved["rateCents"], 9000);
  ASSERT_TRUE(saved["id"].is_string());
  EXPECT_EQ(saved["id"].get<std::string>().size(), 36u);

  // The next call sees the same service and database.
  Json listed = value("ListProjects", Json::array({false}));
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0]["id"], saved["id"]);
  EXPECT_EQ(listed[0]["description"], "Client A");
}

TEST_F(BridgeCallTest, NullAndEmptyResultsKeepTheirShape) {
  struct Case {
    const char* method;
    Json args;
    Json expected;
  };
  const Case cases[] = {
      {"GetActiveTimer", Json::array(), nullptr},               // no timer: null, not {}
      {"ListProjects", Json::array({true}), Json::array()},     // nothing to list: []
      {"ListEntries", Json::array({"", 10}), Json::array()},    // nothing to list: []
      {"ListDeletedEntries", Json::array(), Json::array()},     // nothing deleted: []
      {"ListEntryHistory", Json::array({"e"}), Json::array()},  // no such entry: no changes
      {"ListSyncConflicts", Json::array(), Json::array()},      // none: []
      {"UpdateSettings", Json::array({"USD", 5000}), nullptr},  // no result: null
      {"HideFloatingTimer", Json::array(), nullptr},            // void method: null
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.method);
    Json reply = call(c.method, c.args);
    EXPECT_EQ(reply["ok"], true) << reply.dump();
    // The key is there even when its value is null.
    ASSERT_TRUE(reply.contains("value")) << reply.dump();
    EXPECT_EQ(reply["value"], c.expected) << reply.dump();
    EXPECT_FALSE(reply.contains("error"));
  }
  EXPECT_EQ(value("GetSettings")["globalRateCents"], 5000);
}

TEST_F(BridgeCallTest, FailuresCarryTheServiceTextUnchanged) {
  struct Case {
    const char* method;
    Json args;
    std::string error;
  };
  const Case cases[] = {
      {"SaveProject", Json::array({{{"name", "   "}}}), "Enter a project name."},
      // A typographic apostrophe travels as UTF-8, not as an escape the page would show.
      {"StopTimer", Json::array({""}), "There’s no running timer."},
      {"UpdateSettings", Json::array({"EUR", 0}), "Currency stays USD for this file."},
      {"RestoreDeletedEntry", Json::array({"e"}), "This entry isn’t among the deleted entries."},
      {"ResolveSyncConflict", Json::array({"c", "other"}), "This conflict isn’t listed."},
      {"SetSyncFolder", Json::array({"relative/folder", ""}), "Choose a folder that exists."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.method);
    auto res = postRaw("/bridge/call", Json{{"method", c.method}, {"args", c.args}}.dump());
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200);
    Json reply = parseJson(res->body);
    EXPECT_EQ(reply["ok"], false);
    EXPECT_EQ(reply["error"], c.error);
    EXPECT_FALSE(reply.contains("value"));
    EXPECT_NE(res->body.find(c.error), std::string::npos) << res->body;
  }
}

TEST_F(BridgeCallTest, TableRefusalsReachThePageAsFailures) {
  struct Case {
    const char* method;
    Json args;
    std::string error;
  };
  const Case cases[] = {
      {"Foo", Json::array(), "unknown method \"Foo\""},
      // The life hooks are not callable from a page.
      {"ServiceStartup", Json::array(), "unknown method \"ServiceStartup\""},
      {"ServiceShutdown", Json::array(), "unknown method \"ServiceShutdown\""},
      {"ListProjects", Json::array(), "ListProjects expects 1 argument, got 0"},
      {"StartTimer", Json::array({"x"}), "StartTimer expects 2 arguments, got 1"},
      {"GetSettings", Json::array({1}), "GetSettings expects 0 arguments, got 1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.method);
    Json reply = call(c.method, c.args);
    EXPECT_EQ(reply["ok"], false) << reply.dump();
    EXPECT_EQ(reply["error"], c.error);
  }
  // Nothing was entered: no project, no timer.
  EXPECT_EQ(value("ListProjects", Json::array({true})), Json::array());
}

TEST_F(BridgeCallTest, ArgumentWithTheWrongTypeFailsWithItsPosition) {
  Json reply = call("ListProjects", Json::array({"yes"}));
  EXPECT_EQ(reply["ok"], false);
  ASSERT_TRUE(reply["error"].is_string());
  EXPECT_TRUE(reply["error"].get<std::string>().starts_with("ListProjects argument 1: "))
      << reply["error"];
}

TEST_F(BridgeCallTest, RecordWithMissingKeysTakesZeroValues) {
  // Only a name: description empty, no own rate, not archived; an unknown key is ignored.
  Json saved = value("SaveProject", Json::array({{{"name", "Bookkeeping"}, {"colour", "teal"}}}));
  EXPECT_EQ(saved["name"], "Bookkeeping");
  EXPECT_EQ(saved["description"], "");
  EXPECT_TRUE(saved["rateCents"].is_null());
  EXPECT_EQ(saved["archived"], false);
  EXPECT_FALSE(saved.contains("colour"));
  EXPECT_FALSE(saved["id"].get<std::string>().empty());
}

TEST_F(BridgeCallTest, MissingArgsMeansNoArguments) {
  auto res = postRaw("/bridge/call", R"({"method": "GetActiveTimer"})");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 200);
  EXPECT_EQ(parseJson(res->body), (Json{{"ok", true}, {"value", nullptr}}));
}

TEST_F(BridgeCallTest, MalformedBodiesAreRefusedWith400) {
  const char* bodies[] = {
      "",
      "not json",
      R"({"method": "GetSettings", "args": [)",
      R"(["GetSettings", []])",
      R"({"args": []})",
      R"({"method": 7, "args": []})",
      R"({"method": "GetSettings", "args": {}})",
  };
  for (const std::string body : bodies) {
    SCOPED_TRACE(body);
    auto res = postRaw("/bridge/call", body);
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 400);
    Json reply = parseJson(res->body);
    EXPECT_EQ(reply["ok"], false);
    ASSERT_TRUE(reply["error"].is_string());
    EXPECT_TRUE(reply["error"].get<std::string>().starts_with("bridge call: ")) << reply["error"];
  }
}

TEST_F(BridgeCallTest, NullArgumentsMeanNoneAndDeepNestingIsRefused) {
  auto ok = postRaw("/bridge/call", R"({"method": "GetSettings", "args": null})");
  ASSERT_TRUE(ok);
  EXPECT_EQ(ok->status, 200);
  EXPECT_EQ(parseJson(ok->body)["ok"], true);

  std::string deep = R"({"method": "GetSettings", "args": )" + std::string(50000, '[') +
                     std::string(50000, ']') + "}";
  auto refused = postRaw("/bridge/call", deep);
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->status, 400);
  EXPECT_EQ(parseJson(refused->body)["error"], "bridge call: a call nests deeper than 64 levels");
}

TEST_F(BridgeCallTest, APreviewedPDFLargerThanOtherCallsIsSavedAndOnlyItsCallIsLetThrough) {
  // 13 MiB of PDF: its base64 text is larger than the 16 MiB an ordinary call may be. (The
  // envelope's own tests take the text of the largest previewable PDF.)
  std::string pdf = "%PDF-1.7\n";
  pdf.resize(13u << 20, 'x');
  const std::string text = base64Encode(pdf);
  ASSERT_GT(text.size(), bridge::kMaxMessageBytes);
  auto body = [](const char* method, const std::string& argument) {
    return Json{{"method", method}, {"args", Json::array({argument})}}.dump();
  };
  const std::string save = body("SavePDF", text);
  const std::string other = body("SaveProject", text);
  // Each on a connection of its own: the host closes an idle one after a second, and the
  // bodies take a while to make.
  auto post = [&](const std::string& message) {
    httplib::Client c(kLoopback, host->port());
    c.set_read_timeout(kHangGuard);
    c.set_write_timeout(kHangGuard);
    auto res = c.Post("/bridge/call", message, "application/json");
    if (!res) throw std::runtime_error("no response: " + httplib::to_string(res.error()));
    return std::pair(res->status, parseJson(res->body));
  };

  const std::string path = dir.file("large report.pdf");
  queueDialog({{"path", path}});
  EXPECT_EQ(post(save), std::pair(200, Json{{"ok", true}, {"value", path}}));
  std::ifstream in(path, std::ios::binary);
  EXPECT_TRUE(std::string(std::istreambuf_iterator<char>(in), {}) == pdf) << "the file differs";

  // Another method with as large an argument is still refused before it is read.
  EXPECT_EQ(post(other),
            std::pair(400, Json{{"ok", false},
                                {"error", "bridge call: a call is larger than 16 MiB"},
                                {"kind", "invalid"}}));
}

TEST_F(BridgeCallTest, CallsStillAnswerWhileEventStreamsAreOpen) {
  // Each open page holds one stream; calls must not queue behind them.
  std::vector<std::unique_ptr<EventReader>> readers;
  for (int i = 0; i < 6; ++i) {
    readers.push_back(std::make_unique<EventReader>(host->port()));
    ASSERT_TRUE(readers.back()->waitFor(": connected"));
  }
  std::vector<std::thread> callers;
  std::atomic<int> answered = 0;
  for (int i = 0; i < 4; ++i)
    callers.emplace_back([&, i] {
      httplib::Client c(kLoopback, host->port());
      auto res = c.Post("/bridge/call",
                        Json{{"method", "SaveProject"},
                             {"args", Json::array({{{"name", "P" + std::to_string(i)}}})}}
                            .dump(),
                        "application/json");
      if (res && res->status == 200 && parseJson(res->body)["ok"] == true) ++answered;
    });
  for (auto& t : callers) t.join();
  EXPECT_EQ(answered, 4);
  EXPECT_EQ(value("ListProjects", Json::array({false})).size(), 4u);
}

}  // namespace
}  // namespace hb::devhost::test
