// The test controls: scripted dialog answers and what the service asked of the desktop.

#include <filesystem>

#include "bridge/methods.hpp"
#include "http_client.hpp"

namespace hb::devhost::test {
namespace {

class TestControlsTest : public DevhostTest {
 protected:
  // The dialog has a title, a default file name, and one filter whose name and pattern are both
  // *.csv; the first test expects these fields back with kind save.
  SaveDialogOptions csvDialog{"Export CSV", "hourbeacon-entries.csv", {"*.csv", {"*.csv"}}};
};

TEST_F(TestControlsTest, SaveDialogTakesScriptedAnswersInOrder) {
  std::string chosen = dir.file("report.csv");
  // Three answers are queued before any dialog appears: a path, a cancel and an error, used in
  // that order by save and open dialogs alike.
  queueDialog({{"path", chosen}});
  queueDialog({{"cancel", true}});
  queueDialog({{"error", "The portal is not available."}});

  auto first = host->desktop().saveFileDialog(csvDialog);
  ASSERT_TRUE(first) << first.error().message;
  EXPECT_EQ(*first, chosen);

  auto second = host->desktop().saveFileDialog(csvDialog);
  ASSERT_TRUE(second) << second.error().message;
  EXPECT_EQ(*second, "");  // cancelled: an empty path and no error

  // An open dialog takes the next answer from the same queue, so the queued error lands here.
  auto third = host->desktop().openFileDialog({"Choose report logo", {{"PNG", {"*.png"}}}});
  ASSERT_FALSE(third);
  EXPECT_EQ(third.error().message, "The portal is not available.");

  // With nothing queued the user cancels.
  auto fourth = host->desktop().saveFileDialog(csvDialog);
  ASSERT_TRUE(fourth);
  EXPECT_EQ(*fourth, "");

  // Every dialog is recorded, including the one answered by the empty queue, which makes four
  // entries.
  Json shown = getJson("/test/dialogs");
  ASSERT_EQ(shown.size(), 4u);
  EXPECT_EQ(shown[0], parseJson(R"({"kind": "save", "title": "Export CSV",
      "defaultName": "hourbeacon-entries.csv",
      "filters": [{"name": "*.csv", "patterns": ["*.csv"]}]})"));
  EXPECT_EQ(shown[2]["kind"], "open");
  EXPECT_EQ(shown[2]["title"], "Choose report logo");
}

TEST_F(TestControlsTest, SaveDialogThroughAServiceMethod) {
  // The first save-dialog method of the service that the method table offers.
  std::string method;
  // The names are tried in order and the first one the method table has is used; with neither, the
  // test is skipped.
  for (const char* m : {"ExportCSV", "ExportPortable"})
    if (MethodTable::instance().has(m)) {
      method = m;
      break;
    }
  if (method.empty()) GTEST_SKIP() << "the method table has no save-dialog method yet";

  value("SaveProject", Json::array({{{"name", "Exported"}}}));
  std::string chosen = dir.file("export-out");
  queueDialog({{"path", chosen}});
  // The method returns the chosen path and a file exists there afterwards; after a cancel it
  // returns an empty string.
  EXPECT_EQ(value(method), chosen);
  EXPECT_TRUE(std::filesystem::exists(chosen));

  queueDialog({{"cancel", true}});
  EXPECT_EQ(value(method), "");

  Json shown = getJson("/test/dialogs");
  // Only the two dialogs from the method calls are recorded.
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[0]["kind"], "save");
}

TEST_F(TestControlsTest, FolderDialogTakesTheSameQueueAndTurnsSyncOn) {
  const std::string folder = dir.file("sync-folder");
  std::filesystem::create_directories(folder);
  // A folder dialog draws from the same queue as the file dialogs.
  queueDialog({{"path", folder}});
  queueDialog({{"cancel", true}});
  // The chosen folder comes back inside an object; when cancelled, its path is empty.
  EXPECT_EQ(value("ChooseSyncFolder"), Json({{"path", folder}}));
  EXPECT_EQ(value("ChooseSyncFolder"), Json({{"path", ""}}));
  Json shown = getJson("/test/dialogs");
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[0]["kind"], "folder");
  EXPECT_EQ(shown[0]["title"], "Choose the sync folder");

  // What the card does with the answer.
  EXPECT_EQ(value("SetSyncFolder", Json::array({folder, "Ноутбук"})), nullptr);
  Json status = value("GetSyncStatus");
  EXPECT_EQ(status["enabled"], true);
  EXPECT_EQ(status["folder"], folder);
  EXPECT_EQ(status["deviceName"], "Ноутбук");
  EXPECT_EQ(value("SyncNow")["conflicts"], 0);
}

TEST_F(TestControlsTest, MalformedDialogAnswersAreRefused) {
  // Each body must be refused with 400: empty, not an object, a cancel that isn't true, a path
  // that isn't a string, no answer at all, and an error that isn't a string.
  const char* bodies[] = {
      "", "[]", R"({"cancel": false})", R"({"path": 3})", R"({})", R"({"error": null})"};
  for (const char* body : bodies) {
    SCOPED_TRACE(body);
    auto res = postRaw("/test/dialog", body);
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 400);
    EXPECT_EQ(parseJson(res->body)["ok"], false);
  }
  // Nothing was queued: the next dialog is cancelled.
  auto answer = host->desktop().saveFileDialog(csvDialog);
  ASSERT_TRUE(answer);
  EXPECT_EQ(*answer, "");
}

TEST_F(TestControlsTest, OpenedLinksAreRecorded) {
  // Links passed to openURL are recorded and come back from GET /test/opened-urls.
  ASSERT_TRUE(host->desktop().openURL("https://example.com/pay"));
  EXPECT_EQ(getJson("/test/opened-urls"), Json::array({"https://example.com/pay"}));
}

// ---- Host and origin checks

class HostCheckTest : public DevhostTest {};

TEST_F(HostCheckTest, ForeignHostIsRefusedOnEveryRoute) {
  std::string port = std::to_string(host->port());
  // These Host values are refused: another name with or without the port, the host's own names
  // without a port or with the wrong port, a name that only starts with localhost, another
  // loopback address, the IPv6 loopback, and an empty value.
  const std::string refused[] = {
      "evil.example:" + port,
      "evil.example",
      "127.0.0.1",
      "localhost",
      "127.0.0.1:" + std::to_string(host->port() + 1),
      "localhost.evil.example:" + port,
      "127.0.0.2:" + port,
      "[::1]:" + port,
      "",
  };
  for (const auto& h : refused) {
    SCOPED_TRACE("Host: " + h);
    httplib::Headers headers{{"Host", h}};
    auto call = postRaw("/bridge/call", R"({"method": "GetSettings", "args": []})", headers);
    ASSERT_TRUE(call);
    EXPECT_EQ(call->status, 403);
    EXPECT_EQ(parseJson(call->body)["ok"], false);
    // The refusal holds on every route, not only for calls: pages, the event stream and the test
    // routes too.
    for (const char* path : {"/", "/bridge/events", "/test/windows"}) {
      auto res = get(path, headers);
      ASSERT_TRUE(res);
      EXPECT_EQ(res->status, 403) << path;
    }
  }
  // A refused call does not reach the service.
  auto dialog = postRaw("/test/dialog", R"({"path": "/tmp/x"})", {{"Host", "evil.example"}});
  ASSERT_TRUE(dialog);
  EXPECT_EQ(dialog->status, 403);
  // The refused dialog answer left the queue empty.
  EXPECT_EQ(host->desktop().queuedDialogAnswers(), 0u);
}

TEST_F(HostCheckTest, OwnNamesAreServed) {
  std::string port = std::to_string(host->port());
  // Host names are compared without regard to case.
  for (const std::string& h : {"127.0.0.1:" + port, "localhost:" + port, "LocalHost:" + port}) {
    SCOPED_TRACE(h);
    auto res =
        postRaw("/bridge/call", R"({"method": "GetActiveTimer", "args": []})", {{"Host", h}});
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200);
  }
}

TEST_F(HostCheckTest, PagesOfOtherOriginsCannotCall) {
  std::string port = std::to_string(host->port());
  struct Case {
    std::string origin;
    int status;
  };
  // The origin must match scheme, name and port; https, another port and the literal null are
  // refused.
  const Case cases[] = {
      {"http://127.0.0.1:" + port, 200},
      {"http://localhost:" + port, 200},
      {"http://evil.example", 403},
      {"https://127.0.0.1:" + port, 403},
      {"http://localhost:" + std::to_string(host->port() + 1), 403},
      {"null", 403},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.origin);
    auto res = postRaw("/bridge/call", R"({"method": "GetActiveTimer", "args": []})",
                       {{"Origin", c.origin}});
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, c.status);
  }
}

TEST(HostNames, OnlyTheLoopbackAddressAndLocalhostWithThePort) {
  EXPECT_TRUE(hostAllowed("127.0.0.1:8080", 8080));
  EXPECT_TRUE(hostAllowed("localhost:8080", 8080));
  // The port must match exactly as written: extra digits or a leading zero fail.
  EXPECT_FALSE(hostAllowed("127.0.0.1:80800", 8080));
  EXPECT_FALSE(hostAllowed("127.0.0.1:080", 80));
  // The name must be the whole host part, not a suffix of it, and cannot be empty.
  EXPECT_FALSE(hostAllowed("x127.0.0.1:8080", 8080));
  EXPECT_FALSE(hostAllowed(":8080", 8080));
  // An empty origin passes, while one with a trailing slash fails, so origins are compared whole.
  EXPECT_TRUE(originAllowed("", 8080));
  EXPECT_FALSE(originAllowed("http://127.0.0.1:8080/", 8080));
}

}  // namespace
}  // namespace hb::devhost::test
