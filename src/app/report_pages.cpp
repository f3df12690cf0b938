// The report a page at a time: its totals in one pass that keeps no rows, and its rows in
// pages read from where the page before ended, each row with the billed figures the whole
// report (GetReportEntries) gives it.

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <unordered_map>
#include <utility>

#include "app/state.hpp"
#include "store/report_queries.hpp"
#include "store/rounding_queries.hpp"

namespace hb {

namespace {

using std::chrono::days;
using std::chrono::floor;
using std::chrono::seconds;

constexpr int64_t kMaxReportPage = 1000;
// A rounded entry's billing waits until its day is over; the rows gathered meanwhile are
// billed together at the first day boundary after this many.
constexpr size_t kBillingBatch = 512;

// The report's period: both ends, or neither for every entry.
struct Period {
  std::optional<Instant> start, end;
};

Result<Period> readPeriod(const std::string& startAt, const std::string& endAt) {
  if (startAt.empty() && endAt.empty()) return Period{};
  auto start = parseRFC3339(startAt);
  auto end = parseRFC3339(endAt);
  if (!start || !end || *end <= *start)
    return fail(ErrorKind::Invalid, "Choose a valid date range.");
  return Period{*start, *end};
}

// Stored start texts sort as their instants only roughly: within one second "…05Z" sorts after
// "…05.5Z", and a text written with an offset ("…T20:00:00+11:00") sorts by its local time,
// up to a day from its instant. Bounds on the texts are set two days out and the rows read
// are then decided exactly by their instants.
constexpr days kTextMargin{2};
std::string startTextBelow(Instant t) {
  return timestamp(floor<seconds>(t) + kTextMargin);
}
std::string startTextAbove(Instant t) {
  return timestamp(floor<seconds>(t) - kTextMargin);
}

// The statement's rows for the report of a period: entries that start before its end, and
// after its start less the longest entry (and a day more, as julianday() rounds). nextRow
// then decides exactly.
Result<store::ReportRows> rowsOfPeriod(Session& s, const std::string& projectId,
                                       const Period& period, bool indexed) {
  store::ReportRows rows;
  rows.projectId = projectId;
  rows.indexed = indexed;
  if (!period.start) return rows;
  rows.startBelow = startTextBelow(*period.end);
  const auto longest = HB_TRY(store::longestEntryDays(s));
  if (longest && std::isfinite(*longest) && *longest >= 0 && *longest < 1e7)
    rows.startAbove = startTextAbove(*period.start - days{1} -
                                     seconds{static_cast<int64_t>(std::ceil(*longest * 86400))});
  return rows;
}

// The next row of the report from the statement, clipped to the period; false at the end.
Result<bool> nextRow(Stmt& st, const Period& period, Entry& e, store::ReportKey* key) {
  while (HB_TRY(st.step())) {
    e = HB_TRY(readEntry(st));
    if (key) *key = store::ReportKey{e.startedAt, e.projectId, st.int64(7)};
    if (!period.start || HB_TRY(clipEntry(e, *period.start, *period.end))) return true;
  }
  return false;
}

// A cursor is the key of a page's last row: "rowid|start text|project id".
std::string writeCursor(const store::ReportKey& key) {
  return fmt::format("{}|{}|{}", key.rowid, key.startedAt, key.projectId);
}

Result<store::ReportKey> readCursor(const std::string& cursor) {
  const auto bad = fail(ErrorKind::Invalid, "cursor", "The report page to continue from is not valid.");
  const size_t first = cursor.find('|');
  if (first == std::string::npos) return bad;
  const size_t second = cursor.find('|', first + 1);
  if (second == std::string::npos) return bad;
  store::ReportKey key;
  const char* begin = cursor.data();
  auto [end, ec] = std::from_chars(begin, begin + first, key.rowid);
  if (first == 0 || ec != std::errc() || end != begin + first) return bad;
  key.startedAt = cursor.substr(first + 1, second - first - 1);
  key.projectId = cursor.substr(second + 1);
  if (!parseRFC3339(key.startedAt)) return bad;
  return key;
}

Status addTo(int64_t& total, int64_t amount) {
  if (__builtin_add_overflow(total, amount, &total))
    return fail(ErrorKind::Internal, kValueTooLargeMessage);
  return {};
}

// A per-day rule bills a project's local day as a whole, so the page's rows under such a rule
// take their figures from all of the report's rows of the days they start on.
Status billWholeDays(Session& s, const store::ReportRows& base, const Period& period,
                     const std::vector<Entry>& page, const RuleBook& book, Billing& billed) {
  std::optional<Instant> earliest, latest;
  for (const Entry& e : page) {
    const BillingRule& rule = book.ruleFor(e.projectId);
    if (!rule.rounds() || !rule.perDay) continue;
    const Instant t = HB_TRY(parseStoredTime(e.startedAt));
    earliest = earliest ? std::min(*earliest, t) : t;
    latest = latest ? std::max(*latest, t) : t;
  }
  if (!earliest) return {};
  const Instant from = localDayStart(*earliest);
  const Instant to = nextLocalDayStart(*latest);

  // The rows whose (clipped) start falls in [from, to). An entry clipped to the period's
  // start may have begun long before it; otherwise the stored start is the clipped one.
  store::ReportRows rows = base;
  rows.after.reset();
  rows.startBelow = startTextBelow(period.end ? std::min(to, *period.end) : to);
  if (!period.start || from > *period.start) rows.startAbove = startTextAbove(from);
  auto st = HB_TRY(store::queryReportRows(s, rows));
  std::vector<Entry> days;
  Entry e;
  while (HB_TRY(nextRow(st, period, e, nullptr))) {
    const Instant t = HB_TRY(parseStoredTime(e.startedAt));
    if (t >= from && t < to) days.push_back(std::move(e));
  }
  const Billing whole = HB_TRY(billEntries(days, book));
  std::unordered_map<std::string_view, size_t> byId;
  for (size_t i = 0; i < days.size(); ++i) byId.emplace(days[i].id, i);
  for (size_t i = 0; i < page.size(); ++i) {
    const BillingRule& rule = book.ruleFor(page[i].projectId);
    if (!rule.rounds() || !rule.perDay) continue;
    auto it = byId.find(page[i].id);
    if (it == byId.end())
      return fail(ErrorKind::Internal, "report page: a row is missing from its day");
    billed.rows[i] = whole.rows[it->second];
  }
  return {};
}

}  // namespace

Result<ReportSummary> App::GetReportSummary(const std::string& projectId,
                                            const std::string& startAt, const std::string& endAt) {
  const Period period = HB_TRY(readPeriod(startAt, endAt));
  auto s = state_->conn();
  const RuleBook book(HB_TRY(store::readRoundingRules(*s)));
  store::ReportRows rows = HB_TRY(rowsOfPeriod(*s, projectId, period, state_->fastStorage()));
  rows.lean = true;
  auto st = HB_TRY(store::queryReportRows(*s, rows));

  ReportSummary out;
  // Rows under a rule that rounds, billed a batch of whole days at a time. The report lists
  // its rows by start text, newest first; a later row starts at most two days after any
  // earlier one (see kTextMargin), so once a row starts four days before the batch's earliest
  // (clipped) start, no later row shares a local day with the batch.
  std::vector<Entry> batch;
  std::optional<Instant> batchEarliest;
  auto flush = [&]() -> Status {
    const Billing b = HB_TRY(billEntries(batch, book));
    for (const BilledFigures& f : b.rows) {
      HB_TRY(addTo(out.billedDurationSeconds, f.seconds));
      HB_TRY(addTo(out.billedValueCents, f.cents));
    }
    batch.clear();
    batchEarliest.reset();
    return {};
  };
  Entry e;
  while (HB_TRY(nextRow(st, period, e, nullptr))) {
    ++out.entries;
    HB_TRY(addTo(out.durationSeconds, e.durationSeconds));
    HB_TRY(addTo(out.valueCents, e.valueCents));
    if (!book.ruleFor(e.projectId).rounds()) {
      HB_TRY(addTo(out.billedDurationSeconds, e.durationSeconds));
      HB_TRY(addTo(out.billedValueCents, e.valueCents));
      continue;
    }
    out.rounded = true;
    const Instant t = HB_TRY(parseStoredTime(e.startedAt));
    if (batch.size() >= kBillingBatch && t < *batchEarliest - 2 * kTextMargin) HB_TRY(flush());
    batchEarliest = batchEarliest ? std::min(*batchEarliest, t) : t;
    batch.push_back(std::move(e));
  }
  HB_TRY(flush());
  return out;
}

Result<ReportPage> App::GetReportPage(const std::string& projectId, const std::string& startAt,
                                      const std::string& endAt, const std::string& cursor,
                                      int64_t limit) {
  if (limit < 1 || limit > kMaxReportPage)
    return fail(ErrorKind::Invalid, "limit", "Choose a page of 1 to 1000 entries.");
  const Period period = HB_TRY(readPeriod(startAt, endAt));
  std::optional<store::ReportKey> after;
  if (!cursor.empty()) after = HB_TRY(readCursor(cursor));

  auto s = state_->conn();
  const RuleBook book(HB_TRY(store::readRoundingRules(*s)));
  store::ReportRows rows = HB_TRY(rowsOfPeriod(*s, projectId, period, state_->fastStorage()));
  rows.after = after;
  std::vector<Entry> page;
  store::ReportKey key, last;
  bool more = false;
  {
    auto st = HB_TRY(store::queryReportRows(*s, rows));
    Entry e;
    while (HB_TRY(nextRow(st, period, e, &key))) {
      if (std::cmp_equal(page.size(), limit)) {
        more = true;
        break;
      }
      page.push_back(std::move(e));
      last = key;
    }
  }
  Billing billed = HB_TRY(billEntries(page, book));
  HB_TRY(billWholeDays(*s, rows, period, page, book, billed));

  ReportPage out;
  out.items = withBilling(std::move(page), billed);
  if (more) out.nextCursor = writeCursor(last);
  return out;
}

}  // namespace hb
