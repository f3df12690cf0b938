// Rounding rules: the arithmetic at its edges, a project's daily totals, the stored rules and
// what a report's entries bill under them. The suite runs in Europe/Berlin (UTC+1 in March).

#include <fmt/format.h>

#include <map>

#include "core/rounding.hpp"
#include "support/support.hpp"

namespace hb::test {
namespace {

// Tests billing rounding from the arithmetic up: roundSeconds on single durations,
// checkRoundingRule's refusals, billEntries over a report's entries under a RuleBook, and
// describeRoundingRule's wording. It then checks the stored rules and billed report fields through
// the app and the bridge. The helpers rule, entry and billedSeconds build inputs and read results.
// entry fills valueCents with the unrounded value so billed rows can be compared with it. Per-day
// cases depend on the suite's Europe/Berlin zone, where local days differ from UTC ones.
RoundingRule rule(std::string mode, int64_t minutes, std::string per = "entry") {
  return RoundingRule{std::move(mode), minutes, std::move(per)};
}

// Up goes to the next multiple of the step, down to the previous one, and nearest breaks a tie
// upward: 450 s is exactly half of 15 minutes and becomes 900. Each rule passes through
// billingRule before roundSeconds.
TEST(RoundSeconds, EachModeAtTheEdgesOfItsStep) {
  struct Case {
    const char* mode;
    int64_t minutes;
    int64_t seconds;
    int64_t want;
  } cases[] = {
      // An exact multiple stays as it is in every mode.
      {"up", 15, 1800, 1800},
      {"nearest", 15, 1800, 1800},
      {"down", 15, 1800, 1800},
      {"up", 6, 0, 0},
      // One second over.
      {"up", 15, 1801, 2700},
      {"nearest", 15, 1801, 1800},
      {"down", 15, 1801, 1800},
      {"up", 1, 61, 120},
      {"down", 30, 3599, 1800},
      // One second under.
      {"up", 6, 359, 360},
      {"nearest", 6, 359, 360},
      {"down", 6, 359, 0},
      // Half a step rounds up; a second less rounds down.
      {"nearest", 15, 450, 900},
      {"nearest", 15, 449, 0},
      {"nearest", 5, 3600 + 150, 3900},
      {"nearest", 5, 3600 + 149, 3600},
      {"nearest", 1, 30, 60},
      {"nearest", 1, 29, 0},
      {"up", 10, 1, 600},
      {"down", 10, 599, 0},
      // Off leaves the seconds alone, whatever the step.
      {"off", 15, 1801, 1801},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(fmt::format("{} {} min of {} s", c.mode, c.minutes, c.seconds));
    EXPECT_EQ(roundSeconds(c.seconds, billingRule(rule(c.mode, c.minutes))), c.want);
  }
}

// All 48 combinations of allowed steps, modes and units pass. Each refusal names its one field and
// is of kind Invalid. The mode is matched exactly, so "Up" and "" fail like an unknown word.
TEST(CheckRoundingRule, RefusesEachFieldOutsideItsChoicesByName) {
  for (int64_t m : {1, 5, 6, 10, 15, 30})
    for (const char* mode : {"off", "up", "nearest", "down"})
      for (const char* per : {"entry", "day"}) EXPECT_TRUE(checkRoundingRule(rule(mode, m, per)));
  struct Case {
    RoundingRule rule;
    const char* field;
    const char* message;
  } cases[] = {
      {rule("ceil", 15), "mode", "Choose a rounding of off, up, nearest or down."},
      {rule("", 15), "mode", "Choose a rounding of off, up, nearest or down."},
      {rule("Up", 15), "mode", "Choose a rounding of off, up, nearest or down."},
      {rule("up", 0), "minutes", "Choose rounding to 1, 5, 6, 10, 15 or 30 minutes."},
      {rule("up", 7), "minutes", "Choose rounding to 1, 5, 6, 10, 15 or 30 minutes."},
      {rule("up", 60), "minutes", "Choose rounding to 1, 5, 6, 10, 15 or 30 minutes."},
      {rule("up", 15, "week"), "per", "Choose rounding per entry or per day."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    auto r = checkRoundingRule(c.rule);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message, c.message);
    EXPECT_EQ(r.error().field, c.field);
    EXPECT_TRUE(r.error().is(ErrorKind::Invalid));
  }
}

// Builds an entry without an end time. Its valueCents comes from the same valueCents function the
// billed rows are checked against.
Entry entry(std::string project, std::string start, int64_t seconds, int64_t rate) {
  Entry e;
  e.projectId = std::move(project);
  e.startedAt = std::move(start);
  e.durationSeconds = seconds;
  e.rateCents = rate;
  e.valueCents = valueCents(seconds, rate);
  return e;
}

// Collects billed seconds in row order; the tests rely on row i belonging to entry i.
std::vector<int64_t> billedSeconds(const Billing& b) {
  std::vector<int64_t> out;
  for (const auto& r : b.rows) out.push_back(r.seconds);
  return out;
}

// Per day, each project's local-day total is rounded, and the difference goes to that day's latest
// entry, listed first. 600 + 900 = 1,500 s rounds up to 1,800, so the latest bills 600 + 300 =
// 900. 401 + 500 = 901 rounds to 1,800, so the latest bills 401 + 899 = 1,300. Down to 30 minutes
// turns 2,460 into 1,800; the 660 taken exceeds the latest's 60, so the entry before gives up the
// other 600.
TEST(BillEntries, PerDayRoundsEachProjectsLocalDayAndTheLastEntryCarriesIt) {
  struct Case {
    const char* name;
    RoundingRule rule;
    std::vector<Entry> entries;  // newest first, as a report lists them
    std::vector<int64_t> want;
  } cases[] = {
      {"up: the day's 25 minutes bill 30, the latest entry takes the 5",
       rule("up", 15, "day"),
       {entry("a", "2025-03-10T15:00:00Z", 600, 6000), entry("a", "2025-03-10T09:00:00Z", 900, 6000)},
       {900, 900}},
      {"an exact multiple of a day changes nothing",
       rule("up", 15, "day"),
       {entry("a", "2025-03-10T15:00:00Z", 400, 6000), entry("a", "2025-03-10T09:00:00Z", 500, 6000)},
       {400, 500}},
      {"one second over a day's multiple adds a whole step",
       rule("up", 15, "day"),
       {entry("a", "2025-03-10T15:00:00Z", 401, 6000), entry("a", "2025-03-10T09:00:00Z", 500, 6000)},
       {1300, 500}},
      {"nearest with half a step over rounds the day up",
       rule("nearest", 6, "day"),
       {entry("a", "2025-03-10T15:00:00Z", 100, 6000), entry("a", "2025-03-10T09:00:00Z", 80, 6000)},
       {280, 80}},
      {"per entry the same entries round on their own",
       rule("up", 15, "entry"),
       {entry("a", "2025-03-10T15:00:00Z", 600, 6000), entry("a", "2025-03-10T09:00:00Z", 900, 6000)},
       {900, 900}},
      {"two projects on one day round apart",
       rule("up", 15, "day"),
       {entry("b", "2025-03-10T16:00:00Z", 60, 6000), entry("a", "2025-03-10T15:00:00Z", 60, 6000),
        entry("a", "2025-03-10T09:00:00Z", 60, 6000)},
       {900, 840, 60}},
      // 23:30 UTC on the 10th is 00:30 on the 11th in Berlin: a day of its own.
      {"local midnight splits the days, not UTC's",
       rule("up", 15, "day"),
       {entry("a", "2025-03-10T23:30:00Z", 60, 6000), entry("a", "2025-03-10T22:30:00Z", 60, 6000)},
       {900, 900}},
      {"down takes the difference from the latest entry",
       rule("down", 15, "day"),
       {entry("a", "2025-03-10T15:00:00Z", 600, 6000), entry("a", "2025-03-10T09:00:00Z", 900, 6000)},
       {0, 900}},
      {"down beyond the latest entry takes the rest from the one before",
       rule("down", 30, "day"),
       {entry("a", "2025-03-10T15:00:00Z", 60, 6000), entry("a", "2025-03-10T12:00:00Z", 1200, 6000),
        entry("a", "2025-03-10T09:00:00Z", 1200, 6000)},
       {0, 600, 1200}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RoundingRules rules;
    rules.defaultRule = c.rule;
    const Billing b = must(billEntries(c.entries, RuleBook(rules)));
    // anyRounded is expected even where the day's total is already a multiple and no row changes,
    // so it reflects a rule in force rather than a changed row.
    EXPECT_TRUE(b.anyRounded);
    EXPECT_EQ(billedSeconds(b), c.want);
    // Cents are recomputed from each row's billed seconds at its own rate, not shared out from the
    // day's total.
    for (size_t i = 0; i < c.entries.size(); ++i)
      EXPECT_EQ(b.rows[i].cents, valueCents(b.rows[i].seconds, c.entries[i].rateCents));
  }
}

// Half a cent rounds up: 1,800 s at 101 ¢/h is 50.5 ¢, billed as 51. A project rule replaces the
// default outright. "plain", set to off, bills its 1,501 s unchanged at 42 ¢, while "default",
// having no rule of its own, rounds up to 30 minutes.
TEST(BillEntries, HalfCentValuesRoundUpAndProjectRulesReplaceTheDefault) {
  RoundingRules rules;
  rules.defaultRule = rule("up", 30);
  rules.projects.push_back({"plain", rule("off", 15)});
  rules.projects.push_back({"near", rule("nearest", 6)});
  const std::vector<Entry> entries = {
      // 1,501 s up to 1,800 s at 101 ¢/h: 50.5 ¢ bills 51 ¢.
      entry("default", "2025-03-10T15:00:00Z", 1501, 101),
      // 1,799 s to the nearest 6 minutes: 1,800 s at 303 ¢/h is 151.5 ¢, billed 152 ¢.
      entry("near", "2025-03-10T14:00:00Z", 1799, 303),
      // A project whose own rule is off bills as worked though the default rounds.
      entry("plain", "2025-03-10T13:00:00Z", 1501, 101),
  };
  const Billing b = must(billEntries(entries, RuleBook(rules)));
  EXPECT_EQ(billedSeconds(b), (std::vector<int64_t>{1800, 1800, 1501}));
  EXPECT_EQ(b.rows[0].cents, 51);
  EXPECT_EQ(b.rows[1].cents, 152);
  EXPECT_EQ(b.rows[2].cents, entries[2].valueCents);
  EXPECT_EQ(b.rows[2].cents, 42);

  // A default-constructed RoundingRules rounds nothing: anyRounded is false and each row keeps its
  // entry's seconds and cents.
  RoundingRules off;
  const Billing none = must(billEntries(entries, RuleBook(off)));
  EXPECT_FALSE(none.anyRounded);
  for (size_t i = 0; i < entries.size(); ++i) {
    EXPECT_EQ(none.rows[i].seconds, entries[i].durationSeconds);
    EXPECT_EQ(none.rows[i].cents, entries[i].valueCents);
  }
}

// Per-day billing must read each start to find its local day, so one unparsable start fails the
// whole call.
TEST(BillEntries, AStartThatDoesNotParseFailsAPerDayBilling) {
  RoundingRules rules;
  rules.defaultRule = rule("up", 15, "day");
  auto r = billEntries({entry("a", "yesterday", 60, 100)}, RuleBook(rules));
  EXPECT_FALSE(r);
}

// The step is singular at 1 minute, per day reads as each project's daily total, and off drops
// step and unit altogether.
TEST(DescribeRoundingRule, NamesModeStepAndUnit) {
  EXPECT_EQ(describeRoundingRule(rule("up", 15)), "rounded up to 15 minutes for each entry");
  EXPECT_EQ(describeRoundingRule(rule("nearest", 1, "day")),
            "rounded to the nearest 1 minute for each project’s daily total");
  EXPECT_EQ(describeRoundingRule(rule("down", 6)), "rounded down to 6 minutes for each entry");
  EXPECT_EQ(describeRoundingRule(rule("off", 6)), "not rounded");
}

// ---- the service

class RoundingService : public BridgeServiceTest {};

// Before anything is set, the default is off at 15 minutes per entry. An empty project id sets the
// default, and each SetRoundingRule returns the whole rule set, with project rules sorted by
// project name regardless of case.
TEST_F(RoundingService, TheDefaultIsOffUntilSetAndProjectsOverrideIt) {
  auto rules = must(app->GetRoundingRules());
  EXPECT_EQ(rules.defaultRule, rule("off", 15));
  EXPECT_TRUE(rules.projects.empty());

  auto beta = makeProject("beta");
  must(app->SetRoundingRule("", rule("up", 6, "day")));
  must(app->SetRoundingRule(beta.id, rule("nearest", 10)));
  rules = must(app->SetRoundingRule(project.id, rule("off", 30)));
  EXPECT_EQ(rules.defaultRule, rule("up", 6, "day"));
  ASSERT_EQ(rules.projects.size(), 2u);
  // By name: "Alpha" before "beta", whatever the letter case.
  EXPECT_EQ(rules.projects[0].projectId, project.id);
  EXPECT_EQ(rules.projects[0].rule, rule("off", 30));
  EXPECT_EQ(rules.projects[1].projectId, beta.id);

  // Null puts the project back on the default; deleting a project takes its rule along.
  rules = must(app->SetRoundingRule(project.id, std::nullopt));
  ASSERT_EQ(rules.projects.size(), 1u);
  must(app->DeleteProject(beta.id));
  EXPECT_TRUE(must(app->GetRoundingRules()).projects.empty());
  // After the null and the deletion a single row remains in rounding_rules.
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM rounding_rules"), "1");
}

// Refusals come back through the bridge with the field to mark. A null rule is refused for the
// default, and an unknown project names projectId. None of them changes the stored default.
TEST_F(RoundingService, RefusalsThroughTheBridgeNameTheirField) {
  struct Case {
    Json args;
    const char* message;
    const char* field;
  } cases[] = {
      {Json::array({"", nullptr}), "Choose a default rounding rule.", "rule"},
      {Json::array({"", {{"mode", "sideways"}, {"minutes", 15}, {"per", "entry"}}}),
       "Choose a rounding of off, up, nearest or down.", "mode"},
      {Json::array({"", {{"mode", "up"}, {"minutes", 20}, {"per", "entry"}}}),
       "Choose rounding to 1, 5, 6, 10, 15 or 30 minutes.", "minutes"},
      {Json::array({"", {{"mode", "up"}, {"minutes", 15}, {"per", "month"}}}),
       "Choose rounding per entry or per day.", "per"},
      {Json::array({"no such project", {{"mode", "up"}, {"minutes", 15}, {"per", "entry"}}}),
       "Project not found.", "projectId"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    auto r = call("SetRoundingRule", c.args);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message, c.message);
    EXPECT_EQ(r.error().field, c.field);
  }
  EXPECT_EQ(must(app->GetRoundingRules()).defaultRule, rule("off", 15));
  // A rule of the wrong shape never reaches the service.
  auto wrongType = call("SetRoundingRule", Json::array({"", {{"minutes", "15"}}}));
  ASSERT_FALSE(wrongType);
  EXPECT_NE(wrongType.error().message.find("RoundingRule.minutes"), std::string::npos)
      << wrongType.error().message;
}

// A rule is recorded as mode, minutes and per, and the rule set as default plus projects. The
// entry runs 601 s: at 6,000 ¢/h it is worth 1,001.67 ¢, shown as 1,002. Rounded up to 15 minutes,
// it bills 900 s and 1,500 ¢.
TEST_F(RoundingService, BridgeRecordsOfRulesAndReportEntries) {
  must(call("SetRoundingRule", Json::array({project.id, {{"mode", "up"}, {"minutes", 15}, {"per", "entry"}}})));
  EXPECT_EQ(must(call("GetRoundingRules", Json::array())).dump(),
            R"({"default":{"mode":"off","minutes":15,"per":"entry"},"projects":[{"projectId":")" +
                project.id + R"(","rule":{"mode":"up","minutes":15,"per":"entry"}}]})");
  makeEntry(project.id, "2025-03-10T09:00:00Z", "2025-03-10T09:10:01Z", 6000, "Call");
  const Json got = must(call("GetReportEntries", Json::array({"", "", ""})));
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0]["durationSeconds"], 601);
  EXPECT_EQ(got[0]["valueCents"], 1002);
  EXPECT_EQ(got[0]["billedDurationSeconds"], 900);
  EXPECT_EQ(got[0]["billedValueCents"], 1500);
  // Stored durations never change.
  EXPECT_EQ(must(app->ListEntries("", 0))[0].durationSeconds, 601);
}

// Fifteen entries over five days, three a day at 08:00, 10:00 and 12:00 UTC, each lasting 7i + day
// minutes and 13i mod 60 seconds. The middle one goes to Beta, rounded up per entry; the others
// fall under the default, nearest 6 minutes per day.
TEST_F(RoundingService, ReportBilledTotalsAreTheSumsOfTheirRows) {
  auto beta = makeProject("Beta");
  must(app->SetRoundingRule("", rule("nearest", 6, "day")));
  must(app->SetRoundingRule(beta.id, rule("up", 15)));
  for (int day = 1; day <= 5; ++day)
    for (int i = 0; i < 3; ++i) {
      const std::string start = fmt::format("2025-03-{:02}T{:02}:00:00Z", day, 8 + 2 * i);
      const std::string end = fmt::format("2025-03-{:02}T{:02}:{:02}:{:02}Z", day, 8 + 2 * i,
                                          7 * i + day, 13 * i % 60);
      makeEntry(i == 1 ? beta.id : project.id, start, end, 3333 + 101 * i, "");
    }
  // Clipped at both ends: the clipped durations are what round.
  const auto rows = must(app->GetReportEntries("", "2025-03-01T08:00:30Z", "2025-03-05T12:10:00Z"));
  ASSERT_EQ(rows.size(), 15u);
  int64_t billedSeconds = 0, billedCents = 0;
  std::map<std::pair<std::string, std::string>, int64_t> dayWorked, dayBilled;
  for (const auto& r : rows) {
    billedSeconds += r.billedDurationSeconds;
    billedCents += r.billedValueCents;
    // Every billed value follows from billed seconds at the row's rate, so report totals are plain
    // sums of rows.
    EXPECT_EQ(r.billedValueCents, valueCents(r.billedDurationSeconds, r.rateCents));
    if (r.projectId == beta.id) {
      EXPECT_EQ(r.billedDurationSeconds, roundSeconds(r.durationSeconds, billingRule(rule("up", 15))));
    } else {
      // The first ten characters of startedAt give the UTC date. Every start lies between 08:00
      // and 12:00 UTC, the same day in Berlin at UTC+1, so this grouping matches the local days
      // billing uses.
      dayWorked[{r.projectId, r.startedAt.substr(0, 10)}] += r.durationSeconds;
      dayBilled[{r.projectId, r.startedAt.substr(0, 10)}] += r.billedDurationSeconds;
    }
  }
  // Each project's day must bill exactly its worked total rounded under the default, however the
  // difference was spread over its rows.
  for (const auto& [key, worked] : dayWorked)
    EXPECT_EQ(dayBilled[key], roundSeconds(worked, billingRule(rule("nearest", 6, "day"))));
  EXPECT_GT(billedSeconds, 0);
  EXPECT_GT(billedCents, 0);
}

}  // namespace
}  // namespace hb::test
