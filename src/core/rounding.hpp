#pragma once
// Rounding rules for billing: the time a report bills beside the time that was worked. Stored
// durations never change; a rule only decides what a report's billed columns show.

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/error.hpp"
#include "core/records.hpp"

namespace hb {

// A rule as it is stored and as the pages send it: mode "off", "up", "nearest" or "down";
// minutes 1, 5, 6, 10, 15 or 30; per "entry" (each entry on its own) or "day" (a project's
// total of one local day).
struct RoundingRule {
  std::string mode = "off";
  int64_t minutes = 15;
  std::string per = "entry";

  bool operator==(const RoundingRule&) const = default;
};

struct ProjectRoundingRule {
  std::string projectId;
  RoundingRule rule;
};

// The global default and the projects' own rules, which replace it for their entries.
struct RoundingRules {
  RoundingRule defaultRule;
  std::vector<ProjectRoundingRule> projects;
};

// An entry of a report with what it bills; the billed figures equal the worked ones where no
// rule rounds.
struct ReportEntry : Entry {
  int64_t billedDurationSeconds = 0;
  int64_t billedValueCents = 0;
};

// A report's totals over all its entries: the worked figures and what they bill.
struct ReportSummary {
  int64_t entries = 0;
  int64_t durationSeconds = 0;
  int64_t valueCents = 0;
  int64_t billedDurationSeconds = 0;
  int64_t billedValueCents = 0;
  bool rounded = false;  // a rule other than off applies to at least one entry
};

// One page of a report's entries in the report's order; nextCursor continues after them
// (empty after the last page).
struct ReportPage {
  std::vector<ReportEntry> items;
  std::string nextCursor;
};

// Refuses a rule outside the choices above (Invalid, naming the field "mode", "minutes" or
// "per").
Status checkRoundingRule(const RoundingRule& rule);

// A checked rule in the form the arithmetic uses.
struct BillingRule {
  enum class Mode { Off, Up, Nearest, Down };
  Mode mode = Mode::Off;
  int64_t stepSeconds = 0;
  bool perDay = false;

  bool rounds() const { return mode != Mode::Off; }
};
BillingRule billingRule(const RoundingRule& rule);

// Seconds rounded to the rule's step. Nearest rounds an exact half step up: 7:30 to the
// nearest 15 minutes is 15:00. Off gives the seconds unchanged.
int64_t roundSeconds(int64_t seconds, const BillingRule& rule);

// The rule of each project: its own, else the default.
class RuleBook {
 public:
  explicit RuleBook(const RoundingRules& rules);
  const BillingRule& ruleFor(const std::string& projectId) const;

 private:
  BillingRule default_;
  std::unordered_map<std::string, BillingRule> projects_;
};

struct BilledFigures {
  int64_t seconds = 0;
  int64_t cents = 0;
};

struct Billing {
  std::vector<BilledFigures> rows;  // one per entry, in the entries' order
  bool anyRounded = false;          // a rule other than off applies to at least one entry
};

// What each entry of a report bills. Per entry: the entry's seconds rounded. Per day: the
// entries of one project whose starts fall on one local day are summed and the sum rounded;
// the difference goes onto the day's last entry (the latest start), and where a rounding down
// takes more than that entry holds, the rest comes off the entries before it, so no entry
// bills less than nothing. Each billed value is valueCents of its billed seconds at the
// entry's rate. A start that does not parse is the error.
Result<Billing> billEntries(const std::vector<Entry>& entries, const RuleBook& rules);

// The report's records: each entry with its billed figures.
std::vector<ReportEntry> withBilling(std::vector<Entry> entries, const Billing& billing);

// The rule in words for the note under a report's table: "rounded up to 15 minutes for each
// entry".
std::string describeRoundingRule(const RoundingRule& rule);

}  // namespace hb
