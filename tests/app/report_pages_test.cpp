// The report a page at a time: the pages read one after another give exactly the rows of
// GetReportEntries with the same billed figures, whatever the page size, period, project and
// rounding rules; the summary's totals are the sums of those rows. The suite runs in
// Europe/Berlin.

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <tuple>

#include "core/rounding.hpp"
#include "store/storage_speed.hpp"
#include "support/generated.hpp"
#include "support/support.hpp"

namespace hb::test {
namespace {

using namespace std::chrono_literals;

using ReportRow = std::tuple<std::string, std::string, std::string, std::string, std::string,
                       std::string, int64_t, int64_t, int64_t, int64_t, int64_t>;

std::vector<ReportRow> rowsOf(const std::vector<ReportEntry>& entries) {
  std::vector<ReportRow> out;
  for (const auto& e : entries)
    out.emplace_back(e.id, e.projectId, e.projectName, e.description, e.startedAt, e.endedAt,
                     e.durationSeconds, e.rateCents, e.valueCents, e.billedDurationSeconds,
                     e.billedValueCents);
  return out;
}

// Every page from the first, following the cursors; every page but the last is full.
std::vector<ReportEntry> allPages(App& app, const std::string& projectId, const std::string& from,
                                  const std::string& to, int64_t limit) {
  // Each page is appended in order, so the joined list keeps the order the pages came in; the
  // first request passes an empty cursor, and each later one passes the nextCursor of the page
  // before.
  std::vector<ReportEntry> out;
  std::string cursor;
  for (;;) {
    auto page = must(app.GetReportPage(projectId, from, to, cursor, limit));
    EXPECT_LE(std::ssize(page.items), limit);
    for (auto& e : page.items) out.push_back(std::move(e));
    // An empty nextCursor marks the last page, which alone may hold fewer than limit rows.
    if (page.nextCursor.empty()) break;
    EXPECT_EQ(std::ssize(page.items), limit) << "a page before the last is not full";
    // A short page that still names a next cursor has already failed the check above; stopping
    // here keeps the loop from running on after that failure.
    if (std::ssize(page.items) != limit) break;
    cursor = page.nextCursor;
  }
  return out;
}

// The summary the rows of the whole report add up to.
ReportSummary sumOf(const std::vector<ReportEntry>& rows, bool rounded) {
  // The entry count and the four totals are plain sums over the rows; rounded is not taken from
  // the rows' figures but passed in, from anyRounded.
  ReportSummary s;
  s.entries = std::ssize(rows);
  for (const auto& r : rows) {
    s.durationSeconds += r.durationSeconds;
    s.valueCents += r.valueCents;
    s.billedDurationSeconds += r.billedDurationSeconds;
    s.billedValueCents += r.billedValueCents;
  }
  s.rounded = rounded;
  return s;
}

auto fieldsOf(const ReportSummary& s) {
  // The fields are listed one by one so that two summaries compare with one EXPECT_EQ, and a
  // failure prints both sets of values.
  return std::make_tuple(s.entries, s.durationSeconds, s.valueCents, s.billedDurationSeconds,
                         s.billedValueCents, s.rounded);
}

// Whether a rule rounds any of the rows.
bool anyRounded(App& app, const std::vector<ReportEntry>& rows) {
  // ruleFor gives the rule the book holds for a row's project, and any_of is true if that rule
  // rounds for at least one row, so an empty report is never counted as rounded.
  const RuleBook book(must(app.GetRoundingRules()));
  return std::ranges::any_of(rows, [&](const auto& r) { return book.ruleFor(r.projectId).rounds(); });
}

// Builds a rule from its mode, its step in minutes and what it applies per, "entry" or "day" in
// these tests.
RoundingRule ruleOf(std::string mode, int64_t minutes, std::string per) {
  return RoundingRule{std::move(mode), minutes, std::move(per)};
}

// ---- on a small hand-made file

class ReportPages : public ServiceTest {
 protected:
  void SetUp() override {
    ServiceTest::SetUp();
    alpha = makeProject("Alpha");
    beta = makeProject("Beta");
    // Berlin is UTC+1 in March: 23:00Z is midnight. Alpha has several entries a day, one
    // across midnight, two with the same start as a Beta entry.
    for (int day = 9; day <= 12; ++day) {
      // Four entries a day alternate Alpha (i = 0, 2) and Beta (i = 1, 3), starting at 07:00,
      // 10:05, 13:10 and 16:15 UTC. The end adds the day to the minutes, so on 10 March i = 0 runs
      // 07:00:00–08:10:00 (4200 s) and i = 2 runs 13:10:00–14:24:22 (4462 s).
      for (int i = 0; i < 4; ++i) {
        const auto start = fmt::format("2025-03-{:02}T{:02}:{:02}:00Z", day, 7 + 3 * i, 5 * i);
        const auto end = fmt::format("2025-03-{:02}T{:02}:{:02}:{:02}Z", day, 8 + 3 * i,
                                     7 * i + day, 11 * i);
        made.push_back(makeEntry(i % 2 ? beta.id : alpha.id, start, end, 7000 + 333 * i));
      }
      // Starts a quarter second past 22:40 UTC and ends at 23:20:07, so each of these entries
      // crosses Berlin midnight and has a part in two local days.
      made.push_back(makeEntry(alpha.id, fmt::format("2025-03-{:02}T22:40:00.25Z", day),
                               fmt::format("2025-03-{:02}T23:20:07Z", day), 9001));
    }
    // Has the same 07:00 start on 10 March as Alpha's first entry of that day, so the report holds
    // two rows with equal starts.
    made.push_back(makeEntry(beta.id, "2025-03-10T07:00:00Z", "2025-03-10T07:31:00Z", 5000));
    // Also starts at 07:00, here on 11 March, and lasts one minute.
    made.push_back(makeEntry(alpha.id, "2025-03-11T07:00:00Z", "2025-03-11T07:01:00Z", 5000));
    // A start and end stored with an offset sort by their local time, half a day from their
    // instant (12:30Z), as files written by earlier versions may hold them.
    Entry shifted = makeEntry(alpha.id, "2025-03-10T12:30:00Z", "2025-03-10T13:05:00Z", 6100);
    // The row is rewritten straight in the database, past the app, so its start and end keep the
    // +11:00 offset; 23:30+11:00 is 12:30Z, the instant makeEntry gave it.
    auto s = stateOf(*app).conn();
    must(s->run("UPDATE entries SET started_at='2025-03-10T23:30:00+11:00',"
                "ended_at='2025-03-11T00:05:00+11:00' WHERE id=?",
                shifted.id));
  }
  Project alpha, beta;
  // Every entry made in SetUp except the shifted one, which is not kept here.
  std::vector<Entry> made;
};

TEST_F(ReportPages, PagesJoinedAreTheReportWithItsBilledFigures) {
  const std::vector<std::pair<std::string, std::string>> periods = {
      {"", ""},
      {"2025-03-09T23:00:00Z", "2025-03-11T23:00:00Z"},      // two local days
      {"2025-03-10T10:02:30Z", "2025-03-12T07:30:00.5Z"},    // cutting entries at both ends
      {"2025-03-10T23:00:00Z", "2025-03-10T23:10:00Z"},      // inside one entry past midnight
      {"2025-03-01T00:00:00+01:00", "2025-03-02T00:00:00+01:00"},  // before every entry
  };
  const std::vector<std::pair<const char*, std::vector<std::pair<bool, RoundingRule>>>> ruleSets =
      {
          {"no rule", {}},
          {"up 15 per entry", {{false, ruleOf("up", 15, "entry")}}},
          {"nearest 6 per day", {{false, ruleOf("nearest", 6, "day")}}},
          {"down 30 per day, Beta up 10 per entry",
           {{false, ruleOf("down", 30, "day")}, {true, ruleOf("up", 10, "entry")}}},
          {"Beta alone up 15 per day", {{true, ruleOf("up", 15, "day")}}},
      };
  // Counts the rows of every whole report compared; more than 200 shows the periods and projects
  // were not mostly empty.
  size_t compared = 0;
  for (const auto& [name, rules] : ruleSets) {
    // Each rule set starts from the default "off" and no Beta rule, so the rules of the set before
    // do not carry over.
    must(app->SetRoundingRule("", ruleOf("off", 15, "entry")));
    must(app->SetRoundingRule(beta.id, std::nullopt));
    for (const auto& [onBeta, r] : rules) must(app->SetRoundingRule(onBeta ? beta.id : "", r));
    for (const auto& [from, to] : periods) {
      for (const std::string& projectId : {std::string(), alpha.id, beta.id}) {
        const auto whole = must(app->GetReportEntries(projectId, from, to));
        // Computed once per report, from the rules now in force and the rows of the whole report.
        const bool rounded = anyRounded(*app, whole);
        // A page of 1 puts every row on its own page, so every cursor is followed; 1000, the
        // largest page allowed, holds each report here in one page.
        for (int64_t limit : {1, 2, 5, 1000}) {
          SCOPED_TRACE(fmt::format("{}; {} – {}; project {}; pages of {}", name, from, to,
                                   projectId, limit));
          // Rows are compared with every billed figure, so a per-day rounding has to land on the
          // same row whatever the page edges.
          EXPECT_EQ(rowsOf(allPages(*app, projectId, from, to, limit)), rowsOf(whole));
        }
        SCOPED_TRACE(fmt::format("{}; {} – {}; project {}", name, from, to, projectId));
        // The summary is asked for separately and must equal the sums over the unpaged rows.
        EXPECT_EQ(fieldsOf(must(app->GetReportSummary(projectId, from, to))),
                  fieldsOf(sumOf(whole, rounded)));
        compared += whole.size();
      }
    }
  }
  EXPECT_GT(compared, 200u);
}

TEST_F(ReportPages, PerDayRoundingOfADaySplitOverPagesIsCarriedByItsLastEntry) {
  must(app->SetRoundingRule("", ruleOf("up", 30, "day")));
  const std::string from = "2025-03-09T23:00:00Z", to = "2025-03-10T23:00:00Z";
  // Alpha's 10 March in Berlin: 7:00–8:10, 12:30–13:05 (stored with an offset), 13:10–14:24:22,
  // 22:40:00.25 to midnight, and 9 March's 22:40 entry from midnight on (clipped).
  const std::map<std::string, int64_t> worked = {
      {"2025-03-10T07:00:00Z", 4200},         {"2025-03-10T12:30:00Z", 2100},
      {"2025-03-10T13:10:00Z", 4462},         {"2025-03-10T22:40:00.25Z", 1199},
      {"2025-03-09T23:00:00Z", 1207},
  };
  // The day's worked total: 4200 + 2100 + 4462 + 1199 + 1207 = 13168 seconds, about 219.5 minutes.
  int64_t day = 0;
  for (const auto& [start, seconds] : worked) day += seconds;
  ASSERT_EQ(day, 13168);
  // One row a page: no page holds another entry of the day, yet the latest start carries the
  // day's rounding up to 4 hours.
  std::string cursor;
  std::map<std::string, std::pair<int64_t, int64_t>> got;  // start: worked, billed
  // At most ten requests of one row each; the five rows end the loop through an empty nextCursor,
  // and the size check below catches any rows beyond them.
  for (int pages = 0; pages < 10; ++pages) {
    auto page = must(app->GetReportPage(alpha.id, from, to, cursor, 1));
    ASSERT_EQ(page.items.size(), 1u);
    const auto& r = page.items[0];
    // Starts are parsed and formatted again, so the shifted entry's +11:00 start becomes
    // 2025-03-10T12:30:00Z, the key used in worked.
    got[timestamp(*parseRFC3339(r.startedAt))] = {r.durationSeconds, r.billedDurationSeconds};
    if (page.nextCursor.empty()) break;
    cursor = page.nextCursor;
  }
  ASSERT_EQ(got.size(), worked.size());
  for (const auto& [start, seconds] : worked) {
    SCOPED_TRACE(start);
    ASSERT_TRUE(got.contains(start));
    EXPECT_EQ(got[start].first, seconds);
    // Up 30 per day lifts 13168 s to 14400 s (4 hours). The row with the latest start,
    // 22:40:00.25, bills 1199 + 1232 = 2431 s, and every other row bills just its own worked time.
    const int64_t carried = start == "2025-03-10T22:40:00.25Z" ? 4 * 3600 - day : 0;
    EXPECT_EQ(got[start].second, seconds + carried);
  }
}

TEST_F(ReportPages, ACursorStillLeadsOnWhenItsEntryIsDeletedOrOneIsAdded) {
  // Read before the changes, so whole[3], whole[4] and whole[5] are the rows that followed the
  // first page then.
  const auto whole = must(app->GetReportEntries("", "", ""));
  auto first = must(app->GetReportPage("", "", "", "", 3));
  ASSERT_EQ(first.items.size(), 3u);
  // Deletes the last row of the first page, the row the cursor leads on from.
  must(app->DeleteEntry(first.items[2].id));
  // Added before the cursor's place: not on the pages after it.
  makeEntry(beta.id, "2025-03-20T10:00:00Z", "2025-03-20T11:00:00Z");
  const auto next = must(app->GetReportPage("", "", "", first.nextCursor, 3));
  ASSERT_EQ(next.items.size(), 3u);
  // The next page still holds rows 4 to 6 of the report as it was first read.
  for (size_t i = 0; i < 3; ++i) EXPECT_EQ(next.items[i].id, whole[3 + i].id);
}

TEST_F(ReportPages, BadArgumentsAreRefusedByName) {
  const auto cursor = must(app->GetReportPage("", "", "", "", 2)).nextCursor;
  ASSERT_FALSE(cursor.empty());
  // Each case names the field its error is given for; an empty field marks an error about the
  // period, which the summary must refuse with the same text.
  struct Case {
    std::string from, to, cursor;
    int64_t limit;
    const char* field;
    const char* message;
  } cases[] = {
      {"", "", "", 0, "limit", "Choose a page of 1 to 1000 entries."},
      {"", "", "", -5, "limit", "Choose a page of 1 to 1000 entries."},
      {"", "", "", 1001, "limit", "Choose a page of 1 to 1000 entries."},
      {"", "2025-03-11T00:00:00Z", "", 10, "", "Choose a valid date range."},
      {"2025-03-11T00:00:00Z", "2025-03-10T00:00:00Z", "", 10, "", "Choose a valid date range."},
      {"2025-03-10", "2025-03-11T00:00:00Z", "", 10, "", "Choose a valid date range."},
      {"", "", "garbage", 10, "cursor", "The report page to continue from is not valid."},
      {"", "", "12|not a time|x", 10, "cursor", "The report page to continue from is not valid."},
      {"", "", "|2025-03-10T10:00:00Z|x", 10, "cursor",
       "The report page to continue from is not valid."},
      {"", "", "1x|2025-03-10T10:00:00Z|x", 10, "cursor",
       "The report page to continue from is not valid."},
      {"", "", "99999999999999999999|2025-03-10T10:00:00Z|x", 10, "cursor",
       "The report page to continue from is not valid."},
      {"", "", "12|2025-03-10T10:00:00Z", 10, "cursor",
       "The report page to continue from is not valid."},
  };
  // The rejected cursors have an empty or non-numeric first part, a first part too large for
  // int64, an unreadable time, or fewer than three '|'-separated parts.
  for (const auto& c : cases) {
    SCOPED_TRACE(fmt::format("{} {} {} {}", c.from, c.to, c.cursor, c.limit));
    auto r = app->GetReportPage("", c.from, c.to, c.cursor, c.limit);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message, c.message);
    EXPECT_EQ(r.error().field, c.field);
    // Only period errors apply to the summary, which takes no cursor or limit.
    if (std::string(c.field).empty()) {
      EXPECT_EQ(errorOf(app->GetReportSummary("", c.from, c.to)), c.message);
    }
  }
  // The largest page and a cursor with a project id holding the separator are fine.
  EXPECT_EQ(must(app->GetReportPage("", "", "", "", 1000)).items.size(),
            must(app->GetReportEntries("", "", "")).size());
  // A cursor with a '|' inside the part after the time is accepted and a page is returned.
  EXPECT_TRUE(app->GetReportPage("", "", "", "12|2025-03-10T10:00:00Z|a|b", 10));
  // An unknown project has an empty report.
  EXPECT_TRUE(must(app->GetReportPage("no such project", "", "", "", 10)).items.empty());
  // The summary of an unknown project also counts no entries rather than failing.
  EXPECT_EQ(must(app->GetReportSummary("no such project", "", "")).entries, 0);
}

// ---- on a generated file with equal starts, timer fractions and entries of several days

class ReportPagesGenerated : public ::testing::Test {
 protected:
  // The 3000-entry file is generated once for the whole suite and shared by its tests, which
  // change its rounding rules; one of them replaces its App.
  static void SetUpTestSuite() {
    datagen::Spec spec;
    spec.entries = 3000;
    spec.projects = 12;
    spec.years = 2;
    spec.seed = 29;
    spec.ties = 0.04;
    file_ = std::make_unique<GeneratedService>(spec);
  }
  static void TearDownTestSuite() { file_.reset(); }

  App& app() { return *file_->app; }

  // Runs a query straight on the file's connection and returns the first column of its first row
  // as text; a query that yields no row throws.
  std::string text(const std::string& sql) {
    auto s = stateOf(*file_->app).conn();
    auto st = must(s->query(sql));
    if (!must(st.step())) throw std::runtime_error("no row: " + sql);
    return st.text(0);
  }

  // Static, so it lives across the suite's tests; the reset in TearDownTestSuite closes it.
  static inline std::unique_ptr<GeneratedService> file_;
};

TEST_F(ReportPagesGenerated, PagesAndSummaryMatchTheWholeReportUnderEachRule) {
  // The project with the most entries, and the fourth by count, the one whose own rule each rule
  // set sets or clears.
  const std::string busiest =
      text("SELECT project_id FROM entries GROUP BY project_id ORDER BY COUNT(*) DESC LIMIT 1");
  const std::string other =
      text("SELECT project_id FROM entries GROUP BY project_id ORDER BY COUNT(*) DESC LIMIT 1 "
           "OFFSET 3");
  // The second period runs from a +01:00 to a +02:00 offset, so it spans the change of Berlin's
  // clocks to summer time.
  const std::vector<std::pair<std::string, std::string>> periods = {
      {"", ""},
      {"2024-03-01T00:00:00+01:00", "2024-04-01T00:00:00+02:00"},  // over the clock change
      {"2024-06-12T09:30:00Z", "2024-06-20T13:45:10.5Z"},
  };
  const std::vector<std::tuple<const char*, RoundingRule, std::optional<RoundingRule>>> ruleSets =
      {
          {"off", ruleOf("off", 15, "entry"), std::nullopt},
          {"nearest 6 per day, one project up 15 per entry", ruleOf("nearest", 6, "day"),
           ruleOf("up", 15, "entry")},
          {"one project down 10 per day", ruleOf("off", 15, "entry"), ruleOf("down", 10, "day")},
      };
  // A std::nullopt own rule clears any rule the other project had from the set before.
  for (const auto& [name, defaultRule, own] : ruleSets) {
    must(app().SetRoundingRule("", defaultRule));
    must(app().SetRoundingRule(other, own));
    for (const auto& [from, to] : periods) {
      for (const std::string& projectId : {std::string(), busiest, other}) {
        SCOPED_TRACE(fmt::format("{}; {} – {}; project {}", name, from, to, projectId));
        const auto whole = must(app().GetReportEntries(projectId, from, to));
        EXPECT_EQ(fieldsOf(must(app().GetReportSummary(projectId, from, to))),
                  fieldsOf(sumOf(whole, anyRounded(app(), whole))));
        // Two page sizes, so the page edges fall on different rows.
        for (int64_t limit : {37, 500}) {
          SCOPED_TRACE(limit);
          EXPECT_EQ(rowsOf(allPages(app(), projectId, from, to, limit)), rowsOf(whole));
        }
      }
    }
  }
}

TEST_F(ReportPagesGenerated, WithoutTheExtraIndexesThePagesAreTheSame) {
  // A per-day rule, so the billed figures depend on every row of a day, across page edges.
  must(app().SetRoundingRule("", ruleOf("up", 5, "day")));
  const auto indexed = rowsOf(allPages(app(), "", "", "", 250));
  ASSERT_GT(indexed.size(), 2900u);
  const std::string path = file_->path;
  // The file is closed so a new App can open it; the storage speedups are off only while NewApp
  // opens it, so that App is built without them.
  must(stateOf(*file_->app).close());
  setStorageSpeedups(false);
  auto plain = NewApp(path);
  // Turned back on before the open's result is checked, so a failed open does not leave the switch
  // off for the tests after.
  setStorageSpeedups(true);
  file_->app = must(std::move(plain));
  // The unindexed App gives the same pages as the indexed one, and its pages equal its own unpaged
  // report.
  EXPECT_EQ(rowsOf(allPages(app(), "", "", "", 250)), indexed);
  EXPECT_EQ(rowsOf(allPages(app(), "", "", "", 250)),
            rowsOf(must(app().GetReportEntries("", "", ""))));
}

}  // namespace
}  // namespace hb::test
