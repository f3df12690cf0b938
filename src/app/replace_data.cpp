// Replacing every row in one transaction for a restore or an import.

#include "app/replace_data.hpp"

#include "app/project_totals.hpp"

namespace hb {

Result<int64_t> activeTimerCount(Session& s) {
  return s.queryInt("SELECT COUNT(*) FROM active_timer");
}

Status replaceProjectsAndEntries(Session& s, const Settings& settings,
                                 const std::vector<Project>& projects,
                                 const std::vector<Entry>& entries, const Clock& clock) {
  if (auto r = forgetProjectTotals(s); !r) return r;
  if (auto r = s.run("DELETE FROM projects"); !r) return r;
  if (auto r = s.run("UPDATE settings SET currency=?,global_rate_cents=? WHERE id=1",
                     settings.currency, settings.globalRateCents);
      !r)
    return r;
  for (const auto& p : projects) {
    std::optional<std::string> archivedAt;
    if (p.archived) archivedAt = timestamp(clock());
    if (auto r = s.run(
            "INSERT INTO projects(id,name,description,rate_cents,archived_at,created_at,"
            "updated_at) VALUES(?,?,?,?,?,?,?)",
            p.id, p.name, p.description, p.rateCents, archivedAt, p.createdAt, timestamp(clock()));
        !r)
      return r;
  }
  for (const auto& e : entries) {
    if (auto r = s.run(
            "INSERT INTO entries(id,project_id,description,started_at,ended_at,rate_cents,"
            "created_at,updated_at) VALUES(?,?,?,?,?,?,?,?)",
            e.id, e.projectId, e.description, e.startedAt, e.endedAt, e.rateCents, e.startedAt,
            timestamp(clock()));
        !r)
      return r;
  }
  return {};
}

void settleAfterReplace(App& app, Session& s) {
  if (!app.fastStorage) return;
  if (auto r = ensureProjectTotals(s); !r) app.log("storage.totals after replace: " + r.error().message);
}

}  // namespace hb
