// Replacing every row in one transaction for a restore or an import.

#include "app/replace_data.hpp"

#include <fmt/format.h>

#include "store/project_totals.hpp"

namespace hb {

Result<int64_t> activeTimerCount(Session& s) {
  return s.queryInt("SELECT COUNT(*) FROM active_timer");
}

Status requireNoTimer(Session& s, std::string_view timerExists) {
  auto timers = activeTimerCount(s);
  if (!timers) return std::unexpected(timers.error());
  if (*timers > 0) return fail(std::string(timerExists));
  return {};
}

namespace {

// An index of the entries as the file declares it.
struct DeclaredIndex {
  std::string name;
  std::string sql;
};

std::string quotedName(std::string_view name) {
  std::string out = "\"";
  for (char c : name) out += c == '"' ? std::string("\"\"") : std::string(1, c);
  return out + "\"";
}

// The explicit indexes of the entries table (the primary key's own index has no SQL and stays),
// each with the statement it was made by.
Result<std::vector<DeclaredIndex>> entryIndexes(Session& s) {
  auto st = s.query(
      "SELECT name,sql FROM sqlite_master WHERE type='index' AND tbl_name='entries'"
      " AND sql IS NOT NULL ORDER BY name");
  if (!st) return std::unexpected(st.error());
  std::vector<DeclaredIndex> out;
  for (;;) {
    auto row = st->step();
    if (!row) return std::unexpected(row.error());
    if (!*row) return out;
    out.push_back({st->text(0), st->text(1)});
  }
}

}  // namespace

Status replaceProjectsAndEntries(Session& s, const Settings& settings,
                                 const std::vector<Project>& projects,
                                 const std::vector<Entry>& entries, const Clock& clock) {
  if (auto r = forgetProjectTotals(s); !r) return r;
  // Building an index once from all rows is several times faster than keeping it up to date
  // row by row, so the entries' indexes (the schema's and the extra ones) are dropped here and
  // made again by their own statements after the inserts, in the same transaction: the file
  // ends with exactly the indexes it had, and a rollback brings the old ones back. The
  // statements cached on the connection are prepared again by SQLite on their next use.
  auto indexes = entryIndexes(s);
  if (!indexes) return std::unexpected(indexes.error());
  for (const auto& index : *indexes) {
    if (auto r = s.exec(fmt::format("DROP INDEX {}", quotedName(index.name))); !r) return r;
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
  for (const auto& index : *indexes) {
    if (auto r = s.exec(index.sql); !r) return r;
  }
  return {};
}

Status replaceAllData(Service& app, std::string_view timerExists, const Settings& settings,
                      const std::vector<Project>& projects, const std::vector<Entry>& entries,
                      const std::function<Status(Session&)>& addMore) {
  auto s = app.conn();
  auto tx = s->begin();
  if (!tx) return std::unexpected(tx.error());
  if (auto r = requireNoTimer(*s, timerExists); !r) return r;
  // Nothing to delete after the test above; kept so that no timer row can outlive the swap.
  if (auto r = s->run("DELETE FROM active_timer"); !r) return r;
  if (auto r = replaceProjectsAndEntries(*s, settings, projects, entries, app.clock); !r) return r;
  if (addMore) {
    if (auto r = addMore(*s); !r) return r;
  }
  if (auto r = tx->commit(); !r) return r;
  if (app.fastStorage) {
    if (auto r = ensureProjectTotals(*s); !r)
      app.log("storage.totals after replace: " + r.error().message);
  }
  return {};
}

}  // namespace hb
