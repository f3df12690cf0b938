// Project totals that no accepted data can overflow: entries spanning the whole calendar at
// the highest rate, summed by the kept totals (filled at once and kept entry by entry), by the
// plain query and in the method's JSON.

#include <fmt/format.h>

#include <functional>

#include "bridge/codec.hpp"
#include "bridge/envelope.hpp"
#include "store/project_queries.hpp"
#include "store/project_totals.hpp"
#include "support/support.hpp"

namespace hb::test {
namespace {

constexpr const char* kFirst = "0001-01-01T00:00:00Z";
constexpr const char* kLast = "9999-12-31T23:59:59Z";
constexpr int64_t kLongestSeconds = 315'537'897'599;

std::string text(Int128 v) { return fmt::format("{}", v); }

class Totals : public ServiceTest {
 protected:
  // `n` entries of the whole calendar at the highest rate, written in one statement.
  void addLongestEntries(const std::string& projectId, int n, int firstId = 0) {
    auto s = stateOf(*app).conn();
    must(s->run(
        "WITH RECURSIVE k(i) AS (SELECT ?3 UNION ALL SELECT i+1 FROM k WHERE i<?3+?4-1) "
        "INSERT INTO entries(id,project_id,description,started_at,ended_at,rate_cents,"
        "created_at,updated_at) SELECT 'e'||i,?1,'',?2,?5,?6,'t','t' FROM k",
        projectId, std::string(kFirst), int64_t{firstId}, int64_t{n}, std::string(kLast),
        kMaxRateCents));
  }
  // Each way the service sums a project: kept totals, the plain query.
  std::vector<Project> listedEveryWay() {
    std::vector<Project> out;
    out.push_back(must(app->ListProjects(true)).at(0));
    auto s = stateOf(*app).conn();
    out.push_back(must(store::listProjects(*s, true, false)).at(0));
    return out;
  }
};

TEST_F(Totals, TheWholeCalendarAtTheHighestRateSumsExactly) {
  const Project p = makeProject("Long");
  // The normal door takes such an entry: it is data the app accepts.
  const Entry saved = makeEntry(p.id, kFirst, kLast, kMaxRateCents);
  ASSERT_EQ(saved.durationSeconds, kLongestSeconds);
  const Int128 perEntry = valueCents(kLongestSeconds, kMaxRateCents);
  ASSERT_EQ(saved.valueCents, perEntry);
  must(app->ListProjects(true));  // the kept totals exist: the rest are added entry by entry

  struct Step {
    const char* name;
    std::function<void()> act;
    int entries;
  };
  const std::vector<Step> steps = {
      {"10,600 entries, kept by the triggers", [&] { addLongestEntries(p.id, 10599); }, 10600},
      {"filled again from the file",
       [&] {
         auto s = stateOf(*app).conn();
         must(forgetProjectTotals(*s));
       },
       10600},
      {"twice as many", [&] { addLongestEntries(p.id, 10600, 20000); }, 21200},
      {"some deleted again",
       [&] {
         auto s = stateOf(*app).conn();
         must(s->exec("DELETE FROM entries WHERE id GLOB 'e2[0-9][0-9][0-9][0-9]'"));
       },
       11200},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.name);
    step.act();
    ASSERT_EQ(count("entries"), step.entries);
    const Int128 cents = perEntry * step.entries;
    ASSERT_GT(cents, Int128(INT64_MAX));
    const double hours = static_cast<double>(kLongestSeconds) / 3600 * step.entries;
    for (const Project& listed : listedEveryWay()) {
      EXPECT_EQ(text(listed.valueCents), text(cents));
      EXPECT_NEAR(listed.hours, hours, hours * 1e-12);
    }
  }
}

TEST_F(Totals, TheMethodWritesTheExactTotal) {
  const Project p = makeProject("Long");
  addLongestEntries(p.id, 10600);
  const std::string json = jsonTextOf(must(app->ListProjects(true)));
  EXPECT_NE(json.find("\"valueCents\":9290838095970553200}"), std::string::npos) << json;
  EXPECT_EQ(bridge::jsonText(toJson(must(app->ListProjects(true)))), json);
  // Past 64 bits the pages read a number as a double anyway: the nearest one is written.
  Project huge;
  huge.valueCents = Int128(UINT64_MAX) * 4;
  EXPECT_NE(jsonTextOf(huge).find("\"valueCents\":7.378697629483821e+19"), std::string::npos)
      << jsonTextOf(huge);
  EXPECT_EQ(bridge::jsonText(toJson(huge)), jsonTextOf(huge));
  // And read back, as a page may send a listed project back: the double written, 2^66.
  auto back = decode<Project>(toJson(huge));
  ASSERT_TRUE(back) << back.error().message;
  EXPECT_EQ(text(back->valueCents), text(Int128(1) << 66));
}

}  // namespace
}  // namespace hb::test
