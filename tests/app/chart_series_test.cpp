// The chart series: each project's whole seconds and cents per local day or week, against a
// plain recomputation from the entries, across midnights and both clock changes.

#include <sqlite3.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <map>
#include <random>

#include "store/day_totals.hpp"
#include "support/in_zone.hpp"
#include "support/support.hpp"

namespace hb::test {
namespace {

using namespace std::chrono_literals;

// Day bounds from a first calendar day: `days` + 1 local midnights.
std::vector<Instant> dayBounds(int year, int month, int day, int days) {
  std::vector<Instant> out;
  for (int i = 0; i <= days; ++i) out.push_back(localMidnight(year, month, day + i));
  return out;
}

struct Amount {
  int64_t seconds = 0;
  Int128 cents = 0;
  bool operator==(const Amount&) const = default;
};
// (bucket index, project id) -> amount
using Table = std::map<std::pair<size_t, std::string>, Amount>;

// Every entry clipped to every bucket, as a report of that bucket alone would count it.
Table recompute(const std::vector<Entry>& entries, const std::vector<Instant>& bounds) {
  Table out;
  for (const auto& e : entries) {
    const Instant from = at(e.startedAt), to = at(e.endedAt);
    for (size_t i = 0; i + 1 < bounds.size(); ++i) {
      const Instant a = std::max(from, bounds[i]), b = std::min(to, bounds[i + 1]);
      if (a >= b) continue;
      const int64_t s = wholeSeconds(a, b);
      if (s == 0) continue;
      Amount& sum = out[{i, e.projectId}];
      sum.seconds += s;
      sum.cents += valueCents(s, e.rateCents);
    }
  }
  return out;
}

Table tableOf(const ChartSeries& series) {
  Table out;
  for (size_t i = 0; i < series.buckets.size(); ++i)
    for (const auto& p : series.buckets[i].projects)
      out[{i, series.projects.at(static_cast<size_t>(p.project)).projectId}] =
          Amount{p.seconds, p.valueCents};
  return out;
}

std::vector<std::string> boundTexts(const ChartSeries& series) {
  std::vector<std::string> out;
  for (const auto& b : series.buckets) out.push_back(b.startAt);
  if (!series.buckets.empty()) out.push_back(series.buckets.back().endAt);
  return out;
}
std::vector<std::string> texts(const std::vector<Instant>& bounds) {
  std::vector<std::string> out;
  for (Instant t : bounds) out.push_back(timestamp(t));
  return out;
}

class ChartSeriesTest : public ServiceTest {
 protected:
  // Random entries around `around`: many of them cross a midnight, some last more than a
  // day, some have nanosecond fractions; three projects at different rates.
  std::vector<Entry> randomEntries(Instant around, int n, uint64_t seed) {
    std::mt19937_64 rng(seed);
    if (projects.empty())
      projects = {makeProject("Alpha"), makeProject("Бета — длинное имя"), makeProject("Gamma")};
    const int64_t rates[] = {0, 7501, 12345};
    std::vector<Entry> out;
    for (int i = 0; i < n; ++i) {
      const auto offset = std::chrono::nanoseconds(
          static_cast<int64_t>(rng() % (20ULL * 24 * 3600 * 1'000'000'000ULL)));
      const Instant start = around - 10 * 24h +
                            (rng() % 3 ? std::chrono::floor<std::chrono::seconds>(offset) : offset);
      const auto length = rng() % 10 == 0
                              ? std::chrono::nanoseconds(rng() % (40ULL * 3600'000'000'000ULL))
                              : std::chrono::nanoseconds(rng() % (5ULL * 3600'000'000'000ULL));
      const Instant end = start + length + 1s;
      const size_t p = rng() % 3;
      out.push_back(makeEntry(projects[p].id, timestamp(start), timestamp(end), rates[p]));
    }
    return out;
  }
  std::vector<Project> projects;
};

TEST_F(ChartSeriesTest, DaysMatchAPlainRecomputationAcrossClockChanges) {
  InZone zone("Europe/Berlin");
  // Both clock changes of 2025 (30 March, 26 October), entries on either side of each.
  std::vector<Entry> entries = randomEntries(at("2025-03-30T12:00:00Z"), 250, 1);
  for (auto& e : randomEntries(at("2025-10-26T12:00:00Z"), 250, 2)) entries.push_back(e);
  struct Case {
    int year, month, day, days;
    const char* bucket;
  } cases[] = {{2025, 3, 23, 14, "day"},
               {2025, 10, 19, 14, "day"},
               {2025, 3, 17, 21, "week"},
               {2025, 10, 13, 21, "week"}};
  for (const auto& c : cases) {
    std::vector<Instant> bounds = dayBounds(c.year, c.month, c.day, c.days);
    if (std::string(c.bucket) == "week") {
      std::vector<Instant> weeks;
      for (size_t i = 0; i < bounds.size(); i += 7) weeks.push_back(bounds[i]);
      bounds = weeks;
    }
    SCOPED_TRACE(testing::Message() << c.month << "-" << c.day << " " << c.bucket);
    const auto series =
        must(app->GetChartSeries(timestamp(bounds.front()), timestamp(bounds.back()), c.bucket));
    EXPECT_EQ(boundTexts(series), texts(bounds));
    const Table want = recompute(entries, bounds);
    EXPECT_GE(want.size(), 2 * (bounds.size() - 1));  // most buckets hold time of several projects
    EXPECT_EQ(tableOf(series), want);

    // The period's totals are those of the report of the same period.
    std::map<std::string, Amount> report;
    for (const auto& e : must(app->GetReportEntries("", series.startAt, series.endAt))) {
      report[e.projectId].seconds += e.durationSeconds;
      report[e.projectId].cents += e.valueCents;
    }
    std::map<std::string, Amount> totals;
    for (const auto& p : series.projects) totals[p.projectId] = Amount{p.seconds, p.valueCents};
    EXPECT_EQ(totals, report);
  }
}

TEST_F(ChartSeriesTest, ClockChangeDaysAreTwentyThreeAndTwentyFiveHours) {
  InZone zone("Europe/Berlin");
  const Project p = makeProject("Alpha");
  // One entry over three whole local days around each change, at 3,600 cents an hour.
  struct Case {
    const char* start;  // a local midnight
    const char* end;    // three local days later
    int64_t middleHours;
  } cases[] = {{"2025-03-28T23:00:00Z", "2025-03-31T22:00:00Z", 23},
               {"2025-10-24T22:00:00Z", "2025-10-27T23:00:00Z", 25}};
  for (const auto& c : cases) {
    makeEntry(p.id, c.start, c.end, 3600);
    const auto series = must(app->GetChartSeries(c.start, c.end, "day"));
    ASSERT_EQ(series.buckets.size(), 3u) << c.start;
    const int64_t hours[] = {24, c.middleHours, 24};
    for (size_t i = 0; i < 3; ++i) {
      ASSERT_EQ(series.buckets[i].projects.size(), 1u);
      EXPECT_EQ(series.buckets[i].projects[0].seconds, hours[i] * 3600) << c.start << " " << i;
      EXPECT_EQ(series.buckets[i].projects[0].valueCents, hours[i] * 3600) << c.start << " " << i;
    }
  }
}

TEST_F(ChartSeriesTest, APieceIsCountedToTheSecondAndTheCent) {
  InZone zone("UTC");
  const Project p = makeProject("Alpha");
  // 23:59:59.75 to 00:00:01.5 the next day at 7,501 cents an hour: 0 whole seconds before
  // midnight, 1 after; a 30-minute piece of a day at an odd rate rounds half a cent up.
  makeEntry(p.id, "2025-05-01T23:59:59.75Z", "2025-05-02T00:00:01.5Z", 7501);
  makeEntry(p.id, "2025-05-02T23:30:00Z", "2025-05-03T00:30:00Z", 7501);
  const auto series =
      must(app->GetChartSeries("2025-05-01T00:00:00Z", "2025-05-04T00:00:00Z", "day"));
  const Table want = {{{1, p.id}, Amount{1 + 1800, valueCents(1, 7501) + valueCents(1800, 7501)}},
                      {{2, p.id}, Amount{1800, valueCents(1800, 7501)}}};
  EXPECT_EQ(tableOf(series), want);
  EXPECT_EQ(valueCents(1800, 7501), 3751);
}

TEST_F(ChartSeriesTest, WeeksStartOnMondayAndAllTimeCoversTheEntries) {
  InZone zone("America/New_York");
  const Project p = makeProject("Alpha");
  EXPECT_TRUE(must(app->GetChartSeries("", "", "week")).buckets.empty());
  // Wednesday 5 March and Tuesday 18 March 2025, local time.
  makeEntry(p.id, "2025-03-05T15:00:00Z", "2025-03-05T16:00:00Z", 6000);
  makeEntry(p.id, "2025-03-18T15:00:00Z", "2025-03-18T17:00:00Z", 6000);
  const auto series = must(app->GetChartSeries("", "", "week"));
  // Monday 3 March 00:00 EST, Monday 10 March 00:00 EDT (after the change of the 9th), 17 March.
  EXPECT_EQ(boundTexts(series),
            (std::vector<std::string>{"2025-03-03T05:00:00Z", "2025-03-10T04:00:00Z",
                                      "2025-03-17T04:00:00Z", "2025-03-18T17:00:00Z"}));
  const Table want = {{{0, p.id}, Amount{3600, 6000}}, {{2, p.id}, Amount{7200, 12000}}};
  EXPECT_EQ(tableOf(series), want);
  ASSERT_EQ(series.projects.size(), 1u);
  EXPECT_EQ(series.projects[0].projectName, "Alpha");
  EXPECT_EQ(series.projects[0].seconds, 10800);
}

TEST_F(ChartSeriesTest, RefusesBadInput) {
  InZone zone("UTC");
  struct Case {
    const char* startAt;
    const char* endAt;
    const char* bucket;
    const char* message;
  } cases[] = {
      {"2025-05-01", "2025-05-04T00:00:00Z", "day", "Choose a valid date range."},
      {"2025-05-01T00:00:00Z", "tomorrow", "day", "Choose a valid date range."},
      {"2025-05-04T00:00:00Z", "2025-05-01T00:00:00Z", "day", "Choose a valid date range."},
      {"2025-05-01T00:00:00Z", "2025-05-01T00:00:00Z", "week", "Choose a valid date range."},
      {"2025-05-01T00:00:00Z", "", "day", "Choose a valid date range."},
      {"2025-05-01T00:00:00Z", "2025-05-04T00:00:00Z", "month",
       "Choose days or weeks for the chart."},
      {"2025-05-01T00:00:00Z", "2025-05-04T00:00:00Z", "", "Choose days or weeks for the chart."},
      {"2020-01-01T00:00:00Z", "2025-01-01T00:00:00Z", "day", kTooManyBucketsMessage},
      {"1990-01-01T00:00:00Z", "2025-01-01T00:00:00Z", "week", kTooManyBucketsMessage},
  };
  for (const auto& c : cases) {
    auto r = app->GetChartSeries(c.startAt, c.endAt, c.bucket);
    ASSERT_FALSE(r) << c.startAt << " " << c.endAt << " " << c.bucket;
    EXPECT_EQ(r.error().message, c.message);
    EXPECT_TRUE(r.error().is(ErrorKind::Invalid));
  }
  // The longest periods that fit: a thousand days, and five years by week.
  EXPECT_EQ(must(app->GetChartSeries("2020-01-01T00:00:00Z", "2022-09-27T00:00:00Z", "day"))
                .buckets.size(),
            kMaxChartBuckets);
  EXPECT_TRUE(app->GetChartSeries("2020-01-01T00:00:00Z", "2025-01-01T00:00:00Z", "week"));
}


// The kept per-day totals against every entry read one by one (the service without its extra
// indexes): the same series to the second and the cent for random periods, through edits,
// deletes, another connection's writes, a restore and a change of zone.
class KeptDayTotals : public ChartSeriesTest {
 protected:
  // The whole answer: bounds, buckets and the period's list in its order.
  void expectKeptEqualsPlain(const std::string& from, const std::string& to, const char* bucket) {
    SCOPED_TRACE(testing::Message() << from << " " << to << " " << bucket);
    const auto kept = app->GetChartSeries(from, to, bucket);
    StateDoor::fastStorage(*app) = false;
    const auto plain = app->GetChartSeries(from, to, bucket);
    StateDoor::fastStorage(*app) = true;
    ASSERT_TRUE(kept) << kept.error().message;
    ASSERT_TRUE(plain) << plain.error().message;
    EXPECT_EQ(boundTexts(*kept), boundTexts(*plain));
    EXPECT_EQ(tableOf(*kept), tableOf(*plain));
    auto list = [](const ChartSeries& s) {
      std::vector<std::tuple<std::string, std::string, int64_t, Int128>> out;
      for (const auto& p : s.projects)
        out.emplace_back(p.projectId, p.projectName, p.seconds, p.valueCents);
      return out;
    };
    EXPECT_EQ(list(*kept), list(*plain));
    nonEmpty += !kept->projects.empty();
    // The kept totals answered: in step, and made for the zone in use.
    EXPECT_EQ(count("day_totals_pending"), 0);
    EXPECT_EQ(scalar("SELECT zone FROM day_totals_state"), store::dayTotalsStateKey());
  }

  // Random periods from March to November 2025: from a local midnight or any instant, of a few
  // hours to fifty days, by day or week; and all time.
  void comparePeriods(std::mt19937_64& rng, int n) {
    for (int i = 0; i < n; ++i) {
      Instant start = localMidnight(2025, 3, 15 + static_cast<int>(rng() % 230));
      if (rng() % 3 == 0) start += std::chrono::nanoseconds(rng() % (24ULL * 3600'000'000'000ULL));
      Instant end = rng() % 4 == 0
                        ? start + std::chrono::seconds(1 + rng() % (30 * 3600))
                        : localMidnight(2025, 3, 15 + static_cast<int>(rng() % 230) + 1);
      if (end <= start) end = start + std::chrono::days(1 + rng() % 50);
      expectKeptEqualsPlain(timestamp(start), timestamp(end), rng() % 2 ? "day" : "week");
    }
    expectKeptEqualsPlain("", "", "day");
    expectKeptEqualsPlain("", "", "week");
  }

  // Another connection's statements, which only the triggers in the file see.
  void rawExec(const std::string& sql) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open_v2(dir.file("tockly.sqlite").c_str(), &db, SQLITE_OPEN_READWRITE,
                              nullptr),
              SQLITE_OK);
    sqlite3_busy_timeout(db, 5000);
    char* msg = nullptr;
    const int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &msg);
    EXPECT_EQ(rc, SQLITE_OK) << sql << ": " << (msg ? msg : "");
    sqlite3_free(msg);
    sqlite3_close(db);
  }

  int nonEmpty = 0;
};

TEST_F(KeptDayTotals, EqualEveryEntryReadOneByOne) {
  InZone zone("Europe/Berlin");
  std::mt19937_64 rng(7);
  // Entries on both sides of both clock changes, many across midnight, some over a day long.
  std::vector<Entry> entries = randomEntries(at("2025-03-30T12:00:00Z"), 200, 11);
  for (auto& e : randomEntries(at("2025-10-26T12:00:00Z"), 200, 12)) entries.push_back(e);
  for (auto& e : randomEntries(at("2025-07-01T12:00:00Z"), 100, 13)) entries.push_back(e);
  comparePeriods(rng, 40);
  EXPECT_GT(count("day_totals"), 100);
  EXPECT_GT(count("day_totals_apart"), 20);
  // Both kinds of entries apart: within one week, and across a week's start.
  EXPECT_GT(std::stoi(scalar("SELECT COUNT(*) FROM day_totals_apart WHERE week IS NOT NULL")), 5);
  EXPECT_GT(std::stoi(scalar("SELECT COUNT(*) FROM day_totals_apart WHERE week IS NULL")), 5);

  // Edits that move entries across midnights and between projects and rates, and deletes.
  for (int i = 0; i < 60; ++i) {
    Entry& e = entries[rng() % entries.size()];
    if (e.id.empty()) continue;
    if (rng() % 4 == 0) {
      must(app->DeleteEntry(e.id));
      e.id.clear();
      continue;
    }
    const Instant start =
        at(e.startedAt) + std::chrono::minutes(static_cast<int64_t>(rng() % 1441) - 720);
    e.startedAt = timestamp(start);
    e.endedAt = timestamp(start + std::chrono::seconds(1 + rng() % (30 * 3600)));
    e.projectId = projects[rng() % projects.size()].id;
    e.rateCents = static_cast<int64_t>(rng() % 20000);
    e = must(app->SaveEntry(e));
  }
  comparePeriods(rng, 30);

  // Another connection adds an entry across the spring change's night, moves one and deletes
  // one.
  std::vector<std::string> live;
  for (const auto& e : entries)
    if (!e.id.empty()) live.push_back(e.id);
  ASSERT_GE(live.size(), 2u);
  const std::string moved = live[0], gone = live[1];
  rawExec("INSERT INTO entries(id,project_id,description,started_at,ended_at,rate_cents,"
          "created_at,updated_at) VALUES('raw-1','" + projects[0].id +
          "','','2025-03-29T22:30:00Z','2025-03-30T01:15:00Z',9999,"
          "'2025-03-30T01:15:00Z','2025-03-30T01:15:00Z');"
          "UPDATE entries SET started_at='2025-10-25T21:59:59.5Z',ended_at='2025-10-26T00:00:00Z'"
          " WHERE id='" + moved + "';"
          "DELETE FROM entries WHERE id='" + gone + "';");
  EXPECT_GT(count("day_totals_pending"), 0);
  comparePeriods(rng, 20);

  // A restore replaces every row; the totals are made again from the restored ones.
  const std::string copy = std::filesystem::path(must(app->CreateBackup())).filename();
  clock.advance(std::chrono::seconds(1));
  for (int i = 0; i < 20; ++i) {
    Entry& e = entries[rng() % entries.size()];
    if (!e.id.empty()) must(app->DeleteEntry(e.id));
    e.id.clear();
  }
  for (auto& e : randomEntries(at("2025-08-01T12:00:00Z"), 50, 14)) entries.push_back(e);
  comparePeriods(rng, 10);
  must(app->RestoreBackup(copy));
  comparePeriods(rng, 20);

  // Another zone: the totals are made again for it, and again for the first one.
  {
    InZone other("America/New_York");
    comparePeriods(rng, 20);
  }
  comparePeriods(rng, 10);
  EXPECT_GT(nonEmpty, 80);
}

// By week, the buckets that are whole weeks are read from the kept week rows and the partial
// ones from day rows: periods aligned to Mondays or not, across a new year and both clock
// changes, before and after edits that move entries between weeks.
TEST_F(KeptDayTotals, WholeWeeksAcrossAYearAndClockChangesEqualEveryEntry) {
  InZone zone("Europe/Berlin");
  std::vector<Entry> entries = randomEntries(at("2025-10-26T12:00:00Z"), 150, 21);
  for (auto& e : randomEntries(at("2025-12-31T23:00:00Z"), 150, 22)) entries.push_back(e);
  for (auto& e : randomEntries(at("2026-03-29T12:00:00Z"), 150, 23)) entries.push_back(e);
  const auto comparePeriods = [&] {
    // from a Wednesday to a Wednesday; Monday to Monday (whole weeks only); a Monday to a
    // Sunday noon across the new year; mid-morning to mid-afternoon; a single whole week
    // inside nine days; half a year.
    const std::pair<Instant, Instant> periods[] = {
        {localMidnight(2025, 10, 1), localMidnight(2026, 4, 15)},
        {localMidnight(2025, 10, 20), localMidnight(2026, 1, 5)},
        {localMidnight(2025, 12, 22), localMidnight(2026, 1, 11) + 12h},
        {localMidnight(2025, 12, 17) + 10h, localMidnight(2026, 1, 14) + 15h + 30min},
        {localMidnight(2026, 3, 21), localMidnight(2026, 3, 30)},
        {localMidnight(2025, 10, 1) + 1ns, localMidnight(2026, 4, 1) - 1ns},
    };
    for (const auto& [from, to] : periods) {
      expectKeptEqualsPlain(timestamp(from), timestamp(to), "week");
      expectKeptEqualsPlain(timestamp(from), timestamp(to), "day");
    }
    expectKeptEqualsPlain("", "", "week");
    // The week rows count the day rows' entries and those apart within one week; the series
    // above show their sums right.
    int64_t weekEntries = 0;
    {
      auto s = stateOf(*app).conn();
      ASSERT_TRUE(store::readWeekTotals(*s, INT64_MIN, INT64_MAX, [&](const store::DayTotal& w) {
        weekEntries += w.entries;
      }));
    }
    EXPECT_EQ(weekEntries,
              std::stoll(scalar("SELECT sum(entries) FROM day_totals")) +
                  std::stoll(scalar("SELECT count(*) FROM day_totals_apart WHERE week IS NOT NULL")));
  };
  comparePeriods();
  EXPECT_GT(count("day_totals_week"), 8);  // a row per week of the three stretches

  // Entries moved by up to four days (into other weeks and years), and some deleted.
  std::mt19937_64 rng(24);
  for (int i = 0; i < 80; ++i) {
    Entry& e = entries[rng() % entries.size()];
    if (e.id.empty()) continue;
    if (rng() % 5 == 0) {
      must(app->DeleteEntry(e.id));
      e.id.clear();
      continue;
    }
    const Instant start =
        at(e.startedAt) + std::chrono::minutes(static_cast<int64_t>(rng() % 11521) - 5760);
    e.startedAt = timestamp(start);
    e.endedAt = timestamp(start + std::chrono::seconds(1 + rng() % (6 * 3600)));
    e = must(app->SaveEntry(e));
  }
  comparePeriods();
  EXPECT_GT(nonEmpty, 20);
}

// A file written without the service's knowledge of local days (the triggers alone) and then
// opened in another zone answers for the new zone at once.
TEST_F(KeptDayTotals, AreMadeAgainWhenMissingOrForAnotherZone) {
  InZone zone("Asia/Tokyo");
  const Project p = makeProject("Alpha");
  // 23:30 to 00:30 in Tokyo, within one day in UTC; 09:00 to 10:00 in Tokyo.
  makeEntry(p.id, "2025-05-01T14:30:00Z", "2025-05-01T15:30:00Z", 3600);
  makeEntry(p.id, "2025-05-02T00:00:00Z", "2025-05-02T01:00:00Z", 3600);
  expectKeptEqualsPlain("2025-04-30T15:00:00Z", "2025-05-03T15:00:00Z", "day");
  EXPECT_EQ(count("day_totals_apart"), 1);
  {
    InZone utc("UTC");
    expectKeptEqualsPlain("2025-05-01T00:00:00Z", "2025-05-03T00:00:00Z", "day");
    EXPECT_EQ(count("day_totals_apart"), 0);
    const auto series =
        must(app->GetChartSeries("2025-05-01T00:00:00Z", "2025-05-03T00:00:00Z", "day"));
    const Table want = {{{0, p.id}, Amount{3600, 3600}}, {{1, p.id}, Amount{3600, 3600}}};
    EXPECT_EQ(tableOf(series), want);
  }
  rawExec("DROP TABLE day_totals");
  expectKeptEqualsPlain("2025-04-30T15:00:00Z", "2025-05-03T15:00:00Z", "day");
  EXPECT_EQ(count("day_totals"), 1);
  EXPECT_EQ(count("day_totals_apart"), 1);
}

// A file whose kept totals were made by an earlier version is made again before a chart by
// week reads it: one that kept no week rows (its day rows alone took in later changes), and one
// whose week rows left out the entries across a midnight.
TEST_F(KeptDayTotals, TotalsMadeByEarlierVersionsAreMadeAgain) {
  InZone zone("Europe/Berlin");
  const Project p = makeProject("Alpha");
  makeEntry(p.id, "2025-05-06T08:00:00Z", "2025-05-06T09:00:00Z", 3600);
  // Wednesday 23:00 to Thursday 01:00: across a midnight, within the week.
  makeEntry(p.id, "2025-05-07T21:00:00Z", "2025-05-07T23:00:00Z", 3600);
  for (const std::string suffix : {"", " +weeks"}) {
    SCOPED_TRACE(suffix);
    expectKeptEqualsPlain("2025-05-05T00:00:00+02:00", "2025-05-19T00:00:00+02:00", "week");
    // As such a version leaves the file: its own key, and week rows out of step.
    rawExec("UPDATE day_totals_state SET zone='" + store::localZoneKey() + suffix +
            "'; DELETE FROM day_totals_week; UPDATE day_totals_apart SET week=NULL;");
    expectKeptEqualsPlain("2025-05-05T00:00:00+02:00", "2025-05-19T00:00:00+02:00", "week");
    EXPECT_EQ(count("day_totals_week"), 1);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM day_totals_apart WHERE week IS NOT NULL"), "1");
  }
}

// A snapshot carries no part of the kept totals.
TEST_F(KeptDayTotals, SnapshotsLeaveThemOut) {
  const Project p = makeProject("Alpha");
  makeEntry(p.id, "2025-05-01T10:00:00Z", "2025-05-01T11:00:00Z", 3600);
  const std::string copy = must(app->CreateBackup());
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open_v2(copy.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
  sqlite3_stmt* st = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(db,
                               "SELECT COUNT(*) FROM sqlite_schema WHERE name LIKE 'day_totals%'",
                               -1, &st, nullptr),
            SQLITE_OK);
  ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
  EXPECT_EQ(sqlite3_column_int64(st, 0), 0);
  sqlite3_finalize(st);
  sqlite3_close(db);
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM sqlite_schema WHERE name LIKE 'day_totals%'"),
            std::to_string(store::dayTotalsObjects().size()));
}

}  // namespace
}  // namespace hb::test
