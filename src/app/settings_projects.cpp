// Settings and projects.

#include "app/limits.hpp"
#include "app/service_state.hpp"
#include "store/database.hpp"
#include "store/project_totals.hpp"

namespace hb {

namespace {
using limits::kMaxName;
using limits::kMaxDescription;
}  // namespace

Result<Settings> Service::GetSettings() {
  auto s = conn();
  auto st = s->queryOne("SELECT currency,global_rate_cents FROM settings WHERE id=1");
  if (!st) return std::unexpected(st.error());
  return Settings{st->text(0), st->int64(1)};
}

Status Service::UpdateSettings(const std::string& currencyIn, int64_t rate) {
  std::string currency = asciiUpper(trimSpace(currencyIn));
  if (currency != "USD") return fail("Currency stays USD for this file.");
  if (rate < 0) return fail("Enter a rate of 0 or more.");
  if (!rateWithinLimit(rate)) return fail(kRateTooHighMessage);
  auto s = conn();
  int64_t count = 0;
  {
    auto st = s->query("SELECT COUNT(*) FROM entries");
    if (!st) return std::unexpected(st.error());
    auto row = st->step();
    if (!row) return std::unexpected(row.error());
    count = st->int64(0);
  }
  if (count > 0) {
    auto st = s->queryOne("SELECT currency FROM settings WHERE id=1");
    if (!st) return std::unexpected(st.error());
    if (st->text(0) != currency) return fail("Currency can’t change after you add time entries.");
  }
  return s->run("UPDATE settings SET currency=?,global_rate_cents=? WHERE id=1", currency, rate);
}

Result<std::vector<Project>> Service::ListProjects(bool includeArchived) {
  auto s = conn();
  // Each entry's value is rounded to the cent on its own (ROUND rounds halves away from
  // zero) and summed as integers, so large totals stay exact. Normally the sums come from the
  // totals the connection keeps (project_totals.hpp): the hours there are the exact sum,
  // rounded once. The plain query sums the hours left to right as SQLite walks the entries.
  constexpr const char* kKept =
      "SELECT p.id,p.name,p.description,p.rate_cents,p.archived_at IS NOT NULL,p.created_at,"
      "IFNULL(t.hour_units,0),IFNULL(t.value_cents,0) "
      "FROM projects p LEFT JOIN temp.project_totals t ON t.project_id=p.id "
      "WHERE ?1 OR p.archived_at IS NULL "
      "ORDER BY p.archived_at IS NOT NULL, p.name COLLATE NOCASE";
  constexpr const char* kPlain =
      "SELECT p.id,p.name,p.description,p.rate_cents,p.archived_at IS NOT NULL,p.created_at,"
      "COALESCE(SUM((julianday(e.ended_at)-julianday(e.started_at))*24),0),"
      "COALESCE(SUM(CAST(ROUND((julianday(e.ended_at)-julianday(e.started_at))*24*e.rate_cents)"
      " AS INTEGER)),0) "
      "FROM projects p LEFT JOIN entries e ON e.project_id=p.id "
      "WHERE ?1 OR p.archived_at IS NULL "
      "GROUP BY p.id "
      "ORDER BY p.archived_at IS NOT NULL, p.name COLLATE NOCASE";
  if (fastStorage) {
    if (auto r = ensureProjectTotals(*s); !r) return std::unexpected(r.error());
  }
  auto st = s->query(fastStorage ? kKept : kPlain, includeArchived);
  if (!st) return std::unexpected(st.error());
  std::vector<Project> out;
  for (;;) {
    auto row = st->step();
    if (!row) return std::unexpected(row.error());
    if (!*row) break;
    Project p;
    p.id = st->text(0);
    p.name = st->text(1);
    p.description = st->text(2);
    p.rateCents = st->optInt64(3);
    p.archived = st->int64(4) != 0;
    p.createdAt = st->text(5);
    p.hours = fastStorage ? static_cast<double>(st->int64(6)) / kHourUnits : st->real(6);
    p.valueCents = st->int64(7);
    out.push_back(std::move(p));
  }
  return out;
}

Result<Project> Service::SaveProject(const Project& in) {
  std::string name(trimSpace(in.name));
  std::string description(trimSpace(in.description));
  if (name.empty()) return fail("Enter a project name.");
  if (name.size() > kMaxName || description.size() > kMaxDescription)
    return fail("Project name or description is too long.");
  if (in.rateCents && *in.rateCents < 0) return fail("Enter a rate of 0 or more.");
  if (in.rateCents && !rateWithinLimit(*in.rateCents)) return fail(kRateTooHighMessage);
  std::string now = timestamp(clock());
  Project out = in;
  out.name = name;
  out.description = description;
  if (out.id.empty()) {
    auto id = newID();
    if (!id) return std::unexpected(id.error());
    out.id = *id;
    out.createdAt = now;
  }
  auto s = conn();
  auto r = s->run(
      "INSERT INTO projects(id,name,description,rate_cents,created_at,updated_at) "
      "VALUES(?,?,?,?,?,?) ON CONFLICT(id) DO UPDATE SET name=excluded.name,"
      "description=excluded.description,rate_cents=excluded.rate_cents,"
      "updated_at=excluded.updated_at",
      out.id, out.name, out.description, out.rateCents, out.createdAt, now);
  if (!r) return wrap("save project", r.error());
  return out;
}

namespace {

Result<int64_t> countTimersOn(Session& s, const std::string& id) {
  auto st = s.query("SELECT COUNT(*) FROM active_timer WHERE project_id=?", id);
  if (!st) return std::unexpected(st.error());
  auto row = st->step();
  if (!row) return std::unexpected(row.error());
  return st->int64(0);
}

}  // namespace

Status Service::SetProjectArchived(const std::string& id, bool archived) {
  auto s = conn();
  auto count = countTimersOn(*s, id);
  if (!count) return std::unexpected(count.error());
  if (archived && *count > 0) return fail("Stop this project’s timer before archiving it.");
  std::string now = timestamp(clock());
  return s->run("UPDATE projects SET archived_at=?,updated_at=? WHERE id=?",
                archived ? std::optional<std::string>(now) : std::nullopt, now, id);
}

Status Service::DeleteProject(const std::string& id) {
  auto s = conn();
  auto count = countTimersOn(*s, id);
  if (!count) return std::unexpected(count.error());
  if (*count > 0) return fail("Stop this project’s timer before deleting it.");
  return s->run("DELETE FROM projects WHERE id=?", id);
}

}  // namespace hb
