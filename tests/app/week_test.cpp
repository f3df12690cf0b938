// The week timesheet and the day timeline: sums against a plain recomputation over random
// entries in zones with clock changes, splits at local midnight, the timer, the untracked
// active time from scripted idle samples, and refused input.

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <map>
#include <functional>
#include <random>
#include <strings.h>

#include "app/activity.hpp"
#include "support/in_zone.hpp"
#include "support/support.hpp"

namespace hb::test {
namespace {

using namespace std::chrono_literals;
using std::chrono::milliseconds;
using std::chrono::seconds;

// An entry's value the plain way: seconds × rate / 3600, half a cent up.
int64_t plainCents(int64_t secondsWorked, int64_t rate) {
  // Adding 1800, half of 3600, before the integer division rounds half a cent up for non-negative
  // products: 5400 s at 7501 gives (40,505,400 + 1800) / 3600 = 11252.
  return (secondsWorked * rate + 1800) / 3600;
}

// Every week test starts from the same fixed clock, so nothing it computes depends on the real
// time.
class WeekTest : public ServiceTest {
 protected:
  void SetUp() override {
    ServiceTest::SetUp();
    clock.set("2026-01-01T00:00:00Z");
  }
};

// ---- The week, against a recomputation

TEST_F(WeekTest, RandomEntriesSumAsAPlainRecomputationAcrossBothClockChanges) {
  // dayHours is the expected length of each local day: 23 on the Sunday the clocks go forward and
  // 25 on the Sunday they go back.
  struct Week {
    const char* zone;
    int year, month, day;  // the Monday
    int dayHours[7];       // each day's length
  } weeks[] = {
      {"Europe/Berlin", 2025, 3, 24, {24, 24, 24, 24, 24, 24, 23}},
      {"Europe/Berlin", 2025, 10, 20, {24, 24, 24, 24, 24, 24, 25}},
      {"Europe/Berlin", 2025, 6, 9, {24, 24, 24, 24, 24, 24, 24}},
      {"America/New_York", 2025, 3, 3, {24, 24, 24, 24, 24, 24, 23}},
      {"America/New_York", 2025, 10, 27, {24, 24, 24, 24, 24, 24, 25}},
  };
  // The names differ in letter case so the sort check below covers case-insensitive order; one
  // project has a rate of zero.
  const Project projects[] = {makeProject("alpha", 7501), makeProject("Beta", 12345),
                              makeProject("gamma", 0)};
  for (const auto& w : weeks) {
    InZone zone(w.zone);
    SCOPED_TRACE(w.zone + std::string(" ") + std::to_string(w.month) + "/" + std::to_string(w.day));
    std::array<Instant, 8> days;
    // days[7] is the next Monday's midnight, so day d covers [days[d], days[d+1]). w.day + d can
    // pass the month's end (October 27 plus 7), and the length checks rely on localMidnight
    // carrying it into November.
    for (int d = 0; d < 8; ++d) days[d] = localMidnight(w.year, w.month, w.day + d);
    for (int d = 0; d < 7; ++d)
      EXPECT_TRUE(days[d + 1] - days[d] == std::chrono::hours(w.dayHours[d])) << "day " << d;

    // Entries from two days before the week to two days after it, some of them a day and a
    // half long, with fractions of a second; rates of odd cents.
    must(stateOf(*app).conn()->exec("DELETE FROM entries"));
    // The seed comes from the week, so each week gets its own repeatable set of entries.
    std::mt19937_64 rng(w.day * 100 + w.month);
    struct Made {
      std::string projectId;
      Instant from, to;
      int64_t rate;
    };
    std::vector<Made> made;
    for (int i = 0; i < 80; ++i) {
      const auto& p = projects[rng() % 3];
      // Starts fall anywhere in the 11 days from 48 hours before the week: two days before, the
      // seven days, two days after.
      const Instant from = days[0] - 48h + std::chrono::nanoseconds(rng() % (11LL * 86400'000'000'000));
      // Every tenth entry may run up to 36 hours and so cross two midnights; the rest stay under 5
      // hours. The added second keeps each entry at least a second long.
      const auto length = i % 10 == 0 ? std::chrono::nanoseconds(rng() % (36LL * 3600'000'000'000))
                                      : std::chrono::nanoseconds(rng() % (5LL * 3600'000'000'000));
      const Instant to = from + length + 1s;
      const int64_t rate = static_cast<int64_t>(rng() % 20000);
      makeEntry(p.id, timestamp(from), timestamp(to), rate);
      made.push_back({p.id, from, to, rate});
    }

    auto sheet = must(app->GetWeekTimesheet(timestamp(days[0])));
    // The expected sheet clips each entry to each local day, cuts the part to whole seconds and
    // rounds its cents on its own, and counts one entry per day touched.
    std::map<std::string, std::array<int64_t, 7>> wantSeconds, wantCents, wantCount;
    for (const auto& m : made) {
      for (int d = 0; d < 7; ++d) {
        const Instant lo = std::max(m.from, days[d]), hi = std::min(m.to, days[d + 1]);
        // Parts outside a day add nothing, and a project with no part in the week never gets a map
        // key, so the map's size is the number of rows the sheet must have.
        if (hi <= lo) continue;
        const int64_t s = std::chrono::duration_cast<seconds>(hi - lo).count();
        wantSeconds[m.projectId][d] += s;
        wantCents[m.projectId][d] += plainCents(s, m.rate);
        wantCount[m.projectId][d] += 1;
      }
    }
    // Eight starts: the seven days plus the following Monday, which closes the last day.
    ASSERT_EQ(sheet.dayStarts.size(), 8u);
    for (int d = 0; d < 8; ++d) EXPECT_EQ(sheet.dayStarts[d], timestamp(days[d]));
    ASSERT_EQ(sheet.rows.size(), wantSeconds.size());
    // The totals are built from the per-day expected values, so row, day and week cents must be
    // sums of separately rounded parts, not a rounding of the summed seconds.
    std::array<int64_t, 7> daySeconds{}, dayCents{};
    int64_t weekSeconds = 0, weekCents = 0;
    for (const auto& row : sheet.rows) {
      SCOPED_TRACE(row.projectName);
      int64_t rowSeconds = 0, rowCents = 0;
      for (int d = 0; d < 7; ++d) {
        EXPECT_EQ(row.daySeconds[d], wantSeconds[row.projectId][d]) << "day " << d;
        EXPECT_EQ(row.dayValueCents[d], wantCents[row.projectId][d]) << "day " << d;
        EXPECT_EQ(row.dayEntries[d], wantCount[row.projectId][d]) << "day " << d;
        rowSeconds += wantSeconds[row.projectId][d];
        rowCents += wantCents[row.projectId][d];
        daySeconds[d] += wantSeconds[row.projectId][d];
        dayCents[d] += wantCents[row.projectId][d];
      }
      EXPECT_EQ(row.seconds, rowSeconds);
      EXPECT_EQ(row.valueCents, rowCents);
      weekSeconds += rowSeconds;
      weekCents += rowCents;
    }
    for (int d = 0; d < 7; ++d) {
      EXPECT_EQ(sheet.daySeconds[d], daySeconds[d]);
      EXPECT_EQ(sheet.dayValueCents[d], dayCents[d]);
    }
    EXPECT_EQ(sheet.seconds, weekSeconds);
    EXPECT_EQ(sheet.valueCents, weekCents);
    // Rows by name, letter case aside.
    for (size_t i = 1; i < sheet.rows.size(); ++i)
      EXPECT_LT(strcasecmp(sheet.rows[i - 1].projectName.c_str(), sheet.rows[i].projectName.c_str()), 0);

    // Without the extra indexes the week is the same.
    StateDoor::fastStorage(*app) = false;
    // With fastStorage off the sheet takes the path without the extra indexes; the flag is set
    // back right away so the next week runs the indexed path again.
    auto plain = must(app->GetWeekTimesheet(timestamp(days[0])));
    StateDoor::fastStorage(*app) = true;
    EXPECT_EQ(plain.seconds, sheet.seconds);
    EXPECT_EQ(plain.valueCents, sheet.valueCents);
  }
}

// Berlin midnight is 22:00Z here. The first entry gives 5400 s to Tuesday and 4500 s to Wednesday,
// at 11251.5 and 9376.25 cents, so 11252 and 9376. The second touches the week for half a second,
// which is cut to 0 yet still yields a row. The last spends a nanosecond on Wednesday, two whole
// days (86400 s, 180024 cents each) and 1.5 s on Saturday, cut to 1 s and 2 cents.
TEST_F(WeekTest, EntriesAreSplitAtLocalMidnightAndAtTheWeeksEdges) {
  // Europe/Berlin in June is UTC+2: the week of Monday 2025-06-09 runs from 06-08T22:00Z to
  // 06-15T22:00Z. At 7,501 cents an hour each part is rounded on its own.
  struct Case {
    const char* name;
    const char* start;
    const char* end;
    std::array<int64_t, 7> seconds;
    std::array<int64_t, 7> cents;
  } cases[] = {
      {"across Tuesday's midnight", "2025-06-10T20:30:00Z", "2025-06-10T23:15:00Z",
       {0, 5400, 4500, 0, 0, 0, 0}, {0, 11252, 9376, 0, 0, 0, 0}},
      {"from the week before", "2025-06-08T21:00:00Z", "2025-06-08T22:00:00.5Z",
       {0, 0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0, 0}},
      {"into the week after", "2025-06-15T21:00:00Z", "2025-06-15T23:00:00Z",
       {0, 0, 0, 0, 0, 0, 3600}, {0, 0, 0, 0, 0, 0, 7501}},
      {"over three days to the nanosecond", "2025-06-11T21:59:59.999999999Z",
       "2025-06-13T22:00:01.5Z", {0, 0, 0, 86400, 86400, 1, 0}, {0, 0, 0, 180024, 180024, 2, 0}},
  };
  const Project p = makeProject("Alpha");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    must(stateOf(*app).conn()->exec("DELETE FROM entries"));
    makeEntry(p.id, c.start, c.end, 7501);
    auto sheet = must(app->GetWeekTimesheet("2025-06-08T22:00:00Z"));
    ASSERT_EQ(sheet.rows.size(), 1u);
    for (int d = 0; d < 7; ++d) {
      EXPECT_EQ(sheet.rows[0].daySeconds[d], c.seconds[d]) << "day " << d;
      EXPECT_EQ(sheet.rows[0].dayValueCents[d], c.cents[d]) << "day " << d;
    }
    // The week total is the sum of the whole-second day parts.
    int64_t seconds = 0;
    for (int64_t s : c.seconds) seconds += s;
    EXPECT_EQ(sheet.seconds, seconds);
  }
}

// A call's success or its error, its value dropped.
template <typename T>
Status done(Result<T> r) {
  // Dropping the value lets calls with different result types share one table of Status-returning
  // lambdas.
  if (!r) return std::unexpected(r.error());
  return {};
}

// Every refusal must be ErrorKind::Invalid with the field it blames and the exact message.
// Midnight UTC is refused as a week start, so the check is against local midnight; an instant that
// reads but falls before year 0001 in UTC gets the shared range message, not the date-range one.
TEST_F(WeekTest, RefusesBadInput) {
  struct Case {
    const char* name;
    std::function<Status(App&)> call;
    const char* field;
    const char* message;
  } cases[] = {
      {"a malformed week start", [](App& a) { return done(a.GetWeekTimesheet("2025-06-09")); },
       "weekStart", "Choose a valid week."},
      {"an empty week start", [](App& a) { return done(a.GetWeekTimesheet("")); },
       "weekStart", "Choose a valid week."},
      {"a week start that is not midnight", [](App& a) { return done(a.GetWeekTimesheet("2025-06-09T00:00:00Z")); },
       "weekStart", "A week starts at midnight, local time."},
      {"a day start that does not read", [](App& a) { return done(a.GetDayTimeline("2025-06-09T24:00:00Z", "2025-06-10T00:00:00Z")); },
       "dayStart", "Choose a valid date range."},
      {"a day end that does not read", [](App& a) { return done(a.GetDayTimeline("2025-06-09T00:00:00Z", "tomorrow")); },
       "dayEnd", "Choose a valid date range."},
      {"an end before the start", [](App& a) { return done(a.GetDayTimeline("2025-06-10T00:00:00Z", "2025-06-09T00:00:00Z")); },
       "dayEnd", "Choose a valid date range."},
      {"an empty span", [](App& a) { return done(a.GetDayTimeline("2025-06-10T00:00:00Z", "2025-06-10T00:00:00Z")); },
       "dayEnd", "Choose a valid date range."},
      {"a span a nanosecond over 48 hours", [](App& a) { return done(a.GetDayTimeline("2025-06-10T00:00:00Z", "2025-06-12T00:00:00.000000001Z")); },
       "dayEnd", "Choose a span of at most 48 hours."},
      {"a year out of range", [](App& a) { return done(a.GetDayTimeline("0001-01-01T00:30:00+01:00", "2025-06-12T00:00:00Z")); },
       "dayStart", kInstantRangeMessage},
  };
  for (const auto& c : cases) {
    auto r = c.call(*app);
    ASSERT_FALSE(r) << c.name;
    EXPECT_EQ(r.error().kind, ErrorKind::Invalid) << c.name;
    EXPECT_EQ(r.error().field, c.field) << c.name;
    EXPECT_EQ(r.error().message, c.message) << c.name;
  }
  // The longest span accepted: 48 hours exactly.
  EXPECT_TRUE(app->GetDayTimeline("2025-06-10T00:00:00Z", "2025-06-12T00:00:00Z"));
}

// 06-10 is the Tuesday of the week that starts 06-08T22:00Z, so the 90 minutes land in slot 1 as
// 5400 s, worth 9000 cents at 6000 an hour. A refusal crosses the bridge with its message
// unchanged.
TEST_F(WeekTest, TheBridgeCarriesTheWeekAndItsRefusals) {
  const Project p = makeProject("Alpha");
  makeEntry(p.id, "2025-06-10T08:00:00Z", "2025-06-10T09:30:00Z", 6000);
  auto sheet = callBridge(*app, "GetWeekTimesheet", Json::array({"2025-06-08T22:00:00Z"}));
  ASSERT_TRUE(sheet) << sheet.error().message;
  EXPECT_EQ((*sheet)["rows"][0]["daySeconds"], Json::parse("[0,5400,0,0,0,0,0]"));
  EXPECT_EQ((*sheet)["valueCents"], 9000);
  auto refused = callBridge(*app, "GetWeekTimesheet", Json::array({"2025-06-09T10:00:00Z"}));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message, "A week starts at midnight, local time.");
}

// ---- The day timeline

// A recording desktop whose idle source the test sets before each look.
class IdleDesktop : public RecordingDesktop {
 public:
  // Each look gets whatever sample the test last set; by default input is 0 ms ago and no sleep
  // count is given.
  std::optional<IdleSample> sampleIdle() override { return sample; }
  std::optional<IdleSample> sample = IdleSample{milliseconds(0), std::nullopt};
};

class TimelineTest : public WeekTest {
 protected:
  void SetUp() override {
    WeekTest::SetUp();
    clock.set("2025-06-10T07:00:00Z");  // 09:00 in Berlin
    // The app looks at the scripted desk instead of the recording desktop for the idle samples.
    StateDoor::desktop(*app) = &desk;
    alpha = makeProject("Alpha", 7500);
  }
  void TearDown() override {
    // Cleared while desk still exists so the app holds no pointer to it during the base teardown;
    // guarded because app may already be gone.
    if (app) StateDoor::desktop(*app) = nullptr;
    WeekTest::TearDown();
  }
  // The user works at the computer for `d`, with a look every 30 seconds.
  void work(std::chrono::nanoseconds d) {
    // Each step advances at most 30 s, the last one only the remainder, and reports input just
    // now.
    for (std::chrono::nanoseconds done{0}; done < d; done += 30s) {
      clock.advance(std::min<std::chrono::nanoseconds>(30s, d - done));
      desk.sample->idle = milliseconds(0);
      app->checkAway();
    }
  }
  // The user leaves for `d`: the looks meanwhile see the idle time grow.
  void leave(std::chrono::nanoseconds d) {
    // Each look sees idle equal to the time since leaving, in steps of at most 60 s.
    for (std::chrono::nanoseconds done{0}; done < d; done += 60s) {
      const auto step = std::min<std::chrono::nanoseconds>(60s, d - done);
      clock.advance(step);
      desk.sample->idle = std::chrono::duration_cast<milliseconds>(done + step);
      app->checkAway();
    }
  }
  // One string per block, so a whole timeline compares in a single expectation with readable
  // output.
  std::vector<std::string> blocksOf(const DayTimeline& day) {
    std::vector<std::string> out;
    for (const auto& b : day.blocks)
      out.push_back(b.kind + " " + b.startedAt + " " + b.endedAt + (b.overlaps ? " overlaps" : ""));
    return out;
  }
  IdleDesktop desk;
  Project alpha;
};

// The span runs 07:00 to 08:00, and after the break a new one starts at the first look with input,
// 08:30:30. Untracked time shows only where no entry or timer covers the span: 20 min, 15 min and
// 570 s. Tracked time counts the union of the overlapping entries, 25 minutes rather than 35, plus
// the 10-minute timer.
TEST_F(TimelineTest, ActiveTimeWithoutEntryOrTimerIsUntracked) {
  app->checkAway();  // 07:00Z, input now
  work(60min);       // to 08:00Z
  leave(30min);      // away to 08:30Z: a new span starts when the user is back
  work(10min);       // to 08:40Z
  must(app->StartTimer(alpha.id, "later work"));
  work(10min);  // to 08:50Z
  makeEntry(alpha.id, "2025-06-10T07:20:00Z", "2025-06-10T07:40:00Z");
  makeEntry(alpha.id, "2025-06-10T07:30:00Z", "2025-06-10T07:45:00Z");
  auto day = must(app->GetDayTimeline("2025-06-09T22:00:00Z", "2025-06-10T22:00:00Z"));
  EXPECT_EQ(blocksOf(day), (std::vector<std::string>{
                               "untracked 2025-06-10T07:00:00Z 2025-06-10T07:20:00Z",
                               "entry 2025-06-10T07:20:00Z 2025-06-10T07:40:00Z overlaps",
                               "entry 2025-06-10T07:30:00Z 2025-06-10T07:45:00Z overlaps",
                               "untracked 2025-06-10T07:45:00Z 2025-06-10T08:00:00Z",
                               // The first look after the return sees input 30 s into it.
                               "untracked 2025-06-10T08:30:30Z 2025-06-10T08:40:00Z",
                               "timer 2025-06-10T08:40:00Z 2025-06-10T08:50:00Z",
                           }));
  EXPECT_EQ(day.untrackedSeconds, 20 * 60 + 15 * 60 + 570);
  EXPECT_EQ(day.trackedSeconds, (25 + 10) * 60);
  // The spans were written through the scripted samples, the open one's end once a minute.
  EXPECT_EQ(scalar("SELECT max(ended_at) FROM activity_spans"), "2025-06-10T08:49:30Z");
  EXPECT_EQ(count("activity_spans"), 2);
}

TEST_F(TimelineTest, TheOpenSpansEndNotYetWrittenIsShown) {
  app->checkAway();  // 07:00Z
  work(150s);        // looks at 07:00:30 … 07:02:30; the end is written at 07:01:00 and 07:02:00
  EXPECT_EQ(scalar("SELECT ended_at FROM activity_spans"), "2025-06-10T07:02:00Z");
  // The timeline shows the span's end as of the last look, 07:02:30, though the table still says
  // 07:02:00.
  auto day = must(app->GetDayTimeline("2025-06-09T22:00:00Z", "2025-06-10T22:00:00Z"));
  EXPECT_EQ(blocksOf(day), (std::vector<std::string>{
                               "untracked 2025-06-10T07:00:00Z 2025-06-10T07:02:30Z"}));
  // Leaving writes the last end.
  leave(6min);
  // Once the idle time shows the user gone, the end of their last input is written.
  EXPECT_EQ(scalar("SELECT ended_at FROM activity_spans"), "2025-06-10T07:02:30Z");
}

// Sixty entries start from 6 hours before the day to 30 hours after its start, each 1 s to about 3
// hours long, so many cross either edge. No activity is sampled, so every block must be an entry.
TEST_F(TimelineTest, EntriesAreClippedToTheSpanAndOverlapsMarkedAsAPlainCheckFinds) {
  std::mt19937_64 rng(7);
  const Instant dayStart = at("2025-06-09T22:00:00Z"), dayEnd = at("2025-06-10T22:00:00Z");
  struct Made {
    Instant from, to;
  };
  std::map<std::string, Made> made;
  for (int i = 0; i < 60; ++i) {
    const Instant from = dayStart - 6h + std::chrono::nanoseconds(rng() % (36LL * 3600'000'000'000));
    const Instant to = from + 1s + std::chrono::nanoseconds(rng() % (3LL * 3600'000'000'000));
    auto e = makeEntry(alpha.id, timestamp(from), timestamp(to));
    made[e.id] = {from, to};
  }
  auto day = must(app->GetDayTimeline(timestamp(dayStart), timestamp(dayEnd)));
  size_t inside = 0;
  // An entry counts when it overlaps the span at all; merely touching an edge does not.
  for (const auto& [id, m] : made) inside += m.from < dayEnd && m.to > dayStart;
  size_t entries = 0;
  Instant previous = dayStart;
  for (const auto& b : day.blocks) {
    ASSERT_EQ(b.kind, "entry");
    ++entries;
    const Made& m = made.at(b.entryId);
    // Each block must be its entry clipped to the span, with whole seconds cut from the clipped
    // length.
    const Instant from = std::max(m.from, dayStart), to = std::min(m.to, dayEnd);
    EXPECT_EQ(b.startedAt, timestamp(from));
    EXPECT_EQ(b.endedAt, timestamp(to));
    EXPECT_EQ(b.durationSeconds, std::chrono::duration_cast<seconds>(to - from).count());
    // Blocks come in order of their clipped start.
    EXPECT_TRUE(from >= previous) << b.entryId;
    previous = from;
    bool overlaps = false;
    for (const auto& [other, o] : made)
      if (other != b.entryId && std::max(o.from, from) < std::min(o.to, to)) overlaps = true;
    EXPECT_EQ(b.overlaps, overlaps) << b.entryId;
  }
  EXPECT_EQ(entries, inside);
  EXPECT_EQ(day.untrackedSeconds, 0);
}

// ---- Activity spans

TEST(ActivityTrackerTest, FollowsTheLastInput) {
  // idleSeconds and suspendedSeconds left empty leave those fields of the sample unset.
  struct Step {
    const char* now;
    std::optional<int64_t> idleSeconds;
    std::optional<int64_t> suspendedSeconds;
    const char* want;  // "" nothing, "open FROM TO" or "grow FROM TO"
  };
  // Steady input writes a grow once a minute has passed since the last write; an idle count of 300
  // s puts the end at the last input; input after a pause of five minutes opens a new span. A rise
  // in the sleep count marks a sleep: the new span opens at the last input the idle count shows
  // (09:03:00 less 30 s) and the previous one ends at its last look, 09:00:20. A clock going
  // backwards opens a new span at the new time.
  struct Case {
    const char* name;
    std::vector<Step> steps;
  } cases[] = {
      {"steady input grows one span, written once a minute",
       {{"2025-06-10T09:00:00Z", 0, {}, "open 09:00:00 09:00:00"},
        {"2025-06-10T09:00:30Z", 0, {}, ""},
        {"2025-06-10T09:01:00Z", 0, {}, "grow 09:00:00 09:01:00"},
        {"2025-06-10T09:04:30Z", 210, {}, ""},
        {"2025-06-10T09:05:00Z", 0, {}, "grow 09:00:00 09:05:00"}}},
      {"leaving writes the span's last end",
       {{"2025-06-10T09:00:00Z", 0, {}, "open 09:00:00 09:00:00"},
        {"2025-06-10T09:00:40Z", 0, {}, ""},
        {"2025-06-10T09:05:40Z", 300, {}, "grow 09:00:00 09:00:40"},
        {"2025-06-10T09:05:50Z", 310, {}, ""}}},
      {"a pause of five minutes starts a new span",
       {{"2025-06-10T09:00:00Z", 0, {}, "open 09:00:00 09:00:00"},
        {"2025-06-10T09:05:00Z", 300, {}, ""},
        {"2025-06-10T09:05:10Z", 0, {}, "open 09:05:10 09:05:10"}}},
      {"without an idle count every look is input",
       {{"2025-06-10T09:00:00Z", {}, {}, "open 09:00:00 09:00:00"},
        {"2025-06-10T09:01:00Z", {}, {}, "grow 09:00:00 09:01:00"}}},
      {"a sleep starts a new span at the wake, and ends the last at its unwritten end",
       {{"2025-06-10T09:00:00Z", 0, 100, "open 09:00:00 09:00:00"},
        {"2025-06-10T09:00:20Z", 0, 100, ""},
        // Two minutes asleep; the idle count left them out and says 30 s.
        {"2025-06-10T09:03:00Z", 30, 220, "open 09:02:30 09:02:30, previous ends 09:00:20"},
        {"2025-06-10T09:03:20Z", 0, 220, ""},
        {"2025-06-10T09:03:31Z", 0, 220, "grow 09:02:30 09:03:31"}}},
      {"a clock set back starts a new span",
       {{"2025-06-10T09:00:00Z", 0, {}, "open 09:00:00 09:00:00"},
        {"2025-06-10T09:00:10Z", 0, {}, ""},
        {"2025-06-10T08:00:00Z", 0, {}, "open 08:00:00 08:00:00, previous ends 09:00:10"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh tracker for each case, so no span carries from one case to the next.
    ActivityTracker tracker;
    for (const auto& step : c.steps) {
      IdleSample sample;
      if (step.idleSeconds) sample.idle = seconds(*step.idleSeconds);
      if (step.suspendedSeconds) sample.suspended = seconds(*step.suspendedSeconds);
      auto change = tracker.observe(at(step.now), sample);
      std::string got;
      if (change)
        got = std::string(change->opens ? "open " : "grow ") + timestamp(change->from).substr(11, 8) +
              " " + timestamp(change->to).substr(11, 8);
      if (change && change->endsPrevious)
        got += ", previous ends " + timestamp(*change->endsPrevious).substr(11, 8);
      EXPECT_EQ(got, step.want) << step.now;
    }
  }
}

TEST_F(TimelineTest, SpansOlderThanSixtyDaysArePrunedWhenANewOneStarts) {
  app->checkAway();
  work(5min);
  // Jumping 61 days makes the first span older than sixty days when the next look opens a new one.
  clock.advance(std::chrono::days(61));
  desk.sample->idle = milliseconds(0);
  app->checkAway();
  EXPECT_EQ(count("activity_spans"), 1);
  // Only the span just opened is left.
  EXPECT_EQ(scalar("SELECT started_at FROM activity_spans"), timestamp(clock.now));
}

TEST_F(TimelineTest, AReplacedFileGetsTheOpenSpanWrittenAgain) {
  app->checkAway();
  work(2min);
  // With its row gone mid-span, the next minute's write has nothing to update.
  must(stateOf(*app).conn()->exec("DELETE FROM activity_spans"));
  work(1min);
  EXPECT_EQ(count("activity_spans"), 1);
  // The open span is stored again with its original start and the latest end.
  EXPECT_EQ(scalar("SELECT started_at||' '||ended_at FROM activity_spans"),
            "2025-06-10T07:00:00Z 2025-06-10T07:03:00Z");
}

}  // namespace
}  // namespace hb::test
