// ToggleTimer: one key that pauses, resumes or starts the last used project, and is atomic
// against a second press.

#include <atomic>
#include <thread>

#include "support/support.hpp"

namespace hb::test {
namespace {

using std::chrono::seconds;

class Toggle : public ServiceTest {
 protected:
  void SetUp() override {
    ServiceTest::SetUp();
    alpha = makeProject("Alpha", 9000);
    beta = makeProject("Beta");
  }
  Project alpha, beta;
};

TEST_F(Toggle, PausesARunningTimerAndResumesAPausedOne) {
  must(app->StartTimer(alpha.id, "docs"));
  clock.advance(seconds(65));
  auto paused = must(app->ToggleTimer());
  EXPECT_TRUE(paused.paused);
  EXPECT_EQ(paused.elapsedSeconds, 65);
  clock.advance(seconds(30));
  auto resumed = must(app->ToggleTimer());
  EXPECT_FALSE(resumed.paused);
  EXPECT_EQ(resumed.projectId, alpha.id);
  EXPECT_EQ(resumed.description, "docs");
  EXPECT_EQ(resumed.segmentStartedAt, "2025-01-31T14:06:44Z");
}

// What the entries say before the press.
enum class History { None, TwoProjects, NewestArchived, OnlyArchived };

struct LastProjectCase {
  const char* name;
  History history;
  std::string expectedProject;  // "" for the refusal
};

class ToggleWithoutTimer : public Toggle, public ::testing::WithParamInterface<LastProjectCase> {
 protected:
  void arrange(History h) {
    if (h == History::None) return;
    if (h != History::OnlyArchived) {
      makeEntry(alpha.id, "2025-01-20T09:00:00Z", "2025-01-20T10:00:00Z");
      makeEntry(alpha.id, "2025-01-19T09:00:00Z", "2025-01-19T10:00:00Z");
    }
    makeEntry(beta.id, "2025-01-21T09:00:00Z", "2025-01-21T10:00:00Z");
    if (h != History::TwoProjects) must(app->SetProjectArchived(beta.id, true));
  }
};

TEST_P(ToggleWithoutTimer, StartsTheProjectOfTheNewestActiveEntry) {
  arrange(GetParam().history);
  auto r = app->ToggleTimer();
  if (GetParam().expectedProject.empty()) {
    ASSERT_FALSE(r);
    EXPECT_TRUE(r.error().is(ErrorKind::Conflict));
    EXPECT_EQ(r.error().message,
              "There is no project to start yet. Start a timer on a project first.");
    EXPECT_FALSE(must(app->GetActiveTimer()));
  } else {
    ASSERT_TRUE(r) << r.error().message;
    EXPECT_EQ(r->projectName, GetParam().expectedProject);
    EXPECT_FALSE(r->paused);
    EXPECT_EQ(r->description, "");
    EXPECT_EQ(r->startedAt, "2025-01-31T14:05:09Z");
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ToggleWithoutTimer,
    ::testing::Values(LastProjectCase{"NoEntryAtAll", History::None, ""},
                      LastProjectCase{"TheNewestEntryWins", History::TwoProjects, "Beta"},
                      LastProjectCase{"AnArchivedProjectIsPassedOver", History::NewestArchived,
                                      "Alpha"},
                      LastProjectCase{"OnlyArchivedProjectsHaveEntries", History::OnlyArchived,
                                      ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Toggle, TwoPressesAtOnceStartOnceAndPauseOnce) {
  // Both decide under the timer lock: one starts, the other sees that timer and pauses it.
  // Deciding outside the lock would let both see "no timer" and one fail to start.
  makeEntry(alpha.id, "2025-01-20T09:00:00Z", "2025-01-20T10:00:00Z");
  // Every read of the clock is a second later, so that the pause never meets its own start.
  auto ticks = std::make_shared<std::atomic<int64_t>>(0);
  const Instant base = clock.now;
  StateDoor::clock(*app) = [ticks, base] { return base + seconds(++*ticks); };
  for (int round = 0; round < 20; ++round) {
    Result<Timer> a, b;
    std::thread t1([&] { a = app->ToggleTimer(); });
    std::thread t2([&] { b = app->ToggleTimer(); });
    t1.join();
    t2.join();
    ASSERT_TRUE(a) << a.error().message;
    ASSERT_TRUE(b) << b.error().message;
    EXPECT_NE(a->paused, b->paused);
    auto stored = must(app->GetActiveTimer());
    ASSERT_TRUE(stored);
    EXPECT_TRUE(stored->paused);
    must(app->StopTimer(""));
  }
}

TEST_F(Toggle, TheBridgeOffersItWithoutArguments) {
  makeEntry(alpha.id, "2025-01-20T09:00:00Z", "2025-01-20T10:00:00Z");
  auto started = must(callBridge(*app, "ToggleTimer", Json::array()));
  EXPECT_EQ(started.at("projectName"), "Alpha");
  EXPECT_EQ(started.at("paused"), false);
  clock.advance(seconds(3));
  auto paused = must(callBridge(*app, "ToggleTimer", Json::array()));
  EXPECT_EQ(paused.at("paused"), true);
  EXPECT_EQ(paused.at("elapsedSeconds"), 3);
}

}  // namespace
}  // namespace hb::test
