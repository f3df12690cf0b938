// The chart's selection of entries, over the extra indexes.

#include "store/chart_queries.hpp"

#include <unordered_map>

namespace hb::store {

Result<Stmt> queryChartCandidates(Session& s, bool indexed, double startDay, double endDay,
                                  double marginDays) {
  // ?1 start and ?2 end as Julian day numbers, ?3 the margin in days. As for the report, an
  // entry that ends after the start began at most the longest entry (entries_span) before
  // it, so the range of entries_started_day is bounded on both sides; the service decides
  // exactly from the stored texts.
  return s.query(
      std::string("SELECT e.project_id,e.started_at,e.ended_at,e.rate_cents FROM entries e") +
          (indexed ? " INDEXED BY entries_started_day" : "") +
          " WHERE julianday(e.started_at)<?2+?3"
          " AND julianday(e.started_at)>?1-1-"
          "(SELECT MAX(julianday(ended_at)-julianday(started_at)) FROM entries)"
          " AND julianday(e.ended_at)>?1-?3",
      startDay, endDay, marginDays);
}

Result<std::optional<StoredSpan>> storedEntrySpan(Session& s) {
  auto first =
      HB_TRY(s.query("SELECT started_at FROM entries ORDER BY julianday(started_at) LIMIT 1"));
  if (!HB_TRY(first.step())) return std::optional<StoredSpan>();
  StoredSpan span{first.text(0), {}};
  // The latest end belongs to an entry that started at most the longest entry (and a day of
  // rounding) before the latest start.
  auto last =
      HB_TRY(s.queryOne("SELECT ended_at FROM entries WHERE julianday(started_at)>="
                        "(SELECT MAX(julianday(started_at)) FROM entries)-1-"
                        "(SELECT MAX(julianday(ended_at)-julianday(started_at)) FROM entries)"
                        " ORDER BY julianday(ended_at) DESC LIMIT 1"));
  span.last = last.text(0);
  return span;
}

Result<std::vector<std::string>> projectNames(Session& s, const std::vector<std::string>& ids) {
  std::vector<std::string> out;
  out.reserve(ids.size());
  if (ids.size() > 32) {
    // Many asked for (a long period): one pass over the projects costs less than a look-up each.
    std::unordered_map<std::string, std::string> names;
    auto st = HB_TRY(s.query("SELECT id,name FROM projects"));
    while (HB_TRY(st.step())) names.emplace(st.text(0), st.text(1));
    for (const auto& id : ids) {
      auto it = names.find(id);
      out.push_back(it == names.end() ? std::string() : it->second);
    }
    return out;
  }
  for (const auto& id : ids) {
    auto st = HB_TRY(s.query("SELECT name FROM projects WHERE id=?", id));
    out.push_back(HB_TRY(st.step()) ? st.text(0) : std::string());
  }
  return out;
}

}  // namespace hb::store
