// Replacing every row in one transaction for a restore or an import.

#include "app/replace_data.hpp"

#include <fmt/format.h>

#include "app/project_totals.hpp"
#include "app/storage_speed.hpp"

namespace hb {

Result<int64_t> activeTimerCount(Session& s) {
  return s.queryInt("SELECT COUNT(*) FROM active_timer");
}

namespace {

// The extra indexes this file has now.
Result<std::vector<SpeedIndex>> presentSpeedIndexes(Session& s) {
  std::vector<SpeedIndex> out;
  for (const auto& index : speedIndexes()) {
    auto n = s.queryInt("SELECT COUNT(*) FROM sqlite_master WHERE type='index' AND name=?",
                        index.name);
    if (!n) return std::unexpected(n.error());
    if (*n) out.push_back(index);
  }
  return out;
}

}  // namespace

Status replaceProjectsAndEntries(Session& s, const Settings& settings,
                                 const std::vector<Project>& projects,
                                 const std::vector<Entry>& entries, const Clock& clock) {
  if (auto r = forgetProjectTotals(s); !r) return r;
  // Building an index once from all rows is several times faster than keeping it up to date
  // row by row, so the extra indexes are dropped here and made again after the inserts, in
  // the same transaction (a rollback brings the old ones back). The statements cached on the
  // connection are prepared again by SQLite on their next use, for the new schema.
  auto speed = presentSpeedIndexes(s);
  if (!speed) return std::unexpected(speed.error());
  for (const auto& index : *speed) {
    if (auto r = s.exec(fmt::format("DROP INDEX {}", index.name)); !r) return r;
  }
  // With no trigger left on entries, deleting them all at once empties the table without
  // visiting each row; deleting the projects then finds no entries to cascade to.
  if (auto r = s.run("DELETE FROM entries"); !r) return r;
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
  for (const auto& index : *speed) {
    if (auto r = s.exec(index.create); !r) return r;
  }
  return {};
}

void settleAfterReplace(App& app, Session& s) {
  if (!app.fastStorage) return;
  if (auto r = ensureProjectTotals(s); !r) app.log("storage.totals after replace: " + r.error().message);
}

}  // namespace hb
