// Instants across the years 0001–9999 through the method table: saved exactly as given,
// refused with a clear message outside them, and found by the date filters and the report.

#include <map>

#include "support/support.hpp"

namespace hb::test {
namespace {

class InstantRange : public BridgeServiceTest {
 protected:
  // Sends one SaveEntry object with the fixture project's id, the two texts and a rate of 7500
  // cents by default. The Result comes back unread, so a test can demand success with must or read
  // the refusal with errorOf.
  Result<Json> save(const std::string& start, const std::string& end, int64_t rate = 7500) {
    return call("SaveEntry", Json::array({Json{{"projectId", project.id},
                                               {"startedAt", start},
                                               {"endedAt", end},
                                               {"rateCents", rate}}}));
  }
  // Keeps the order the service answered in, so comparisons check sorting as well as membership.
  std::vector<std::string> startsOf(const Json& entries) {
    std::vector<std::string> out;
    for (const auto& e : entries) out.push_back(e["startedAt"]);
    return out;
  }
};

TEST_F(InstantRange, EveryHeldInstantIsStoredAsGiven) {
  // 0001-01-01 to 9999-12-31 spans 3,652,059 days.
  const int64_t longest = 3652059LL * 86400 - 1;
  // Durations drop fractions: 00:00:00.5 to 00:00:01.000000001 is 0.500000001 s, so 0. 22:30-01:00
  // is 23:30Z, which leaves 1799.999999999 s, so 1799. The 1677 and 2262 cases sit at the edges of
  // signed 64-bit nanoseconds counted from 1970.
  struct Case {
    std::string start, end, storedStart, storedEnd;
    int64_t seconds;
  } cases[] = {
      {"0025-01-31T09:00:00Z", "0025-01-31T10:00:00Z", "0025-01-31T09:00:00Z",
       "0025-01-31T10:00:00Z", 3600},
      {"0001-01-01T00:00:00.5Z", "0001-01-01T00:00:01.000000001Z", "0001-01-01T00:00:00.5Z",
       "0001-01-01T00:00:01.000000001Z", 0},
      {"1677-09-21T00:12:43.145224191Z", "1677-09-21T00:12:43.145224193Z",
       "1677-09-21T00:12:43.145224191Z", "1677-09-21T00:12:43.145224193Z", 0},
      {"2262-04-11T23:00:00Z", "2262-04-12T01:00:00Z", "2262-04-11T23:00:00Z",
       "2262-04-12T01:00:00Z", 7200},
      {"9999-12-31T22:30:00-01:00", "9999-12-31T23:59:59.999999999Z", "9999-12-31T23:30:00Z",
       "9999-12-31T23:59:59.999999999Z", 1799},
      {"0001-01-01T00:00:00Z", "9999-12-31T23:59:59Z", "0001-01-01T00:00:00Z",
       "9999-12-31T23:59:59Z", longest},
  };
  std::map<std::string, int64_t> savedSeconds;
  for (const auto& c : cases) {
    auto saved = must(save(c.start, c.end));
    const std::string id = saved["id"];
    EXPECT_EQ(saved["startedAt"], c.start);  // answered as sent, stored in UTC
    EXPECT_EQ(saved["durationSeconds"], c.seconds) << c.start;
    // Rounds half up to whole cents at 7500 per hour: 1799 s gives (13,492,500 + 1800) / 3600 =
    // 3748.4, so 3748.
    EXPECT_EQ(saved["valueCents"], (c.seconds * 7500 + 1800) / 3600) << c.start;
    // The table holds UTC forms, so the -01:00 start is stored as 23:30Z, and fractions keep
    // exactly the digits sent.
    EXPECT_EQ(scalar("SELECT started_at||' '||ended_at FROM entries WHERE id=?1", id),
              c.storedStart + " " + c.storedEnd);
    savedSeconds[id] = c.seconds;
  }
  // Read back from the stored texts, every entry keeps its duration.
  std::map<std::string, int64_t> listedSeconds;
  for (const auto& e : must(call("ListEntries", Json::array({"", 0}))))
    listedSeconds[e["id"]] = e["durationSeconds"];
  // Map equality also demands that the listing hold these six ids and no others.
  EXPECT_EQ(listedSeconds, savedSeconds);
}

TEST_F(InstantRange, InstantsOutsideFourDigitYearsAreRefused) {
  makeEntry(project.id, "2025-01-31T09:00:00Z", "2025-01-31T10:00:00Z");
  // An offset can carry a four-digit year out of range: 9999-12-31T23:30-01:00 is
  // 10000-01-01T00:30Z, and 0001-01-01T00:30+01:00 is 0000-12-31T23:30Z. Either end being out
  // refuses the save.
  struct Case {
    std::string start, end, message;
  } cases[] = {
      // A UTC form in the year 10000.
      {"9999-12-31T23:30:00-01:00", "9999-12-31T23:45:00-01:00", kInstantRangeMessage},
      {"2025-01-31T09:00:00Z", "9999-12-31T23:30:00-01:00", kInstantRangeMessage},
      // A UTC form in the year 0000.
      {"0001-01-01T00:30:00+01:00", "0001-01-01T02:00:00Z", kInstantRangeMessage},
      {"0000-06-01T00:00:00Z", "0001-01-01T02:00:00Z", kInstantRangeMessage},
      // Malformed texts keep their own messages.
      {"10000-01-01T00:00:00Z", "2025-01-31T10:00:00Z", "Enter a valid start time."},
      {"2025-01-31T09:00:00Z", "10000-01-01T00:00:00Z", "End time must be after start time."},
  };
  for (const auto& c : cases) EXPECT_EQ(errorOf(save(c.start, c.end)), c.message) << c.start;
  // Only the entry made first remains, so no refused save wrote a row.
  EXPECT_EQ(count("entries"), 1);
  EXPECT_EQ(scalar("SELECT started_at FROM entries"), "2025-01-31T09:00:00Z");
}

TEST_F(InstantRange, DateFiltersAndReportsReachEveryYear) {
  for (auto [start, end] : {std::pair{"0025-01-31T09:00:00Z", "0025-01-31T10:00:00Z"},
                            {"2025-01-31T09:00:00Z", "2025-01-31T10:00:00Z"},
                            {"2262-04-11T23:00:00Z", "2262-04-12T01:00:00Z"},
                            {"9999-12-31T22:00:00Z", "9999-12-31T23:00:00Z"}})
    makeEntry(project.id, start, end);
  // An empty bound leaves that side open, and starts are listed newest first. Entries match by
  // overlap: the 2262 entry, 23:00 to 01:00, meets 00:00 to 00:00:01. A range from its exact end
  // to the 9999 entry's exact start finds nothing.
  struct Case {
    std::string from, to;
    std::vector<std::string> starts;
  } cases[] = {
      {"2300-01-01T00:00:00Z", "", {"9999-12-31T22:00:00Z"}},
      {"", "1000-01-01T00:00:00Z", {"0025-01-31T09:00:00Z"}},
      {"2262-04-12T00:00:00Z", "2262-04-12T00:00:01Z", {"2262-04-11T23:00:00Z"}},
      {"2262-04-12T01:00:00Z", "9999-12-31T22:00:00Z", {}},
      {"0001-01-01T00:00:00Z",
       "9999-12-31T23:59:59.999Z",
       {"9999-12-31T22:00:00Z", "2262-04-11T23:00:00Z", "2025-01-31T09:00:00Z",
        "0025-01-31T09:00:00Z"}},
  };
  for (const auto& c : cases) {
    auto page = must(call("ListEntriesPage", Json::array({"", "", c.from, c.to, 1, 25})));
    EXPECT_EQ(startsOf(page["items"]), c.starts) << c.from << " " << c.to;
    EXPECT_EQ(page["total"], c.starts.size()) << c.from << " " << c.to;
  }
  // A filter bound whose UTC form leaves the four-digit years is refused, and each side has its
  // own message.
  EXPECT_EQ(errorOf(call("ListEntriesPage",
                         Json::array({"", "", "9999-12-31T23:30:00-01:00", "", 1, 25}))),
            "Start date is invalid.");
  EXPECT_EQ(errorOf(call("ListEntriesPage",
                         Json::array({"", "", "", "0001-01-01T00:30:00+01:00", 1, 25}))),
            "End date is invalid.");

  // The report clips at the old 64-bit limit and at both ends of the years exactly.
  auto clipped =
      must(call("GetReportEntries",
                Json::array({"", "2262-04-11T23:47:16.854775807Z", "2262-04-12T00:00:00Z"})));
  // Clipped to 23:47:16.854775807 through 00:00, the entry lasts 12 min 43.145224193 s, kept as
  // 763 whole seconds.
  ASSERT_EQ(clipped.size(), 1u);
  EXPECT_EQ(clipped[0]["startedAt"], "2262-04-11T23:47:16.854775807Z");
  EXPECT_EQ(clipped[0]["endedAt"], "2262-04-12T00:00:00Z");
  EXPECT_EQ(clipped[0]["durationSeconds"], 763);
  auto ends = must(
      call("GetReportEntries", Json::array({"", "0025-01-31T09:30:00Z", "9999-12-31T22:30:00Z"})));
  // The 0025 entry now starts at the range's 09:30 and the 9999 entry ends at its 22:30, while
  // entries inside the range stay whole.
  EXPECT_EQ(startsOf(ends),
            (std::vector<std::string>{"9999-12-31T22:00:00Z", "2262-04-11T23:00:00Z",
                                      "2025-01-31T09:00:00Z", "0025-01-31T09:30:00Z"}));
  EXPECT_EQ(ends[0]["endedAt"], "9999-12-31T22:30:00Z");
  // A report end that falls in the year 10000 once in UTC refuses the whole range.
  EXPECT_EQ(errorOf(call("GetReportEntries",
                         Json::array({"", "2025-01-01T00:00:00Z", "9999-12-31T23:30:00-01:00"}))),
            "Choose a valid date range.");
}

}  // namespace
}  // namespace hb::test
