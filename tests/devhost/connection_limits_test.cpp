// Limits that keep the host answering calls under a browser test's load: the number of open
// event streams, and many calls on one kept-alive connection.

#include <vector>

#include "http_client.hpp"

namespace hb::devhost::test {
namespace {

class ConnectionLimitsTest : public DevhostTest {};

TEST_F(ConnectionLimitsTest, StreamsBeyondTheCapAreRefusedAndCallsStillAnswered) {
  std::vector<std::unique_ptr<EventReader>> open;
  for (int i = 0; i < kMaxEventStreams; ++i) {
    open.push_back(std::make_unique<EventReader>(host->port()));
    ASSERT_TRUE(open.back()->waitFor(": connected"))
        << "stream " << i << ": " << open.back()->text();
  }
  EXPECT_EQ(host->streams().openCount(), static_cast<size_t>(kMaxEventStreams));

  EventReader extra(host->port());
  ASSERT_TRUE(extra.waitForEnd());
  EXPECT_EQ(extra.status(), 503);
  Json refusal = parseJson(extra.text());
  EXPECT_EQ(refusal["ok"], false);
  EXPECT_EQ(refusal["error"], "devhost: too many event streams open (16); close a page and reload");
  EXPECT_EQ(host->streams().openCount(), static_cast<size_t>(kMaxEventStreams));

  // With every stream slot taken, calls still find a worker, and the open streams still
  // receive events.
  std::string project =
      value("SaveProject", Json::array({{{"name", "Review"}}}))["id"].get<std::string>();
  value("StartTimer", Json::array({project, ""}));
  for (const auto& reader : open)
    EXPECT_TRUE(reader->waitFor("event: timer:changed")) << reader->text();
}

TEST_F(ConnectionLimitsTest, ManyCallsOnOneKeptAliveConnection) {
  client->set_keep_alive(true);
  client->set_tcp_nodelay(true);  // the client side of the same delay
  std::string project =
      value("SaveProject", Json::array({{{"name", "Keep-alive"}}}))["id"].get<std::string>();
  for (int i = 0; i < 50; ++i) {
    SCOPED_TRACE(i);
    Json projects = value("ListProjects", Json::array({false}));
    ASSERT_EQ(projects.size(), 1u);
    EXPECT_EQ(projects[0]["id"], project);
  }
}

}  // namespace
}  // namespace hb::devhost::test
