// The charts' series: each project's time and money per local day or week of a period.

#include <algorithm>
#include <functional>
#include <optional>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <vector>

#include "app/state.hpp"
#include "core/chart_records.hpp"
#include "store/chart_queries.hpp"
#include "store/database.hpp"
#include "store/day_totals.hpp"

namespace hb {

namespace {

constexpr const char* kRangeMessage = "Choose a valid date range.";

// The instant the bucket after the one holding t begins: the next local midnight, or for a
// week the next local midnight that starts a Monday.
Instant nextBucketStart(Instant t, bool weeks) {
  using std::chrono::hours;
  if (weeks && localTime(t).tm_wday == 1 && t < endOfInstants() - hours(24 * 9)) {
    // From a Monday the next Monday's midnight is the start of the day holding noon of the
    // Monday a week on (a week has 167 to 169 hours): one step instead of seven. Where that
    // is not a Monday (a zone that skipped a day), the days are stepped through.
    const Instant next = localDayStart(localDayStart(t) + hours(7 * 24 + 12));
    if (next > t && localTime(next).tm_wday == 1) return next;
  }
  Instant next = nextLocalDayStart(t);
  if (!weeks) return next;
  while (next < endOfInstants() && localTime(next).tm_wday != 1) next = nextLocalDayStart(next);
  return next;
}

// The Monday midnight that begins the week before the one beginning at the Monday midnight
// `monday`, or nothing before the first instant.
std::optional<Instant> weekBefore(Instant monday) {
  using std::chrono::hours;
  if (monday - hours(24 * 9) > firstInstant()) {
    const Instant prior = localDayStart(monday - hours(6 * 24 + 12));
    if (prior < monday && localTime(prior).tm_wday == 1) return prior;
  }
  const Instant before = monday - std::chrono::seconds(1);
  if (before < firstInstant()) return std::nullopt;
  Instant prior = localDayStart(before);
  while (prior > firstInstant() && localTime(prior).tm_wday != 1)
    prior = localDayStart(prior - std::chrono::seconds(1));
  return prior;
}

// The bucket bounds from start to end: start, each local midnight (or Monday's) between
// them, and end. Nothing when there would be more than kMaxChartBuckets buckets.
std::optional<std::vector<Instant>> bucketBounds(Instant start, Instant end, bool weeks) {
  std::vector<Instant> bounds{start};
  while (bounds.back() < end) {
    if (bounds.size() > kMaxChartBuckets) return std::nullopt;
    bounds.push_back(std::min(nextBucketStart(bounds.back(), weeks), end));
  }
  return bounds;
}

// The period of "all time": from the first local day (or week) that holds an entry to the
// latest end, keeping the latest kMaxChartBuckets buckets.
Result<std::optional<std::pair<Instant, Instant>>> storedPeriod(Session& s, bool weeks) {
  auto span = HB_TRY(store::storedEntrySpan(s));
  if (!span) return std::optional<std::pair<Instant, Instant>>();
  const Instant first = HB_TRY(parseStoredTime(span->first));
  const Instant last = HB_TRY(parseStoredTime(span->last));
  // The bucket holding `last` and those before it, back to the one holding `first`.
  Instant start = localDayStart(last);
  if (weeks) {
    while (start > firstInstant() && localTime(start).tm_wday != 1)
      start = localDayStart(start - std::chrono::seconds(1));
  }
  for (size_t n = 1; n < kMaxChartBuckets && start > first; ++n) {
    if (weeks && localTime(start).tm_wday == 1) {
      const auto prior = weekBefore(start);
      if (!prior) break;
      start = *prior;
      continue;
    }
    const Instant before = start - std::chrono::seconds(1);
    if (before < firstInstant()) break;
    Instant prior = localDayStart(before);
    if (weeks) {
      while (prior > firstInstant() && localTime(prior).tm_wday != 1)
        prior = localDayStart(prior - std::chrono::seconds(1));
    }
    start = prior;
  }
  return std::optional(std::pair{start, last});
}

// Adds to sums (a project's over the period, or its ChartAmount in a bucket) one piece of an
// entry, or a kept day's or week's sums.
template <typename Sums>
void addPiece(Sums& sums, Instant from, Instant to, int64_t rateCents, bool& tooLarge) {
  const int64_t s = wholeSeconds(from, to);
  const auto v = checkedValueCents(s, rateCents);
  if (!v) tooLarge = true;
  sums.seconds += s;
  sums.valueCents += v.value_or(0);
}
template <typename Sums>
void addKept(Sums& sums, const store::DayTotal& day, bool& tooLarge) {
  if (day.tooLarge != 0) tooLarge = true;
  sums.seconds += day.seconds;
  sums.valueCents += day.valueCents;
}

struct Sums {
  int64_t seconds = 0;
  Int128 valueCents = 0;
};

// One project's sums over the whole period.
struct ProjectSums {
  std::string id;
  Sums period;
};

// The sums of every project over the buckets between the bounds. Each bucket keeps its own
// row of amounts by project index, as the rows come (a week's at a time); the answer takes
// the rows over (release).
class Tally {
 public:
  explicit Tally(const std::vector<Instant>& bounds) : bounds_(bounds), buckets_(count()) {}

  // Bucket i's amounts, at the indexes of `projects` (their `project` field unset), given up.
  std::vector<ChartAmount> release(size_t i) { return std::move(buckets_[i]); }

  // An entry that may overlap the period: each piece between two bounds counts as an entry
  // clipped to that day or week.
  Status addEntry(const Stmt& st) {
    const Instant from = HB_TRY(parseStoredTime(st.text(1)));
    const Instant to = HB_TRY(parseStoredTime(st.text(2)));
    const Instant start = bounds_.front(), end = bounds_.back();
    if (from >= end || to <= start) return {};
    const Instant clippedFrom = std::max(from, start), clippedTo = std::min(to, end);
    const int64_t rate = st.int64(3);
    const size_t k = project(st.textView(0));
    addPiece(projects[k].period, clippedFrom, clippedTo, rate, tooLarge);
    size_t i = bucketOf(clippedFrom);
    for (; i < count() && bounds_[i] < clippedTo; ++i)
      addPiece(in(i, k), std::max(clippedFrom, bounds_[i]), std::min(clippedTo, bounds_[i + 1]),
               rate, tooLarge);
    return {};
  }

  // The kept sums of a whole local day inside the period: its entries lie within that day,
  // so each is one piece of the bucket holding the day, unclipped.
  void addDay(const store::DayTotal& day) {
    const size_t k = day.project > 0 ? numbered(day) : project(day.projectId);
    addKept(projects[k].period, day, tooLarge);
    // A week's projects come one after another: its bucket is found once.
    if (!lastDay_ || *lastDay_ != day.day) {
      lastDay_ = day.day;
      lastBucket_ = bucketOf(Instant{std::chrono::seconds(day.day)});
    }
    addKept(in(lastBucket_, k), day, tooLarge);
  }

  size_t count() const { return bounds_.size() - 1; }
  std::vector<ProjectSums> projects;
  bool tooLarge = false;

 private:
  // Ids are looked up as the rows hand them, without a copy.
  struct IdHash {
    using is_transparent = void;
    size_t operator()(std::string_view id) const { return std::hash<std::string_view>{}(id); }
  };
  // The project's index in `projects`, added the first time.
  size_t project(std::string_view id) {
    if (auto it = projectIndex_.find(id); it != projectIndex_.end()) return it->second;
    projectIndex_.emplace(std::string(id), projects.size());
    projects.push_back(ProjectSums{std::string(id), {}});
    return projects.size() - 1;
  }
  // A week row's project by its number, found by id the first time.
  size_t numbered(const store::DayTotal& day) {
    const auto n = static_cast<size_t>(day.project);
    if (n >= byNumber_.size()) byNumber_.resize(n + 1, kUnknown);
    if (byNumber_[n] == kUnknown) byNumber_[n] = project(day.projectId);
    return byNumber_[n];
  }
  ChartAmount& in(size_t i, size_t k) {
    auto& row = buckets_[i];
    if (k >= row.size()) row.resize(std::max(k + 1, projects.size()));
    return row[k];
  }
  size_t bucketOf(Instant t) const {
    return static_cast<size_t>(std::upper_bound(bounds_.begin(), bounds_.end(), t) -
                               bounds_.begin() - 1);
  }
  const std::vector<Instant>& bounds_;
  std::vector<std::vector<ChartAmount>> buckets_;  // by bucket, then by project index
  std::optional<int64_t> lastDay_;
  size_t lastBucket_ = 0;
  std::unordered_map<std::string, size_t, IdHash, std::equal_to<>> projectIndex_;
  static constexpr size_t kUnknown = static_cast<size_t>(-1);
  std::vector<size_t> byNumber_;
};

// A second of margin on both sides: julianday() keeps milliseconds where the instants have
// nanoseconds. The stored texts decide exactly.
constexpr double kMarginDays = 1.0 / 86400;

int64_t secondsSince1970(Instant t) {
  return static_cast<int64_t>(
      std::chrono::floor<std::chrono::seconds>(t).time_since_epoch().count());
}

// Sums the period from the kept day totals: the whole local days inside it from their rows (or
// their weeks' rows), the entries listed apart (those crossing a midnight) and the entries of
// the partial days at either end one by one. False when the period holds no whole local day.
Result<bool> tallyFromDayTotals(Session& s, const std::vector<Instant>& bounds, bool weeks,
                                Tally& tally) {
  const Instant start = bounds.front(), end = bounds.back();
  const Instant firstDay = localDayStart(start) == start ? start : nextLocalDayStart(start);
  const Instant endDay = localDayStart(end);
  if (!(firstDay < endDay)) return false;
  const auto addDay = [&](const store::DayTotal& day) { tally.addDay(day); };
  // By week, the buckets that are whole weeks come from a row per week; only the
  // whole days of a partial first or last bucket from their day rows, and only the entries
  // across a week's start (or in a partial bucket) are read one by one. The bounds between the
  // first and the last begin weeks; those two do when they are a Monday's midnight.
  Instant weeksFrom = endDay, weeksTo = endDay;
  if (weeks && bounds.size() > 2) {
    const auto beginsWeek = [](Instant t) {
      return localDayStart(t) == t && localTime(t).tm_wday == 1;
    };
    weeksFrom = beginsWeek(start) ? start : bounds[1];
    weeksTo = beginsWeek(end) ? end : bounds[bounds.size() - 2];
    if (!(weeksFrom < weeksTo)) weeksFrom = weeksTo = endDay;
  }
  HB_TRY(store::readDayTotals(s, secondsSince1970(firstDay), secondsSince1970(weeksFrom), addDay));
  HB_TRY(store::readWeekTotals(s, secondsSince1970(weeksFrom), secondsSince1970(weeksTo), addDay));
  HB_TRY(store::readDayTotals(s, secondsSince1970(weeksTo), secondsSince1970(endDay), addDay));
  // The entries across a midnight: those across a week's start, and those within one week but
  // outside the whole weeks, whose rows count them. Looked for in the partial buckets only
  // when there are whole weeks (their week numbers tell exactly which are outside).
  {
    auto st = HB_TRY(store::queryApartEntries(s, julianDay(start), julianDay(end), kMarginDays,
                                              store::ApartEntries::AcrossWeeks));
    while (HB_TRY(st.step())) HB_TRY(tally.addEntry(st));
  }
  std::vector<std::pair<Instant, Instant>> withinWeeks{{start, end}};
  if (weeksFrom < weeksTo) withinWeeks = {{start, weeksFrom}, {weeksTo, end}};
  for (const auto& [from, to] : withinWeeks) {
    if (!(from < to)) continue;
    auto st = HB_TRY(store::queryApartEntries(
        s, julianDay(from), julianDay(to), kMarginDays, store::ApartEntries::WithinWeeks,
        secondsSince1970(weeksFrom), secondsSince1970(weeksTo)));
    while (HB_TRY(st.step())) HB_TRY(tally.addEntry(st));
  }
  // The partial days: entries kept in a day outside the whole days, overlapping their part.
  store::LocalDays days;
  const std::pair<Instant, Instant> parts[] = {{start, firstDay}, {endDay, end}};
  for (const auto& [from, to] : parts) {
    if (!(from < to)) continue;
    auto st = HB_TRY(
        store::queryChartCandidates(s, true, julianDay(from), julianDay(to), kMarginDays));
    while (HB_TRY(st.step())) {
      const Instant a = HB_TRY(parseStoredTime(st.text(1)));
      const Instant b = HB_TRY(parseStoredTime(st.text(2)));
      const store::KeptDay kept = days.keptDay(a, b);
      if (!kept.kept || (kept.day >= firstDay && kept.day < endDay)) continue;
      if (a >= to || b <= from) continue;
      HB_TRY(tally.addEntry(st));
    }
  }
  return true;
}

}  // namespace

Result<ChartSeries> App::GetChartSeries(const std::string& startAt, const std::string& endAt,
                                        const std::string& bucket) {
  if (bucket != "day" && bucket != "week")
    return fail(ErrorKind::Invalid, "bucket", "Choose days or weeks for the chart.");
  const bool weeks = bucket == "week";
  ChartSeries out;
  out.bucket = bucket;
  auto s = state_->conn();

  Instant start, end;
  if (startAt.empty() && endAt.empty()) {
    auto period = HB_TRY(storedPeriod(*s, weeks));
    if (!period) return out;
    std::tie(start, end) = *period;
  } else {
    auto from = readInstant(startAt);
    auto to = readInstant(endAt);
    if (!from || !to || *to <= *from) return fail(ErrorKind::Invalid, kRangeMessage);
    start = *from;
    end = *to;
  }
  const auto bounds = bucketBounds(start, end, weeks);
  if (!bounds) return fail(ErrorKind::Invalid, kTooManyBucketsMessage);
  const size_t count = bounds->size() - 1;
  out.startAt = timestamp(start);
  out.endAt = timestamp(end);

  Tally tally(*bounds);
  // The kept day totals answer when they are there and in step for this zone; should bringing
  // them in step fail (a file opened read-only), every entry of the period is read.
  bool tallied = false;
  if (state_->fastStorage() && store::applyDayTotals(*s, true))
    tallied = HB_TRY(tallyFromDayTotals(*s, *bounds, weeks, tally));
  if (!tallied) {
    auto st = HB_TRY(store::queryChartCandidates(*s, state_->fastStorage(), julianDay(start),
                                                 julianDay(end), kMarginDays));
    while (HB_TRY(st.step())) HB_TRY(tally.addEntry(st));
  }
  if (tally.tooLarge) return fail(ErrorKind::Internal, kValueTooLargeMessage);
  const auto& projects = tally.projects;

  std::vector<std::string> ids;
  for (const auto& p : projects) ids.push_back(p.id);
  const auto names = HB_TRY(store::projectNames(*s, ids));
  // The period's list, most time first; order[i] is the tally's project at place i.
  std::vector<size_t> order(projects.size());
  for (size_t k = 0; k < order.size(); ++k) order[k] = k;
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
    return projects[a].period.seconds != projects[b].period.seconds
               ? projects[a].period.seconds > projects[b].period.seconds
               : names[a] < names[b];
  });
  out.projects.reserve(order.size());
  for (size_t k : order)
    out.projects.push_back(ChartProject{projects[k].id, names[k], projects[k].period.seconds,
                                        projects[k].period.valueCents});

  // Each bucket lists the projects in the order of the period's list, so that each project
  // keeps its place in the stacks. A bucket's row of amounts becomes its list in place.
  std::vector<size_t> placeOf(order.size());
  for (size_t place = 0; place < order.size(); ++place) placeOf[order[place]] = place;
  std::vector<ChartAmount> byPlace;
  out.buckets.reserve(count);
  for (size_t i = 0; i < count; ++i) {
    ChartBucket b{timestamp((*bounds)[i]), timestamp((*bounds)[i + 1]), tally.release(i)};
    byPlace.assign(order.size(), ChartAmount{-1, 0, 0});
    for (size_t k = 0; k < b.projects.size(); ++k) {
      const ChartAmount& a = b.projects[k];
      if (a.seconds > 0 || a.valueCents != 0)
        byPlace[placeOf[k]] = ChartAmount{static_cast<int64_t>(placeOf[k]), a.seconds, a.valueCents};
    }
    b.projects.clear();
    for (const ChartAmount& a : byPlace)
      if (a.project >= 0) b.projects.push_back(a);
    out.buckets.push_back(std::move(b));
  }
  return out;
}

}  // namespace hb
