// Faults found in review, through the method table: page arithmetic, money limits and
// backup names.

#include <cstdint>
#include <limits>

#include "bridge/methods.hpp"
#include "support/support.hpp"
#include "core/quoting.hpp"

namespace hb::test {
namespace {

// Drives the app's bridge methods and state with edge inputs and checks exact results. The cases
// cover paging far past the end under every filter and both storage paths, and which backup ids
// map into the backups folder. They also cover an unopenable database path, rate ceilings on every
// save path, and stored values too large for 64-bit arithmetic. Each TEST_F calls methods by name
// through callBridge, so arguments are decoded from JSON as the bridge decodes them; kMaxInt
// serves as the extreme page and rate.
constexpr int64_t kMaxInt = std::numeric_limits<int64_t>::max();

// The fixture sends a method name and a JSON argument array through callBridge on its app and
// returns the Result untouched, so a test can check either the value or the error.
class ReviewFaults : public ServiceTest {
 protected:
  Result<Json> call(const std::string& method, const Json& args) {
    return callBridge(*app, method, args);
  }
};

TEST_F(ReviewFaults, PagesPastTheEndAreEmptyOnEveryPath) {
  auto alpha = makeProject("Alpha");
  auto beta = makeProject("Beta");
  // Entries with i not divisible by 3 go to Alpha (8) and the rest to Beta (4); odd i is "write"
  // (6) and even i is "read" (6). The totals below follow from this. Alpha with "read" is i = 2,
  // 4, 8, 10, giving 4. Beta with "read" is i = 0 and 6, giving 2. Starting at 10:05 leaves i = 5
  // to 11, giving 7.
  for (int i = 0; i < 12; ++i)
    makeEntry(i % 3 ? alpha.id : beta.id, fmt::format("2025-01-01T10:{:02d}:00Z", i),
              fmt::format("2025-01-01T10:{:02d}:30Z", i), 7500, i % 2 ? "write" : "read");
  struct Filter {
    const char* name;
    std::string project, search, from, to;
    int64_t total;
  } filters[] = {
      {"none", "", "", "", "", 12},
      {"project", alpha.id, "", "", "", 8},
      {"search", "", "write", "", "", 6},
      {"project and search", alpha.id, "read", "", "", 4},
      {"dates", "", "", "2025-01-01T10:05:00Z", "2025-01-02T00:00:00Z", 7},
      {"everything", beta.id, "read", "2025-01-01T00:00:00Z", "2025-01-02T00:00:00Z", 2},
  };
  // Page 3 of 10 starts at offset 20, past all 12 entries. At size 100, page kMaxInt / 100 + 1 has
  // offset 100 × (kMaxInt / 100), which still fits in int64_t, while the next page exceeds
  // kMaxInt.
  struct Page {
    int64_t page, size;
  } pages[] = {
      {3, 10},                   // just past the last page of 10
      {kMaxInt, 10},             // size × (page - 1) overflows
      {kMaxInt, 100},            //
      {kMaxInt / 100 + 2, 100},  // the smallest page whose offset overflows at 100
      {kMaxInt / 100 + 1, 100},  // the largest page whose offset still fits
  };
  // Every filter and page is checked with StateDoor::fastStorage both set and cleared, so the two
  // storage paths must answer alike.
  for (bool fast : {true, false}) {
    StateDoor::fastStorage(*app) = fast;
    for (const auto& f : filters) {
      // The first page holds entries, so the empty pages below are not a filter that misses.
      auto first =
          must(call("ListEntriesPage", Json::array({f.project, f.search, f.from, f.to, 1, 10})));
      EXPECT_EQ(first["total"], f.total) << f.name;
      EXPECT_EQ(first["items"].size(), std::min<size_t>(10, f.total)) << f.name;
      for (const auto& p : pages) {
        auto page = must(call("ListEntriesPage",
                              Json::array({f.project, f.search, f.from, f.to, p.page, p.size})));
        // Past the end the items are empty, yet total still counts every match and page and
        // pageSize echo the request, even at kMaxInt.
        EXPECT_EQ(page["items"], Json::array()) << f.name << " page " << p.page << " fast " << fast;
        EXPECT_EQ(page["total"], f.total) << f.name << " page " << p.page;
        EXPECT_EQ(page["page"], p.page) << f.name;
        EXPECT_EQ(page["pageSize"], p.size) << f.name;
      }
    }
  }
}

// Ids refused here are a single letter and a colon at the start, with or without more after it,
// and an id with a slash. A colon after several characters, after a digit or at the very start is
// accepted, and the id is joined under the backups folder as given.
TEST_F(ReviewFaults, BackupNamesRefuseOnlyALeadingDrivePrefix) {
  struct Case {
    std::string id;
    bool accepted;
  } cases[] = {
      {"ab:c.sqlite", true},
      {"notes 12:30.sqlite", true},
      {"x.sqlite:stream.sqlite", true},
      {":x.sqlite", true},
      {"1:x.sqlite", true},
      {"C:x.sqlite", false},
      {"z:x.sqlite", false},
      {"a:b.sqlite", false},  // drive A:, relative to its current folder
      {"C:", false},
      {"C:\\backups\\x.sqlite", false},
      {"a/b:c.sqlite", false},
  };
  for (const auto& c : cases) {
    // value_or folds both outcomes into one string, so one expectation checks the joined path or
    // the refusal message.
    auto path = stateOf(*app).backupPath(c.id);
    EXPECT_EQ(path.value_or(errorOf(path)),
              c.accepted ? (dir.path() / "backups" / c.id).string() : "Choose a valid backup.")
        << c.id;
  }
}

// A database inside a missing folder fails at the first setting applied to the connection, the
// busy timeout. The error quotes the full path, and the folder is not created along the way.
TEST(ReviewFaultsOpen, AFileThatCannotBeOpenedIsNamedInTheError) {
  TempDir dir;
  const std::string path = dir.file("no such folder/tockly.sqlite");
  auto app = NewApp(path);
  EXPECT_EQ(errorOf(app),
            "configure SQLite busy timeout at " + quote(path) + ": unable to open database file");
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "no such folder"));
}

// Each rate above kMaxRateCents, up to kMaxInt, is refused with one message by settings, project
// and entry saves. 5,000,000,000,000,000,000 still fits in int64_t. A refusal writes nothing:
// there are no entries, only Alpha exists, and the settings rate stays 7500.
TEST_F(ReviewFaults, RatesAboveTheCeilingAreRefusedEverywhere) {
  auto project = must(call("SaveProject", Json::array({Json{{"name", "Alpha"}}})));
  const std::string tooHigh = "Enter a rate of at most $100,000 per hour.";
  auto entry = [&](int64_t rate) {
    return Json::array({Json{{"projectId", project["id"]},
                             {"startedAt", "0001-01-01T00:00:00Z"},
                             {"endedAt", "9999-12-31T23:59:59Z"},
                             {"rateCents", rate}}});
  };
  for (int64_t rate : {kMaxRateCents + 1, int64_t{5'000'000'000'000'000'000}, kMaxInt}) {
    EXPECT_EQ(errorOf(call("UpdateSettings", Json::array({"USD", rate}))), tooHigh) << rate;
    EXPECT_EQ(
        errorOf(call("SaveProject", Json::array({Json{{"name", "Beta"}, {"rateCents", rate}}}))),
        tooHigh)
        << rate;
    EXPECT_EQ(errorOf(call("SaveEntry", entry(rate))), tooHigh) << rate;
  }
  EXPECT_EQ(count("entries"), 0);
  EXPECT_EQ(count("projects"), 1);
  EXPECT_EQ(scalar("SELECT global_rate_cents FROM settings"), "7500");

  // At the ceiling the longest entry's value is exact, in the entry and in the totals.
  must(call("UpdateSettings", Json::array({"USD", kMaxRateCents})));
  must(call("SaveProject", Json::array({Json{{"name", "Beta"}, {"rateCents", kMaxRateCents}}})));
  // 3,652,059 days lie from 0001-01-01 to 10000-01-01, so one second less ends at
  // 9999-12-31T23:59:59, the entry's end.
  const int64_t seconds = 3652059LL * 86400 - 1;
  // 315,537,897,599 s × 10,000,000 ¢/h = 876,494,159,997,222.2 ¢.
  const int64_t cents = 876'494'159'997'222;
  auto saved = must(call("SaveEntry", entry(kMaxRateCents)));
  EXPECT_EQ(saved["valueCents"], cents);
  auto listed = must(call("ListEntries", Json::array({project["id"], 0})));
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0]["durationSeconds"], seconds);
  EXPECT_EQ(listed[0]["valueCents"], cents);
  for (bool fast : {true, false}) {
    StateDoor::fastStorage(*app) = fast;
    auto projects = must(call("ListProjects", Json::array({true})));
    ASSERT_EQ(projects.size(), 2u);
    EXPECT_EQ(projects[0]["valueCents"], cents) << fast;
  }
}

// A rate of 5 × 10^18 cents fits in int64_t, but multiplied by the entry's 7,200 s the product
// does not. The same holds for the 3,600 s left after the report clips it to 01:00–03:00, so
// listing and report both refuse with a message naming the cause.
TEST_F(ReviewFaults, StoredValuesBeyondSixtyFourBitsFailClearly) {
  // A rate stored by an earlier version, above the ceiling.
  auto project = makeProject("Alpha");
  // The row is written by SQL, past the service's rate check.
  must(stateOf(*app).conn()->run(
      "INSERT INTO entries(id,project_id,started_at,ended_at,rate_cents,created_at,updated_at)"
      " VALUES('old',?,'2025-01-01T00:00:00Z','2025-01-01T02:00:00Z',5000000000000000000,'t','t')",
      project.id));
  EXPECT_EQ(errorOf(call("ListEntries", Json::array({"", 0}))),
            "An entry’s value is too large to compute. Lower its rate.");
  EXPECT_EQ(errorOf(call("GetReportEntries",
                         Json::array({"", "2025-01-01T01:00:00Z", "2025-01-01T03:00:00Z"}))),
            "An entry’s value is too large to compute. Lower its rate.");
  // Under a second of it still fits in 64 bits and is exact.
  must(stateOf(*app).conn()->run("DELETE FROM entries"));
  makeEntry(project.id, "2025-01-01T00:00:00.5Z", "2025-01-01T00:00:01Z", 7500);
  // The entry is saved at a normal rate and then raised by SQL. Its half-second span is expected
  // to list with a value of 0 rather than an error.
  must(stateOf(*app).conn()->run("UPDATE entries SET rate_cents=5000000000000000000"));
  EXPECT_EQ(must(call("ListEntries", Json::array({"", 0})))[0]["valueCents"], 0);
}

}  // namespace
}  // namespace hb::test
