// Rounding rules: the default and the projects' own rules, and what a report's entries bill
// under them. The arithmetic lives in core/rounding; here are the stored rules and the checks.

#include <fmt/format.h>

#include <algorithm>
#include <map>

#include "app/state.hpp"
#include "core/quoting.hpp"
#include "store/change_queries.hpp"
#include "store/project_queries.hpp"
#include "store/rounding_queries.hpp"
#include "store/settings_image.hpp"

namespace hb {

Result<RoundingRules> App::GetRoundingRules() {
  auto s = state_->conn();
  return store::readRoundingRules(*s);
}

// An empty projectId addresses the default rule, which can be replaced but never dropped. A null
// rule for a project drops that project's own rule, so its entries fall back to the default. The
// rule is checked before any connection is taken.
Result<RoundingRules> App::SetRoundingRule(const std::string& projectId,
                                           const std::optional<RoundingRule>& rule) {
  if (!rule && projectId.empty())
    return fail(ErrorKind::Invalid, "rule", "Choose a default rounding rule.");
  if (rule) HB_TRY(checkRoundingRule(*rule));
  {
    auto s = state_->conn();
    auto tx = HB_TRY(s->begin());
    // An unknown project id fails inside the transaction, before anything is written.
    if (!projectId.empty() && !HB_TRY(store::findProjectName(*s, projectId)))
      return fail(ErrorKind::NotFound, "projectId", "Project not found.");
    const auto before = HB_TRY(store::settingsImage(*s));
    if (rule)
      HB_TRY(store::writeRoundingRule(*s, projectId, *rule));
    else
      HB_TRY(store::deleteProjectRoundingRule(*s, projectId));
    HB_TRY(store::recordSettingsChange(*s, state_->now(), store::change::kEdited,
                                       store::change::kByHand, before));
    HB_TRY(tx.commit());
  }
  // The write's session ended at the brace above, so the log line and GetRoundingRules run after
  // the commit, and the returned rules come from a new connection.
  log(rule ? fmt::format("rounding.rule set project_id={} mode={} minutes={} per={}",
                         quote(projectId), rule->mode, rule->minutes, rule->per)
           : fmt::format("rounding.rule dropped project_id={}", quote(projectId)));
  return GetRoundingRules();
}

Result<Billing> App::State::billing(const std::vector<Entry>& entries) {
  RoundingRules rules;
  {
    // The rules are read in their own scope so that the connection is released before the entries
    // are billed.
    auto s = conn();
    rules = HB_TRY(store::readRoundingRules(*s));
  }
  return billEntries(entries, RuleBook(rules));
}

Result<std::string> App::State::roundingNote(const std::vector<Entry>& entries) {
  RoundingRules rules;
  {
    auto s = conn();
    rules = HB_TRY(store::readRoundingRules(*s));
  }
  // Pointers into rules.projects stay valid because rules is not changed after this point.
  std::map<std::string, const RoundingRule*> own;
  for (const auto& p : rules.projects) own.emplace(p.projectId, &p.rule);

  // The rules that round, in the order their first entry is listed, with their projects' names.
  struct Use {
    const RoundingRule* rule;
    std::vector<std::string> projects;
  };
  std::vector<Use> uses;
  std::map<std::string, bool> seenProjects;
  bool someUnrounded = false;
  for (const Entry& e : entries) {
    auto it = own.find(e.projectId);
    const RoundingRule& rule = it == own.end() ? rules.defaultRule : *it->second;
    if (!billingRule(rule).rounds()) {
      someUnrounded = true;
      continue;
    }
    // Each project joins a group once, under the name on its first entry that rounds.
    if (!seenProjects.emplace(e.projectId, true).second) continue;
    // Rules are compared by value, so two projects with equal rules share one group, such as
    // "(Alpha, Beta)".
    auto use = std::find_if(uses.begin(), uses.end(), [&](const Use& u) { return *u.rule == rule; });
    if (use == uses.end()) use = uses.insert(uses.end(), Use{&rule, {}});
    use->projects.push_back(e.projectName);
  }
  if (uses.empty()) return std::string();
  // One group and no unrounded entry names no projects: "Billed time is <rule>." Otherwise the
  // note reads like "Billed time is <A> (Alpha); <B> (Beta). Other projects are billed as worked."
  if (uses.size() == 1 && !someUnrounded)
    return "Billed time is " + describeRoundingRule(*uses.front().rule) + ".";
  std::string note = "Billed time is ";
  for (size_t i = 0; i < uses.size(); ++i) {
    if (i > 0) note += "; ";
    note += describeRoundingRule(*uses[i].rule) + " (";
    for (size_t j = 0; j < uses[i].projects.size(); ++j)
      note += (j > 0 ? ", " : "") + uses[i].projects[j];
    note += ")";
  }
  note += someUnrounded ? ". Other projects are billed as worked." : ".";
  return note;
}

}  // namespace hb
