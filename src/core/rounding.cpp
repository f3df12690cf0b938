/*
 * Works out what a report bills for each entry under its project's rounding rule, leaving the
 * entries' own figures as they are. A RuleBook built from the stored rules gives each project its
 * BillingRule. billEntries starts every row at the worked figures and rounds per-entry rules at
 * once. Per-day entries are grouped by project and local start day, and carryDifference spreads
 * each group's difference over its members. Cents are recomputed only for rows whose seconds
 * changed.
 */
#include "core/rounding.hpp"

#include <algorithm>
#include <array>
#include <functional>

#include "core/money.hpp"
#include "core/time.hpp"

namespace hb {

namespace {

constexpr std::array<int64_t, 6> kRoundingMinutes = {1, 5, 6, 10, 15, 30};

// Any other text, including one never checked, becomes Off, which leaves seconds as worked.
BillingRule::Mode modeOf(std::string_view mode) {
  if (mode == "up") return BillingRule::Mode::Up;
  if (mode == "nearest") return BillingRule::Mode::Nearest;
  if (mode == "down") return BillingRule::Mode::Down;
  return BillingRule::Mode::Off;
}

// The entries of one project that start on one local day.
struct DayKey {
  // A view into the entry's projectId, so a key is only valid while the entries given to
  // billEntries live.
  std::string_view projectId;
  InstantTicks dayStart;
  bool operator==(const DayKey&) const = default;
};
struct DayKeyHash {
  size_t operator()(const DayKey& k) const {
    return std::hash<std::string_view>()(k.projectId) ^
           (std::hash<int64_t>()(static_cast<int64_t>(k.dayStart)) * 0x9e3779b97f4a7c15ULL);
  }
};
struct DayGroup {
  // Points at the RuleBook's rule; all members of a group share one project, so they share one
  // rule.
  const BillingRule* rule = nullptr;
  Int128 worked = 0;
  std::vector<std::pair<Instant, size_t>> members;  // start and index in the entries
};

// The local day of an instant, remembered for the next one: a report lists its entries by
// start, so most neighbours share their day and the C library's calendar is asked once a day.
class LocalDays {
 public:
  Instant dayOf(Instant t) {
    // The cached bounds are reused while t stays within [start_, end_); otherwise the day's bounds
    // are looked up again.
    if (!known_ || t < start_ || t >= end_) {
      start_ = localDayStart(t);
      end_ = nextLocalDayStart(t);
      known_ = true;
    }
    return start_;
  }

 private:
  bool known_ = false;
  Instant start_{}, end_{};
};

// Spreads a day's rounding difference over its entries, the latest start first.
void carryDifference(DayGroup& group, std::vector<BilledFigures>& rows) {
  if (group.worked > INT64_MAX) return;  // beyond any real day: billed as worked
  const int64_t worked = static_cast<int64_t>(group.worked);
  // Example: up to 15 minutes per day, with entries of 10 and 12 minutes. The 1320 s worked rounds
  // to 1800 s, so 480 s goes onto the later entry.
  const int64_t difference = roundSeconds(worked, *group.rule) - worked;
  if (difference == 0) return;
  // Stable, so entries with the same start keep their order in the report.
  std::stable_sort(group.members.begin(), group.members.end(),
                   [](const auto& a, const auto& b) { return a.first > b.first; });
  if (difference > 0) {
    rows[group.members.front().second].seconds += difference;
    return;
  }
  // Rounding down takes from the latest entry first, and each entry gives at most what it holds.
  // For example, 22 minutes down to 15 removes 420 s; if the latest entry held 300 s, it drops to
  // 0 and the one before it loses 120 s.
  int64_t rest = -difference;
  for (const auto& [start, index] : group.members) {
    const int64_t take = std::min(rest, rows[index].seconds);
    rows[index].seconds -= take;
    rest -= take;
    if (rest == 0) break;
  }
}

}  // namespace

Status checkRoundingRule(const RoundingRule& rule) {
  // Mode is checked first, then minutes, then per, so only the first bad field is named.
  if (rule.mode != "off" && rule.mode != "up" && rule.mode != "nearest" && rule.mode != "down")
    return fail(ErrorKind::Invalid, "mode", "Choose a rounding of off, up, nearest or down.");
  if (std::find(kRoundingMinutes.begin(), kRoundingMinutes.end(), rule.minutes) ==
      kRoundingMinutes.end())
    return fail(ErrorKind::Invalid, "minutes", "Choose rounding to 1, 5, 6, 10, 15 or 30 minutes.");
  if (rule.per != "entry" && rule.per != "day")
    return fail(ErrorKind::Invalid, "per", "Choose rounding per entry or per day.");
  return {};
}

BillingRule billingRule(const RoundingRule& rule) {
  return BillingRule{modeOf(rule.mode), rule.minutes * 60, rule.per == "day"};
}

int64_t roundSeconds(int64_t seconds, const BillingRule& rule) {
  // The guard keeps negative seconds out of the integer division, which truncates toward zero.
  if (!rule.rounds() || rule.stepSeconds <= 0 || seconds < 0) return seconds;
  const int64_t step = rule.stepSeconds;
  // Example: 960 s with a 15-minute step gives below 900 and over 60. That bills 1800 rounding up,
  // and 900 rounding down or to the nearest.
  const int64_t below = seconds / step * step;
  const int64_t over = seconds - below;
  switch (rule.mode) {
    case BillingRule::Mode::Up:
      return over == 0 ? seconds : below + step;
    case BillingRule::Mode::Nearest:
      // Half a step and more goes up, as half a cent does.
      return over * 2 >= step ? below + step : below;
    case BillingRule::Mode::Down:
      return below;
    case BillingRule::Mode::Off:
      break;
  }
  return seconds;
}

RuleBook::RuleBook(const RoundingRules& rules) : default_(billingRule(rules.defaultRule)) {
  for (const auto& p : rules.projects) projects_.emplace(p.projectId, billingRule(p.rule));
}

const BillingRule& RuleBook::ruleFor(const std::string& projectId) const {
  // With no project rules, the map lookup is skipped.
  if (projects_.empty()) return default_;
  auto it = projects_.find(projectId);
  return it == projects_.end() ? default_ : it->second;
}

Result<Billing> billEntries(const std::vector<Entry>& entries, const RuleBook& rules) {
  Billing out;
  out.rows.resize(entries.size());
  std::unordered_map<DayKey, DayGroup, DayKeyHash> days;
  LocalDays localDays;
  for (size_t i = 0; i < entries.size(); ++i) {
    const Entry& e = entries[i];
    const BillingRule& rule = rules.ruleFor(e.projectId);
    // Each row starts as the stored figures, so an entry whose rule is off bills exactly what it
    // stored.
    out.rows[i] = BilledFigures{e.durationSeconds, e.valueCents};
    if (!rule.rounds()) continue;
    out.anyRounded = true;
    if (!rule.perDay) {
      out.rows[i].seconds = roundSeconds(e.durationSeconds, rule);
      continue;
    }
    // Only per-day rules parse the start. A start that does not parse returns the error for the
    // whole call.
    const Instant start = HB_TRY(parseStoredTime(e.startedAt));
    DayGroup& group =
        days[DayKey{e.projectId, localDays.dayOf(start).time_since_epoch().count()}];
    group.rule = &rule;
    group.worked += e.durationSeconds;
    group.members.emplace_back(start, i);
  }
  for (auto& [key, group] : days) carryDifference(group, out.rows);
  // Only rows whose seconds moved are revalued, so every other row keeps its stored cents.
  if (out.anyRounded)
    for (size_t i = 0; i < entries.size(); ++i)
      if (out.rows[i].seconds != entries[i].durationSeconds)
        out.rows[i].cents = valueCents(out.rows[i].seconds, entries[i].rateCents);
  return out;
}

// Expects the billing from billEntries on these same entries, one row for each, in the same order.
std::vector<ReportEntry> withBilling(std::vector<Entry> entries, const Billing& billing) {
  std::vector<ReportEntry> out;
  out.reserve(entries.size());
  for (size_t i = 0; i < entries.size(); ++i) {
    ReportEntry r;
    // Assigns the Entry part only, moving the entry's strings into the report record.
    static_cast<Entry&>(r) = std::move(entries[i]);
    r.billedDurationSeconds = billing.rows[i].seconds;
    r.billedValueCents = billing.rows[i].cents;
    out.push_back(std::move(r));
  }
  return out;
}

std::string describeRoundingRule(const RoundingRule& rule) {
  const BillingRule b = billingRule(rule);
  // An unknown mode reads as Off here too, so it is described as not rounded.
  if (!b.rounds()) return "not rounded";
  const std::string step =
      std::to_string(rule.minutes) + (rule.minutes == 1 ? " minute" : " minutes");
  std::string out = b.mode == BillingRule::Mode::Up        ? "rounded up to " + step
                    : b.mode == BillingRule::Mode::Nearest ? "rounded to the nearest " + step
                                                           : "rounded down to " + step;
  out += b.perDay ? " for each project’s daily total" : " for each entry";
  return out;
}

}  // namespace hb
