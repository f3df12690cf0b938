// The report selection: the entries that overlap a period, clipped to it, in the order of the
// entry list; with the extra indexes only the entries near the period are read, and the result
// is the same as clipping the whole list.

#include <chrono>
#include <tuple>

#include "store/storage_speed.hpp"
#include "support/generated.hpp"
#include "support/support.hpp"
#include "core/quoting.hpp"

namespace hb::test {
namespace {

using namespace std::chrono_literals;

using EntryFields = std::tuple<std::string, std::string, std::string, std::string, std::string,
                               std::string, int64_t, int64_t, int64_t>;

// Every field of each entry, in list order.
std::vector<EntryFields> fieldsOf(const std::vector<Entry>& entries) {
  // A tuple of every field lets one EXPECT_EQ compare whole lists and print the first entry that
  // differs.
  std::vector<EntryFields> out;
  for (const auto& e : entries)
    out.emplace_back(e.id, e.projectId, e.projectName, e.description, e.startedAt, e.endedAt,
                     e.durationSeconds, e.rateCents, e.valueCents);
  return out;
}

std::vector<std::string> idsOf(const std::vector<Entry>& entries) {
  std::vector<std::string> out;
  for (const auto& e : entries) out.push_back(e.id);
  return out;
}

// Every test starts with two projects, Alpha and Beta, and nothing else.
class ReportEntries : public ServiceTest {
 protected:
  void SetUp() override {
    ServiceTest::SetUp();
    alpha = makeProject("Alpha");
    beta = makeProject("Beta");
  }
  Project alpha, beta;
};

TEST_F(ReportEntries, BoundariesAndClipping) {
  // Periods are half-open: an entry is kept only when it overlaps by more than zero time, so
  // touching either bound drops it, while a one-nanosecond overlap is kept with 0 seconds. Whole
  // seconds are counted and the value is rounded to the nearest cent. 2700 × 7501 / 3600 = 5625.75
  // gives 5626, and 10:30:15.5 to 11:00 is 1784.5 seconds, so 1784 seconds, and 1784 × 7501 / 3600
  // = 3717.2 gives 3717. Clipped bounds are written in UTC: 07:30:00.5-04:30 becomes 12:00:00.5Z.
  struct Case {
    const char* name;
    const char* entryStart;
    const char* entryEnd;
    const char* startAt;
    const char* endAt;
    bool kept;
    const char* wantStart;
    const char* wantEnd;
    int64_t wantSeconds;
    int64_t wantCents;  // at 7,501 cents an hour
  } cases[] = {
      {"ends exactly at the start", "2025-03-10T09:00:00Z", "2025-03-10T10:00:00Z",
       "2025-03-10T10:00:00Z", "2025-03-10T12:00:00Z", false, "", "", 0, 0},
      {"starts exactly at the end", "2025-03-10T12:00:00Z", "2025-03-10T13:00:00Z",
       "2025-03-10T10:00:00Z", "2025-03-10T12:00:00Z", false, "", "", 0, 0},
      {"across the start", "2025-03-10T09:30:00Z", "2025-03-10T10:45:00Z", "2025-03-10T10:00:00Z",
       "2025-03-10T12:00:00Z", true, "2025-03-10T10:00:00Z", "2025-03-10T10:45:00Z", 2700, 5626},
      {"across the end", "2025-03-10T11:15:00Z", "2025-03-10T13:00:00Z", "2025-03-10T10:00:00Z",
       "2025-03-10T12:00:00Z", true, "2025-03-10T11:15:00Z", "2025-03-10T12:00:00Z", 2700, 5626},
      {"over the whole period", "2025-03-09T08:00:00Z", "2025-03-11T14:00:00Z",
       "2025-03-10T10:00:00Z", "2025-03-10T12:00:00Z", true, "2025-03-10T10:00:00Z",
       "2025-03-10T12:00:00Z", 7200, 15002},
      {"inside", "2025-03-10T10:30:15.5Z", "2025-03-10T11:00:00Z", "2025-03-10T10:00:00Z",
       "2025-03-10T12:00:00Z", true, "2025-03-10T10:30:15.5Z", "2025-03-10T11:00:00Z", 1784, 3717},
      {"ends one nanosecond after a nanosecond start", "2025-03-10T09:00:00Z",
       "2025-03-10T10:00:00.12345679Z", "2025-03-10T10:00:00.123456789Z", "2025-03-10T12:00:00Z",
       true, "2025-03-10T10:00:00.123456789Z", "2025-03-10T10:00:00.12345679Z", 0, 0},
      {"ends exactly at a nanosecond start", "2025-03-10T09:00:00Z",
       "2025-03-10T10:00:00.123456789Z", "2025-03-10T10:00:00.123456789Z", "2025-03-10T12:00:00Z",
       false, "", "", 0, 0},
      {"starts one nanosecond before the end", "2025-03-10T11:59:59.999999999Z",
       "2025-03-10T12:30:00Z", "2025-03-10T10:00:00Z", "2025-03-10T12:00:00Z", true,
       "2025-03-10T11:59:59.999999999Z", "2025-03-10T12:00:00Z", 0, 0},
      {"ends less than a millisecond after the start", "2025-03-10T09:00:00Z",
       "2025-03-10T10:00:00.0004Z", "2025-03-10T10:00:00.0001Z", "2025-03-10T12:00:00Z", true,
       "2025-03-10T10:00:00.0001Z", "2025-03-10T10:00:00.0004Z", 0, 0},
      {"period given with an offset is written back in UTC", "2025-03-10T09:30:00Z",
       "2025-03-10T10:45:00Z", "2025-03-10T11:00:00+01:00", "2025-03-10T13:00:00+01:00", true,
       "2025-03-10T10:00:00Z", "2025-03-10T10:45:00Z", 2700, 5626},
      {"end offset west of UTC", "2025-03-10T11:15:00Z", "2025-03-10T13:00:00Z",
       "2025-03-10T10:00:00Z", "2025-03-10T07:30:00.5-04:30", true, "2025-03-10T11:15:00Z",
       "2025-03-10T12:00:00.5Z", 2700, 5626},
  };
  // Each case saves a single entry and deletes it at the end, so no case sees another's entry.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Entry saved = makeEntry(alpha.id, c.entryStart, c.entryEnd, 7501, "Write report");
    // An empty project id selects the entries of every project.
    auto got = must(stateOf(*app).reportEntries("", c.startAt, c.endAt));
    ASSERT_EQ(got.size(), c.kept ? 1u : 0u);
    if (c.kept) {
      const Entry& e = got[0];
      EXPECT_EQ(e.id, saved.id);
      EXPECT_EQ(e.projectId, alpha.id);
      EXPECT_EQ(e.projectName, "Alpha");
      EXPECT_EQ(e.description, "Write report");
      EXPECT_EQ(e.rateCents, 7501);
      EXPECT_EQ(e.startedAt, c.wantStart);
      EXPECT_EQ(e.endedAt, c.wantEnd);
      EXPECT_EQ(e.durationSeconds, c.wantSeconds);
      EXPECT_EQ(e.valueCents, c.wantCents);
    }
    must(app->DeleteEntry(saved.id));
  }
}

TEST_F(ReportEntries, KeptEntriesFollowTheListOrder) {
  // Saved out of time order; two pairs share a start text (one pair within a project).
  Entry late = makeEntry(alpha.id, "2025-03-10T15:00:00Z", "2025-03-10T16:00:00Z");
  Entry sameA2 = makeEntry(alpha.id, "2025-03-10T11:00:00Z", "2025-03-10T11:30:00Z");
  Entry sameA1 = makeEntry(alpha.id, "2025-03-10T11:00:00Z", "2025-03-10T12:30:00Z");
  Entry sameB = makeEntry(beta.id, "2025-03-10T11:00:00Z", "2025-03-10T11:10:00Z");
  Entry early = makeEntry(beta.id, "2025-03-10T08:00:00Z", "2025-03-10T10:30:00Z");
  // This entry starts after the period's end, so the selection must leave it out.
  makeEntry(beta.id, "2025-03-11T08:00:00Z", "2025-03-11T09:00:00Z");  // after the period
  // Equal starts: by project id, then in the order they were saved.
  std::vector<std::string> equalStarts = alpha.id < beta.id
                                             ? std::vector{sameA2.id, sameA1.id, sameB.id}
                                             : std::vector{sameB.id, sameA2.id, sameA1.id};
  // Later starts come first, with the tied starts between "late" and "early".
  std::vector<std::string> want = {late.id};
  want.insert(want.end(), equalStarts.begin(), equalStarts.end());
  want.push_back(early.id);
  auto got = must(stateOf(*app).reportEntries("", "2025-03-10T09:00:00Z", "2025-03-10T23:00:00Z"));
  EXPECT_EQ(idsOf(got), want);
  ASSERT_EQ(got.size(), 5u);
  // The entry from 08:00 to 10:30 is clipped to start at 09:00, leaving 1.5 hours, or 5400
  // seconds.
  EXPECT_EQ(got.back().startedAt, "2025-03-10T09:00:00Z");
  EXPECT_EQ(got.back().durationSeconds, 5400);
}

TEST_F(ReportEntries, WithoutAPeriodEveryEntryIsListedUnchanged) {
  // Stored texts the service would not write itself: unclipped entries keep them.
  makeEntry(alpha.id, "2025-03-10T11:00:00Z", "2025-03-10T11:30:00Z");
  makeEntry(beta.id, "2025-03-10T11:00:00Z", "2025-03-10T11:10:00Z");
  makeEntry(alpha.id, "2025-03-10T11:00:00Z", "2025-03-10T12:00:00.25Z", 9000);
  makeEntry(beta.id, "2019-01-01T00:00:00Z", "2019-01-03T00:00:00Z");
  {
    auto s = stateOf(*app).conn();
    // The end is rewritten directly with an "+00:00" offset, a form the service would not produce
    // itself.
    must(s->run("UPDATE entries SET ended_at='2025-03-10T12:30:00+00:00' WHERE rate_cents=9000"));
  }
  auto list = must(stateOf(*app).queryEntries("", 0));
  ASSERT_EQ(list.size(), 4u);
  auto got = must(stateOf(*app).reportEntries("", "", ""));
  // With no period, the report is field for field the plain entry list, stored texts included.
  EXPECT_EQ(fieldsOf(got), fieldsOf(list));
  auto kept = std::find_if(got.begin(), got.end(), [](auto& e) { return e.rateCents == 9000; });
  ASSERT_NE(kept, got.end());
  EXPECT_EQ(kept->endedAt, "2025-03-10T12:30:00+00:00");
  EXPECT_EQ(fieldsOf(must(stateOf(*app).reportEntries(beta.id, "", ""))),
            fieldsOf(must(stateOf(*app).queryEntries(beta.id, 0))));
  // With a period every kept time is written again in UTC.
  auto clipped =
      must(stateOf(*app).reportEntries("", "2025-03-10T00:00:00Z", "2025-03-11T00:00:00Z"));
  ASSERT_EQ(clipped.size(), 3u);
  kept = std::find_if(clipped.begin(), clipped.end(), [](auto& e) { return e.rateCents == 9000; });
  ASSERT_NE(kept, clipped.end());
  EXPECT_EQ(kept->endedAt, "2025-03-10T12:30:00Z");
}

TEST_F(ReportEntries, OneProjectAndArchivedProjects) {
  Entry a = makeEntry(alpha.id, "2025-03-10T10:00:00Z", "2025-03-10T11:00:00Z");
  Entry b = makeEntry(beta.id, "2025-03-10T12:00:00Z", "2025-03-10T13:00:00Z");
  must(app->SetProjectArchived(beta.id, true));
  const std::pair<const char*, const char*> periods[] = {
      {"", ""}, {"2025-03-10T00:00:00+01:00", "2025-03-11T00:00:00+01:00"}};
  for (const auto& [from, to] : periods) {
    SCOPED_TRACE(std::string(from) + " " + to);
    // The archived project's entry is still reported. It comes first because it starts later.
    EXPECT_EQ(idsOf(must(stateOf(*app).reportEntries("", from, to))), (std::vector{b.id, a.id}));
    auto archived = must(stateOf(*app).reportEntries(beta.id, from, to));
    EXPECT_EQ(idsOf(archived), std::vector{b.id});
    if (!archived.empty()) {
      EXPECT_EQ(archived[0].projectName, "Beta");
    }
    EXPECT_EQ(idsOf(must(stateOf(*app).reportEntries(alpha.id, from, to))), std::vector{a.id});
    // An unknown project id gives an empty result, not an error.
    EXPECT_TRUE(must(stateOf(*app).reportEntries("no such project", from, to)).empty());
  }
}

TEST_F(ReportEntries, InvalidPeriods) {
  makeEntry(alpha.id, "2025-03-10T10:00:00Z", "2025-03-10T11:00:00Z");
  // Refused periods: either bound empty on its own, a date without a time, a space instead of "T",
  // ten fraction digits, an empty span, and a start after the end. The service check below gives
  // the same message for each.
  const std::pair<const char*, const char*> periods[] = {
      {"", "2025-03-11T00:00:00Z"},
      {"2025-03-10T00:00:00Z", ""},
      {"2025-03-10", "2025-03-11T00:00:00Z"},
      {"2025-03-10T00:00:00Z", "2025-03-11 00:00:00Z"},
      {"2025-03-10T00:00:00.1234567890Z", "2025-03-11T00:00:00Z"},
      {"2025-03-10T00:00:00Z", "2025-03-10T00:00:00Z"},
      {"2025-03-10T01:00:00+01:00", "2025-03-10T00:00:00Z"},  // the same instant
      {"2025-03-11T00:00:00Z", "2025-03-10T00:00:00Z"},
  };
  for (const auto& [from, to] : periods) {
    EXPECT_EQ(errorOf(stateOf(*app).reportEntries("", from, to)), "Choose a valid date range.")
        << from << " " << to;
    EXPECT_EQ(errorOf(app->GetReportEntries(alpha.id, from, to)), "Choose a valid date range.")
        << from << " " << to;
  }
}

TEST_F(ReportEntries, StoredTimesThatDoNotParse) {
  Entry inside = makeEntry(alpha.id, "2025-03-10T10:00:00Z", "2025-03-10T11:00:00Z");
  Entry far = makeEntry(beta.id, "2010-01-01T10:00:00Z", "2010-01-01T11:00:00Z");
  // The end text is written straight into the table, bypassing the service's checks.
  auto setEnd = [&](const std::string& id, const char* text) {
    auto s = stateOf(*app).conn();
    must(s->run("UPDATE entries SET ended_at=? WHERE id=?", text, id));
  };
  const char* period[] = {"2025-03-01T00:00:00Z", "2025-04-01T00:00:00Z"};
  // Read by SQLite as a time but not RFC 3339 (no zone): an entry within the period fails.
  setEnd(inside.id, "2025-03-10T11:00:00");
  EXPECT_EQ(errorOf(stateOf(*app).reportEntries("", period[0], period[1])),
            "parsing time \"2025-03-10T11:00:00\": not an RFC 3339 time stamp");
  setEnd(inside.id, "2025-03-10T11:00:00Z");
  // One far from the period is not read while the extra indexes exist ...
  setEnd(far.id, "2010-01-01T11:00:00");
  EXPECT_EQ(idsOf(must(stateOf(*app).reportEntries("", period[0], period[1]))),
            std::vector{inside.id});
  // ... but the whole list is read without a period and without the indexes.
  const std::string farError = "parsing time \"2010-01-01T11:00:00\": not an RFC 3339 time stamp";
  // With no period the whole list is read, so the far entry's end is parsed and the read fails.
  EXPECT_EQ(errorOf(stateOf(*app).reportEntries("", "", "")), farError);
  // The app is closed, then reopened while storage speedups are switched off, so it runs without
  // the extra indexes. The flag is switched back on right after the open.
  must(stateOf(*app).close());
  setStorageSpeedups(false);
  auto plain = NewApp(dir.file("tockly.sqlite"));
  setStorageSpeedups(true);
  app = must(std::move(plain));
  // Without the indexes the period read reaches the far entry too, and fails on it.
  EXPECT_EQ(errorOf(stateOf(*app).reportEntries("", period[0], period[1])), farError);
  setEnd(far.id, "2010-01-01T11:00:00Z");
  EXPECT_EQ(idsOf(must(stateOf(*app).reportEntries("", period[0], period[1]))),
            std::vector{inside.id});
}

// On a generated file with equal starts, late-added entries and entries of several days.
class ReportEntriesGenerated : public ::testing::Test {
 protected:
  // One generated service is built for the whole suite and kept in a static member. Tests must
  // therefore only read it.
  static void SetUpTestSuite() {
    datagen::Spec spec;
    spec.entries = 4000;
    spec.projects = 30;
    spec.seed = 11;
    spec.ties = 0.03;
    file_ = std::make_unique<GeneratedService>(spec);
  }
  static void TearDownTestSuite() { file_.reset(); }

  App& app() { return *file_->app; }

  // The first column of the query's first row.
  template <typename... Args>
  std::string text(const std::string& sql, const Args&... args) {
    auto s = stateOf(*file_->app).conn();
    auto st = must(s->query(sql, args...));
    if (!must(st.step())) throw std::runtime_error("no row: " + sql);
    return st.text(0);
  }

  static inline std::unique_ptr<GeneratedService> file_;
};

TEST_F(ReportEntriesGenerated, TheIndexedSelectionEqualsClippingTheWholeList) {
  // The earliest entry longer than 1.5 days (julianday counts days) is used to place a period
  // inside it.
  const std::string longStart = text(
      "SELECT started_at FROM entries WHERE julianday(ended_at)-julianday(started_at)>1.5 "
      "ORDER BY started_at LIMIT 1");
  // This picks a start with a fraction of a second; OFFSET picks one in the middle of the file
  // rather than the first.
  const std::string someStart = text(
      "SELECT started_at FROM entries WHERE started_at LIKE '%.%' ORDER BY rowid LIMIT 1 "
      "OFFSET 500");
  const std::string someEnd = text(
      "SELECT ended_at FROM entries WHERE ended_at LIKE '%.%' ORDER BY rowid LIMIT 1 "
      "OFFSET 900");
  // A start text shared by two entries of different projects, so bounds can fall exactly on tied
  // starts.
  const std::string tiedStart = text(
      "SELECT a.started_at FROM entries a JOIN entries b ON a.started_at=b.started_at "
      "AND a.rowid<b.rowid AND a.project_id<>b.project_id LIMIT 1");
  const Instant lng = at(longStart), some = at(someStart), tied = at(tiedStart);
  const std::vector<std::pair<std::string, std::string>> periods = {
      {"", ""},
      {"2021-03-01T00:00:00+01:00", "2021-04-01T00:00:00+02:00"},
      {"2024-06-12T00:00:00+02:00", "2024-06-13T00:00:00+02:00"},
      {timestamp(lng + 30h), timestamp(lng + 31h)},  // inside one entry of several days
      {timestamp(some + 1ns), timestamp(some + 240h - 1ns)},
      {someEnd, timestamp(at(someEnd) + 72h)},  // starts where an entry ends
      {timestamp(at(someEnd) - 72h), someEnd},  // ends where an entry ends
      {timestamp(tied - 1h), tiedStart},        // ends where tied entries start
      {tiedStart, timestamp(tied + 1ns)},
      {"1990-01-01T00:00:00Z", "2100-01-01T00:00:00Z"},  // everything
      {"2000-01-01T00:00:00Z", "2001-01-01T00:00:00Z"},  // before every entry
  };
  // The projects checked are all of them, the one with the most entries, one of the tied projects,
  // and an archived project that has entries.
  std::vector<std::string> projects = {
      "",
      text("SELECT project_id FROM entries GROUP BY project_id ORDER BY COUNT(*) DESC LIMIT 1"),
      text("SELECT project_id FROM entries WHERE started_at=? ORDER BY project_id DESC LIMIT 1",
           tiedStart),
      text("SELECT id FROM projects WHERE archived_at IS NOT NULL AND id IN "
           "(SELECT project_id FROM entries) LIMIT 1"),
  };
  size_t compared = 0, clipped = 0;
  for (const auto& project : projects) {
    auto list = must(stateOf(app()).queryEntries(project, 0));
    for (const auto& [from, to] : periods) {
      SCOPED_TRACE(fmt::format("project {} from {} to {}", quote(project), from, to));
      // The expected result comes from clipping the whole project list, which the indexed
      // selection must equal field for field.
      auto want = from.empty() ? list : must(clipToPeriod(list, at(from), at(to)));
      auto got = must(stateOf(app()).reportEntries(project, from, to));
      EXPECT_EQ(fieldsOf(got), fieldsOf(want));
      compared += want.size();
      // An entry whose start or end equals a bound, written in UTC, was cut by that bound, so it
      // counts as clipped.
      for (const auto& e : want)
        clipped +=
            !from.empty() && (e.startedAt == timestamp(at(from)) || e.endedAt == timestamp(at(to)));
    }
  }
  // The periods select something, and cut through entries.
  EXPECT_GT(compared, 4000u) << compared;
  EXPECT_GE(clipped, 8u) << clipped;
}

}  // namespace
}  // namespace hb::test
