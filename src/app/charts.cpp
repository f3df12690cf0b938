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

struct Sums {
  int64_t seconds = 0;
  Int128 valueCents = 0;
  void add(Instant from, Instant to, int64_t rateCents, bool& tooLarge) {
    const int64_t s = wholeSeconds(from, to);
    const auto v = checkedValueCents(s, rateCents);
    if (!v) tooLarge = true;
    seconds += s;
    valueCents += v.value_or(0);
  }
  void add(const store::DayTotal& day, bool& tooLarge) {
    if (day.tooLarge != 0) tooLarge = true;
    seconds += day.seconds;
    valueCents += day.valueCents;
  }
};

// One project's sums: over the whole period and per bucket.
struct ProjectSums {
  std::string id;
  Sums period;
  std::vector<Sums> buckets;
};

// The sums of every project over the buckets between the bounds.
class Tally {
 public:
  explicit Tally(const std::vector<Instant>& bounds) : bounds_(bounds) {}

  // An entry that may overlap the period: each piece between two bounds counts as an entry
  // clipped to that day or week.
  Status addEntry(const Stmt& st) {
    const Instant from = HB_TRY(parseStoredTime(st.text(1)));
    const Instant to = HB_TRY(parseStoredTime(st.text(2)));
    const Instant start = bounds_.front(), end = bounds_.back();
    if (from >= end || to <= start) return {};
    const Instant clippedFrom = std::max(from, start), clippedTo = std::min(to, end);
    const int64_t rate = st.int64(3);
    ProjectSums& p = project(st.textView(0));
    p.period.add(clippedFrom, clippedTo, rate, tooLarge);
    size_t i = bucketOf(clippedFrom);
    for (; i < count() && bounds_[i] < clippedTo; ++i)
      p.buckets[i].add(std::max(clippedFrom, bounds_[i]), std::min(clippedTo, bounds_[i + 1]),
                       rate, tooLarge);
    return {};
  }

  // The kept sums of a whole local day inside the period: its entries lie within that day,
  // so each is one piece of the bucket holding the day, unclipped.
  void addDay(const store::DayTotal& day) {
    ProjectSums& p = project(day.projectId);
    p.period.add(day, tooLarge);
    p.buckets[bucketOf(Instant{std::chrono::seconds(day.day)})].add(day, tooLarge);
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
  ProjectSums& project(std::string_view id) {
    if (auto it = projectIndex_.find(id); it != projectIndex_.end()) return projects[it->second];
    projectIndex_.emplace(std::string(id), projects.size());
    projects.push_back(ProjectSums{std::string(id), {}, std::vector<Sums>(count())});
    return projects.back();
  }
  size_t bucketOf(Instant t) const {
    return static_cast<size_t>(std::upper_bound(bounds_.begin(), bounds_.end(), t) -
                               bounds_.begin() - 1);
  }
  const std::vector<Instant>& bounds_;
  std::unordered_map<std::string, size_t, IdHash, std::equal_to<>> projectIndex_;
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
  // By week, the buckets that are whole weeks come from a row per week and project; only the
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
  {
    // Entries across a midnight within one of the whole weeks are in that week's row.
    auto st = HB_TRY(store::queryApartEntries(s, julianDay(start), julianDay(end), kMarginDays,
                                              secondsSince1970(weeksFrom),
                                              secondsSince1970(weeksTo)));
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
  // keeps its place in the stacks.
  out.buckets.reserve(count);
  for (size_t i = 0; i < count; ++i) {
    ChartBucket b{timestamp((*bounds)[i]), timestamp((*bounds)[i + 1]), {}};
    const auto shown = [&](size_t k) {
      const Sums& sums = projects[k].buckets[i];
      return sums.seconds > 0 || sums.valueCents != 0;
    };
    b.projects.reserve(static_cast<size_t>(std::count_if(order.begin(), order.end(), shown)));
    for (size_t place = 0; place < order.size(); ++place) {
      if (!shown(order[place])) continue;
      const Sums& sums = projects[order[place]].buckets[i];
      b.projects.push_back(ChartAmount{static_cast<int64_t>(place), sums.seconds, sums.valueCents});
    }
    out.buckets.push_back(std::move(b));
  }
  return out;
}

}  // namespace hb
