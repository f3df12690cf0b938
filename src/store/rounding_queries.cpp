#include "store/rounding_queries.hpp"

namespace hb::store {

namespace {

// No foreign key to projects: a restore or an import deletes every project before it writes
// the new ones, and a cascade would take every project's rule with it. A project's rule goes
// with the project when the project is deleted (deleteProjectRoundingRule).
constexpr const char* kRoundingTable = R"sql(
CREATE TABLE IF NOT EXISTS rounding_rules (
  project_id TEXT PRIMARY KEY,
  mode TEXT NOT NULL CHECK(mode IN ('off','up','nearest','down')),
  minutes INTEGER NOT NULL CHECK(minutes IN (1,5,6,10,15,30)),
  per TEXT NOT NULL CHECK(per IN ('entry','day'))
);
)sql";

}  // namespace

Status ensureRoundingTable(Session& s) {
  return s.exec(kRoundingTable);
}

Result<RoundingRules> readRoundingRules(Session& s) {
  RoundingRules out;
  auto st = HB_TRY(s.query(
      "SELECT r.project_id,r.mode,r.minutes,r.per FROM rounding_rules r "
      "LEFT JOIN projects p ON p.id=r.project_id "
      "WHERE r.project_id='' OR p.id IS NOT NULL "
      "ORDER BY r.project_id<>'', p.name COLLATE NOCASE, p.id"));
  while (HB_TRY(st.step())) {
    RoundingRule rule{st.text(1), st.int64(2), st.text(3)};
    std::string projectId = st.text(0);
    if (projectId.empty())
      out.defaultRule = std::move(rule);
    else
      out.projects.push_back({std::move(projectId), std::move(rule)});
  }
  return out;
}

Status writeRoundingRule(Session& s, const std::string& projectId, const RoundingRule& rule) {
  return s.run(
      "INSERT INTO rounding_rules(project_id,mode,minutes,per) VALUES(?,?,?,?) "
      "ON CONFLICT(project_id) DO UPDATE SET mode=excluded.mode,minutes=excluded.minutes,"
      "per=excluded.per",
      projectId, rule.mode, rule.minutes, rule.per);
}

Status deleteProjectRoundingRule(Session& s, const std::string& projectId) {
  return s.run("DELETE FROM rounding_rules WHERE project_id=? AND project_id<>''", projectId);
}

}  // namespace hb::store
