// The week timesheet and the day timeline. SQLite picks the entries near the period from the
// start index; the split at local midnights and the sums are exact here, on the instants,
// since julianday() keeps only milliseconds of the stored nanoseconds.

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <unordered_map>

#include "app/activity.hpp"
#include "app/state.hpp"
#include "core/money.hpp"
#include "store/database.hpp"
#include "store/timer_queries.hpp"
#include "store/week_queries.hpp"

namespace hb {

namespace {

constexpr int kWeekDays = 7;
constexpr auto kLongestTimeline = std::chrono::hours(48);
// Untracked stretches shorter than this are left out: a minute between two entries is
// switching work, not work nobody tracked.
constexpr auto kShortestUntracked = std::chrono::minutes(1);
constexpr double kMarginDays = 1.0 / 86400;  // a second, around julianday()'s rounding

constexpr const char* kBadWeekStart = "Choose a valid week.";
constexpr const char* kWeekStartNotMidnight = "A week starts at midnight, local time.";
constexpr const char* kBadRange = "Choose a valid date range.";
constexpr const char* kRangeTooLong = "Choose a span of at most 48 hours.";

// An entry row near the period, with its instants read.
struct NearEntry {
  Entry entry;
  Instant from;
  Instant to;
};

Result<std::vector<NearEntry>> entriesNear(Session& s, Instant start, Instant end, bool fast) {
  auto st = HB_TRY(
      store::queryEntriesNear(s, julianDay(start), julianDay(end), kMarginDays, fast));
  std::vector<NearEntry> out;
  while (HB_TRY(st.step())) {
    NearEntry e;
    e.entry.id = st.text(0);
    e.entry.projectId = st.text(1);
    e.entry.projectName = st.text(2);
    e.entry.description = st.text(3);
    e.entry.startedAt = st.text(4);
    e.entry.endedAt = st.text(5);
    e.entry.rateCents = st.int64(6);
    e.from = HB_TRY(parseStoredTime(e.entry.startedAt));
    e.to = HB_TRY(parseStoredTime(e.entry.endedAt));
    if (e.from < end && e.to > start) out.push_back(std::move(e));
  }
  return out;
}

// A sum of cents as one 64-bit number for the pages.
Result<int64_t> narrowCents(Int128 cents) {
  if (cents > INT64_MAX || cents < INT64_MIN) return fail(ErrorKind::Internal, kValueTooLargeMessage);
  return static_cast<int64_t>(cents);
}

// ASCII letters folded, as the projects' names are unique.
bool nameBefore(const WeekRow& a, const WeekRow& b) {
  auto fold = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; };
  auto cmp = std::lexicographical_compare(
      a.projectName.begin(), a.projectName.end(), b.projectName.begin(), b.projectName.end(),
      [&](char x, char y) { return fold(x) < fold(y); });
  if (cmp) return true;
  if (std::equal(a.projectName.begin(), a.projectName.end(), b.projectName.begin(),
                 b.projectName.end(), [&](char x, char y) { return fold(x) == fold(y); }))
    return a.projectId < b.projectId;
  return false;
}

// Half-open intervals, merged into their union by start.
struct Interval {
  Instant from;
  Instant to;
};
std::vector<Interval> unite(std::vector<Interval> list) {
  std::sort(list.begin(), list.end(), [](const Interval& a, const Interval& b) { return a.from < b.from; });
  std::vector<Interval> out;
  for (const auto& i : list) {
    if (i.to <= i.from) continue;
    if (!out.empty() && i.from <= out.back().to)
      out.back().to = std::max(out.back().to, i.to);
    else
      out.push_back(i);
  }
  return out;
}
// The parts of `active` (a union) that `covered` (a union) leaves free.
std::vector<Interval> subtract(const std::vector<Interval>& active,
                               const std::vector<Interval>& covered) {
  std::vector<Interval> out;
  size_t c = 0;
  for (const auto& a : active) {
    Instant at = a.from;
    while (c < covered.size() && covered[c].to <= at) ++c;
    for (size_t k = c; k < covered.size() && covered[k].from < a.to; ++k) {
      if (covered[k].from > at) out.push_back({at, covered[k].from});
      at = std::max(at, covered[k].to);
    }
    if (at < a.to) out.push_back({at, a.to});
  }
  return out;
}

int64_t secondsOf(const std::vector<Interval>& list) {
  int64_t total = 0;
  for (const auto& i : list) total += wholeSeconds(i.from, i.to);
  return total;
}

}  // namespace

Result<WeekTimesheet> App::GetWeekTimesheet(const std::string& weekStart) {
  auto start = readInstant(weekStart);
  if (!start)
    return fail(ErrorKind::Invalid, "weekStart",
                start.error() == InstantError::OutOfRange ? kInstantRangeMessage : kBadWeekStart);
  if (localDayStart(*start) != *start)
    return fail(ErrorKind::Invalid, "weekStart", kWeekStartNotMidnight);
  std::array<Instant, kWeekDays + 1> days;
  days[0] = *start;
  for (int d = 1; d <= kWeekDays; ++d)
    days[d] = days[d - 1] < endOfInstants() ? nextLocalDayStart(days[d - 1]) : endOfInstants();

  std::vector<NearEntry> near;
  {
    auto s = state_->conn();
    near = HB_TRY(entriesNear(*s, days[0], days[kWeekDays], state_->fastStorage()));
  }

  struct Sums {
    WeekRow row;
    std::array<Int128, kWeekDays> dayCents{};
  };
  std::vector<Sums> rows;
  std::unordered_map<std::string, size_t> rowOf;
  for (const auto& e : near) {
    auto [it, added] = rowOf.try_emplace(e.entry.projectId, rows.size());
    if (added) {
      Sums fresh;
      fresh.row.projectId = e.entry.projectId;
      fresh.row.projectName = e.entry.projectName;
      fresh.row.daySeconds.assign(kWeekDays, 0);
      fresh.row.dayEntries.assign(kWeekDays, 0);
      rows.push_back(std::move(fresh));
    }
    Sums& sums = rows[it->second];
    for (int d = 0; d < kWeekDays; ++d) {
      const Instant lo = std::max(e.from, days[d]);
      const Instant hi = std::min(e.to, days[d + 1]);
      if (hi <= lo) continue;
      // Each day's part is valued on its own, as a report of that day values it.
      const int64_t seconds = wholeSeconds(lo, hi);
      auto cents = checkedValueCents(seconds, e.entry.rateCents);
      if (!cents) return fail(ErrorKind::Internal, kValueTooLargeMessage);
      sums.row.daySeconds[d] += seconds;
      sums.dayCents[d] += *cents;
      sums.row.dayEntries[d] += 1;
    }
  }

  WeekTimesheet sheet;
  sheet.weekStart = timestamp(days[0]);
  for (const Instant& day : days)
    sheet.dayStarts.push_back(day < endOfInstants() ? timestamp(day) : std::string());
  sheet.daySeconds.assign(kWeekDays, 0);
  std::array<Int128, kWeekDays> dayCents{};
  Int128 weekCents = 0;
  for (auto& sums : rows) {
    Int128 rowCents = 0;
    for (int d = 0; d < kWeekDays; ++d) {
      sums.row.dayValueCents.push_back(HB_TRY(narrowCents(sums.dayCents[d])));
      sums.row.seconds += sums.row.daySeconds[d];
      rowCents += sums.dayCents[d];
      sheet.daySeconds[d] += sums.row.daySeconds[d];
      dayCents[d] += sums.dayCents[d];
    }
    sums.row.valueCents = HB_TRY(narrowCents(rowCents));
    sheet.seconds += sums.row.seconds;
    weekCents += rowCents;
    sheet.rows.push_back(std::move(sums.row));
  }
  for (int d = 0; d < kWeekDays; ++d)
    sheet.dayValueCents.push_back(HB_TRY(narrowCents(dayCents[d])));
  sheet.valueCents = HB_TRY(narrowCents(weekCents));
  std::sort(sheet.rows.begin(), sheet.rows.end(), nameBefore);
  return sheet;
}

Result<DayTimeline> App::GetDayTimeline(const std::string& dayStart, const std::string& dayEnd) {
  auto start = readInstant(dayStart);
  if (!start)
    return fail(ErrorKind::Invalid, "dayStart",
                start.error() == InstantError::OutOfRange ? kInstantRangeMessage : kBadRange);
  auto end = readInstant(dayEnd);
  if (!end)
    return fail(ErrorKind::Invalid, "dayEnd",
                end.error() == InstantError::OutOfRange ? kInstantRangeMessage : kBadRange);
  if (*end <= *start) return fail(ErrorKind::Invalid, "dayEnd", kBadRange);
  if (*end - *start > kLongestTimeline) return fail(ErrorKind::Invalid, "dayEnd", kRangeTooLong);

  const Instant now = state_->now();
  std::vector<NearEntry> near;
  std::optional<Timer> timer;
  std::vector<timerSegment> segments;
  std::vector<store::ActivityRow> activity;
  const auto unwritten = state_->unwrittenActivity();
  {
    auto s = state_->conn();
    // One read transaction: the entries, the timer and the spans of one moment.
    auto tx = HB_TRY(s->begin());
    near = HB_TRY(entriesNear(*s, *start, *end, state_->fastStorage()));
    timer = HB_TRY(store::readActiveTimer(*s));
    if (timer) segments = HB_TRY(store::readTimerSegments(*s));
    activity = HB_TRY(
        store::activitySpansNear(*s, julianDay(*start), julianDay(*end), kMarginDays));
    HB_TRY(tx.commit());
  }

  DayTimeline day;
  // Each block with the instant it starts, for the order at the end.
  std::vector<std::pair<Instant, TimelineBlock>> blocks;
  day.dayStart = timestamp(*start);
  day.dayEnd = timestamp(*end);
  std::vector<Interval> tracked;
  auto clip = [&](Instant from, Instant to) {
    return Interval{std::max(from, *start), std::min(to, *end)};
  };

  // Entries, by start; one overlaps another when their clipped times share a moment. Sorted by
  // start, an entry overlaps an earlier one exactly when it starts before the latest end so far.
  std::vector<Interval> entryTimes;
  for (const auto& e : near) entryTimes.push_back(clip(e.from, e.to));
  std::vector<bool> overlaps(near.size(), false);
  {
    Instant latestEnd = firstInstant();
    size_t latest = 0;
    for (size_t i = 0; i < near.size(); ++i) {
      if (i > 0 && entryTimes[i].from < latestEnd) {
        overlaps[i] = true;
        overlaps[latest] = true;
      }
      if (i == 0 || entryTimes[i].to > latestEnd) {
        latestEnd = entryTimes[i].to;
        latest = i;
      }
    }
  }
  for (size_t i = 0; i < near.size(); ++i) {
    const auto& e = near[i].entry;
    TimelineBlock b{"entry", e.id, e.projectId, e.projectName, e.description,
                    timestamp(entryTimes[i].from), timestamp(entryTimes[i].to),
                    wholeSeconds(entryTimes[i].from, entryTimes[i].to), overlaps[i]};
    blocks.emplace_back(entryTimes[i].from, std::move(b));
    tracked.push_back(entryTimes[i]);
  }

  // The timer: its closed work intervals and, while it runs, the open one up to now.
  if (timer) {
    std::vector<Interval> worked;
    for (const auto& seg : segments)
      worked.push_back({HB_TRY(parseStoredTime(seg.StartedAt)), HB_TRY(parseStoredTime(seg.EndedAt))});
    if (!timer->paused) worked.push_back({HB_TRY(parseStoredTime(timer->segmentStartedAt)), now});
    for (const auto& w : worked) {
      if (w.from >= *end || w.to <= *start || w.to <= w.from) continue;
      const Interval c = clip(w.from, w.to);
      blocks.emplace_back(c.from, TimelineBlock{"timer", "", timer->projectId, timer->projectName,
                                                timer->description, timestamp(c.from),
                                                timestamp(c.to), wholeSeconds(c.from, c.to), false});
      tracked.push_back(c);
    }
  }

  // Untracked: the activity spans' union less everything tracked.
  std::vector<Interval> active;
  for (const auto& a : activity) {
    const Instant from = HB_TRY(parseStoredTime(a.startedAt));
    Instant to = HB_TRY(parseStoredTime(a.endedAt));
    if (unwritten && unwritten->first == a.rowid) to = std::max(to, unwritten->second);
    if (from < *end && to > *start) active.push_back(clip(from, to));
  }
  const auto trackedUnion = unite(std::move(tracked));
  for (const auto& u : subtract(unite(std::move(active)), trackedUnion)) {
    if (u.to - u.from < kShortestUntracked) continue;
    const int64_t seconds = wholeSeconds(u.from, u.to);
    blocks.emplace_back(u.from, TimelineBlock{"untracked", "", "", "", "", timestamp(u.from),
                                              timestamp(u.to), seconds, false});
    day.untrackedSeconds += seconds;
  }
  day.trackedSeconds = secondsOf(trackedUnion);

  // By start; at one instant entries come first, then the timer, then untracked time (the
  // order they were added in).
  std::stable_sort(blocks.begin(), blocks.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  for (auto& [at, block] : blocks) day.blocks.push_back(std::move(block));
  return day;
}

}  // namespace hb
