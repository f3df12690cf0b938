// The event stream and the floating window's recorded state, driven by timer calls.

#include "http_client.hpp"

namespace hb::devhost::test {
namespace {

class EventsAndWindowsTest : public DevhostTest {
 protected:
  std::string makeProject(const std::string& name) {
    return value("SaveProject", Json::array({{{"name", name}}}))["id"].get<std::string>();
  }
};

TEST_F(EventsAndWindowsTest, StartupSyncsTheHiddenWindowAndCountsItsEvent) {
  // The application-started handler ran once, with no timer stored.
  EXPECT_EQ(getJson("/test/windows"),
            parseJson(R"({"timer": {"visible": false, "width": 320, "height": 140},
                          "events": 1})"));
}

TEST_F(EventsAndWindowsTest, StreamDeliversTimerChangedAfterAStart) {
  std::string project = makeProject("Writing");
  EventReader reader(host->port());
  // The stream is registered before its first bytes are sent.
  ASSERT_TRUE(reader.waitFor(": connected")) << reader.text();
  EXPECT_EQ(reader.status(), 200);
  EXPECT_EQ(count(reader.text(), "event: timer:changed"), 0);

  value("StartTimer", Json::array({project, "Draft"}));
  ASSERT_TRUE(reader.waitFor("event: timer:changed\ndata: {}\n\n")) << reader.text();

  value("PauseTimer");
  ASSERT_TRUE(reader.waitFor("event: timer:changed", 2)) << reader.text();
}

TEST_F(EventsAndWindowsTest, EveryOpenStreamGetsEachEvent) {
  std::string project = makeProject("Support");
  EventReader main(host->port()), floating(host->port());
  ASSERT_TRUE(main.waitFor(": connected"));
  ASSERT_TRUE(floating.waitFor(": connected"));
  value("StartTimer", Json::array({project, ""}));
  value("StopTimer", Json::array({""}));
  EXPECT_TRUE(main.waitFor("event: timer:changed", 2)) << main.text();
  EXPECT_TRUE(floating.waitFor("event: timer:changed", 2)) << floating.text();
}

TEST_F(EventsAndWindowsTest, FailedTimerCallSendsNoEvent) {
  int before = getJson("/test/windows")["events"];
  EXPECT_EQ(call("PauseTimer")["ok"], false);
  EXPECT_EQ(call("StopTimer", Json::array({""}))["ok"], false);
  EXPECT_EQ(getJson("/test/windows")["events"], before);
}

TEST_F(EventsAndWindowsTest, WindowStateFollowsStartAndStop) {
  std::string project = makeProject("Design");
  int before = getJson("/test/windows")["events"];

  value("StartTimer", Json::array({project, "Logo"}));
  Json started = getJson("/test/windows");
  EXPECT_EQ(started["timer"], parseJson(R"({"visible": true, "width": 440, "height": 96})"));
  EXPECT_EQ(started["events"], before + 1);

  // Hidden by the user, the window stays hidden until the timer changes again.
  value("HideFloatingTimer");
  EXPECT_EQ(getJson("/test/windows")["timer"]["visible"], false);
  EXPECT_EQ(getJson("/test/windows")["events"], before + 1);

  Json entry = value("StopTimer", Json::array({"Logo v2"}));
  EXPECT_EQ(entry["projectId"], project);
  Json stopped = getJson("/test/windows");
  EXPECT_EQ(stopped["timer"], parseJson(R"({"visible": false, "width": 320, "height": 140})"));
  EXPECT_EQ(stopped["events"], before + 2);

  // Opened by hand without a timer: the start form's size.
  value("ShowFloatingTimer");
  Json shown = getJson("/test/windows");
  EXPECT_EQ(shown["timer"], parseJson(R"({"visible": true, "width": 320, "height": 140})"));
  EXPECT_EQ(shown["events"], before + 3);
}

TEST_F(EventsAndWindowsTest, ShutdownEndsOpenStreams) {
  EventReader reader(host->port());
  ASSERT_TRUE(reader.waitFor(": connected"));
  EXPECT_EQ(host->streams().openCount(), 1u);
  ASSERT_TRUE(host->shutdown());
  EXPECT_TRUE(reader.waitForEnd());
  EXPECT_EQ(host->streams().openCount(), 0u);
}

TEST_F(EventsAndWindowsTest, QuitFromTheServiceEndsTheWait) {
  // The desktop's quit is what a shell's own quit path calls; the host then shuts down.
  std::thread waiter([&] { host->waitForQuit(); });
  host->desktop().quit();
  waiter.join();
  ASSERT_TRUE(host->shutdown());
  EXPECT_FALSE(httplib::Client(kLoopback, host->port()).Get("/test/windows"));
}

class KeepAliveTest : public DevhostTest {
 protected:
  Options options() override {
    Options o = DevhostTest::options();
    o.keepAlive = std::chrono::milliseconds(1);
    return o;
  }
};

TEST_F(KeepAliveTest, IdleStreamSendsCommentsThatClientsIgnore) {
  EventReader reader(host->port());
  ASSERT_TRUE(reader.waitFor(": keep-alive\n\n", 2)) << reader.text();
  EXPECT_EQ(count(reader.text(), "event:"), 0);
}

TEST_F(KeepAliveTest, StreamOfAClosedPageIsReleased) {
  {
    EventReader reader(host->port());
    ASSERT_TRUE(reader.waitFor(": connected"));
    EXPECT_EQ(host->streams().openCount(), 1u);
  }  // the page goes away
  // Its writer notices at a keep-alive write and gives its worker back.
  auto guard = std::chrono::steady_clock::now() + kHangGuard;
  while (host->streams().openCount() != 0 && std::chrono::steady_clock::now() < guard)
    std::this_thread::yield();
  EXPECT_EQ(host->streams().openCount(), 0u);
}

}  // namespace
}  // namespace hb::devhost::test
