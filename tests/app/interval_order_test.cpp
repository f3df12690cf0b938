// Intervals within one second whose stored texts would sort against time: the row checks
// compare texts, so the service never writes such a pair, and says so or moves the end.

#include "support/support.hpp"

namespace hb::test {
namespace {

using std::chrono::milliseconds;

class IntervalOrder : public BridgeServiceTest {
 protected:
  std::vector<std::string> storedEntries() {
    std::vector<std::string> out;
    auto s = stateOf(*app).conn();
    auto st = must(
        s->query("SELECT started_at||' '||ended_at FROM entries ORDER BY julianday(started_at)"));
    while (must(st.step())) out.push_back(st.text(0));
    return out;
  }
};

TEST_F(IntervalOrder, EntriesWithinOneSecondSaveOrSayWhyNot) {
  const std::string refused =
      "The end falls in the start’s second in a way that can’t be stored. Move the end to the "
      "next second.";
  struct Case {
    std::string start, end;
    bool saved;
  } cases[] = {
      {"2025-01-31T14:05:05Z", "2025-01-31T14:05:05.5Z", false},
      {"2025-01-31T14:05:05.9Z", "2025-01-31T14:05:05.95Z", false},
      {"2025-01-31T15:05:05.9+01:00", "2025-01-31T14:05:05.900000001Z", false},
      {"2025-01-31T14:05:05.1Z", "2025-01-31T14:05:05.9Z", true},
      {"2025-01-31T14:05:05.95Z", "2025-01-31T14:05:06Z", true},
      {"2025-01-31T14:05:05Z", "2025-01-31T14:05:06.5Z", true},
      {"2025-01-31T14:05:05.9Z", "2025-01-31T14:05:05.91Z", false},
      {"2025-01-31T14:05:05.91Z", "2025-01-31T14:05:05.9100001Z", false},
  };
  size_t stored = 0;
  for (const auto& c : cases) {
    auto r = call("SaveEntry", Json::array({Json{{"projectId", project.id},
                                                 {"startedAt", c.start},
                                                 {"endedAt", c.end},
                                                 {"rateCents", 7500}}}));
    EXPECT_EQ(errorOf(r), c.saved ? "<succeeded>" : refused) << c.start << " " << c.end;
    if (c.saved) ++stored;
  }
  EXPECT_EQ(storedEntries().size(), stored);
}

// Each step moves the clock by the milliseconds given and then acts.
struct Step {
  int64_t afterMs;
  const char* action;  // "StartTimer", "PauseTimer", "ResumeTimer", "StopTimer"
};

TEST_F(IntervalOrder, PausesAndStopsWithinASecondKeepTheirIntervals) {
  struct Case {
    std::string clock;
    std::vector<Step> steps;
    std::vector<std::string> entries;
  } cases[] = {
      // Started on a whole second, stopped within it: the entry ends at the next second.
      {"2025-01-31T14:05:05Z",
       {{0, "StartTimer"}, {500, "StopTimer"}},
       {"2025-01-31T14:05:05Z 2025-01-31T14:05:06Z"}},
      // A pause within the start's second, a resume before that second ends, and a stop
      // within the resume's second at a fraction that extends the resume's.
      {"2025-01-31T14:05:05.9Z",
       {{0, "StartTimer"}, {50, "PauseTimer"}, {10, "ResumeTimer"}, {5, "StopTimer"}},
       {"2025-01-31T14:05:05.9Z 2025-01-31T14:05:06Z",
        "2025-01-31T14:05:05.96Z 2025-01-31T14:05:06Z"}},
      // Intervals whose texts already sort in time order keep their exact ends.
      {"2025-01-31T14:05:05.1Z",
       {{0, "StartTimer"}, {800, "PauseTimer"}, {300, "ResumeTimer"}, {1000, "StopTimer"}},
       {"2025-01-31T14:05:05.1Z 2025-01-31T14:05:05.9Z",
        "2025-01-31T14:05:06.2Z 2025-01-31T14:05:07.2Z"}},
  };
  for (const auto& c : cases) {
    must(stateOf(*app).conn()->run("DELETE FROM entries"));
    clock.set(c.clock);
    for (const auto& step : c.steps) {
      clock.advance(milliseconds(step.afterMs));
      Json args = std::string(step.action) == "StartTimer"  ? Json::array({project.id, ""})
                  : std::string(step.action) == "StopTimer" ? Json::array({""})
                                                            : Json::array();
      auto r = call(step.action, args);
      ASSERT_TRUE(r) << c.clock << " " << step.action << ": " << r.error().message;
    }
    EXPECT_EQ(count("active_timer"), 0) << c.clock;
    EXPECT_EQ(storedEntries(), c.entries) << c.clock;
  }
}

TEST_F(IntervalOrder, APausedIntervalReportsItsMovedEndAndResumesAtOnce) {
  clock.set("2025-01-31T14:05:05Z");
  must(call("StartTimer", Json::array({project.id, ""})));
  clock.advance(milliseconds(400));
  auto paused = must(call("PauseTimer", Json::array()));
  EXPECT_EQ(paused["paused"], true);
  EXPECT_EQ(paused["elapsedSeconds"], 1);
  EXPECT_EQ(scalar("SELECT started_at||' '||ended_at||' '||duration_seconds"
                   " FROM active_timer_segments"),
            "2025-01-31T14:05:05Z 2025-01-31T14:05:06Z 1");
  EXPECT_EQ(scalar("SELECT paused_at FROM active_timer"), "2025-01-31T14:05:05.4Z");
  clock.advance(milliseconds(100));  // still before the interval's recorded end
  auto resumed = must(call("ResumeTimer", Json::array()));
  EXPECT_EQ(resumed["paused"], false);
  EXPECT_EQ(resumed["segmentStartedAt"], "2025-01-31T14:05:05.5Z");
}

}  // namespace
}  // namespace hb::test
