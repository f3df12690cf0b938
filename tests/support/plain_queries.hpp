/*
 * Gives the tests a second, independent way to read the service's lists and compare it with the
 * service's own results. PlainReader opens its own connection, drops the fast-path indexes in a
 * transaction that is never committed, and returns each result row as a vector of null, integer or
 * string. A floating-point value comes back as a "real:" string holding its bit pattern, so rows
 * compare exactly with ==. keysOf turns both service Entry lists and plain rows into the same
 * tuples. projectRow turns a Project into a Row with the columns of kPlainProjects.
 * expectPagesEqualPlain builds its page queries from kPlainPageColumns, kPlainFilter and
 * kPlainPageOrder.
 */
#pragma once
// The plain statements the lists ran before their fast paths, a second connection that runs
// them on the bare schema, and comparisons of the service's lists with them.

#include <gtest/gtest.h>
#include <fmt/format.h>
#include <sqlite3.h>

#include <cstring>
#include <stdexcept>
#include <string>
#include <tuple>
#include <variant>
#include <vector>

#include "app/app.hpp"
#include "store/storage_speed.hpp"
#include "store/text_fold.hpp"
#include "core/quoting.hpp"
#include "core/utf8.hpp"

namespace hb::test {

// The plain statements, as the service ran them before the fast path (the search with letters
// folded for every script, as the service has since).
inline constexpr const char* kPlainListEntries =
    "SELECT e.id,e.project_id,p.name,e.description,e.started_at,e.ended_at,e.rate_cents"
    " FROM entries e JOIN projects p ON p.id=e.project_id"
    " WHERE (?1='' OR e.project_id=?1)"
    " ORDER BY e.started_at DESC LIMIT ?2";
// Starts at FROM so it can follow either "SELECT COUNT(*)" or kPlainPageColumns. An empty ?1 or ?2
// matches every row, and a NULL ?3 or ?4 drops that bound. The search folds both sides with
// fold_case. The range keeps each entry that overlaps it: it ended after ?3 and started before ?4.
inline constexpr const char* kPlainFilter =
    " FROM entries e JOIN projects p ON p.id=e.project_id"
    " WHERE (?1='' OR e.project_id=?1)"
    " AND (?2='' OR instr(fold_case(p.name||' '||e.description),fold_case(?2))>0)"
    " AND (?3 IS NULL OR julianday(e.ended_at)>julianday(?3))"
    " AND (?4 IS NULL OR julianday(e.started_at)<julianday(?4))";
// Same column order as kPlainListEntries; keysOf(rows) reads these seven columns by position.
inline constexpr const char* kPlainPageColumns =
    "SELECT e.id,e.project_id,p.name,e.description,e.started_at,e.ended_at,e.rate_cents";
// ?5 and ?6 come after the filter's four parameters. Rows are ordered by the parsed instant, not
// the stored text.
inline constexpr const char* kPlainPageOrder = " ORDER BY julianday(e.started_at) DESC LIMIT ?5 OFFSET ?6";
// Hours are day differences times 24, summed as a real. Value rounds each entry's cents before
// summing, so 1.5 h at 7500 gives 11250. A true ?1 also includes archived projects. Archived
// projects sort last, then by name without case.
inline constexpr const char* kPlainProjects =
    "SELECT p.id,p.name,p.description,p.rate_cents,p.archived_at IS NOT NULL,p.created_at,"
    "COALESCE(SUM((julianday(e.ended_at)-julianday(e.started_at))*24),0),"
    "COALESCE(SUM(CAST(ROUND((julianday(e.ended_at)-julianday(e.started_at))*24*e.rate_cents)"
    " AS INTEGER)),0) "
    "FROM projects p LEFT JOIN entries e ON e.project_id=p.id "
    "WHERE ?1 OR p.archived_at IS NULL "
    "GROUP BY p.id "
    "ORDER BY p.archived_at IS NOT NULL, p.name COLLATE NOCASE";

using Param = std::variant<std::nullptr_t, int64_t, std::string>;
using Row = std::vector<Param>;

// A second connection to the file that drops the extra indexes inside a transaction it never
// commits: its statements get the plans of the bare schema, and the file keeps its indexes.
class PlainReader {
 public:
  // With keepIndexes the file is read as it is.
  explicit PlainReader(const std::string& path, bool keepIndexes = false) {
    // Opened read-write because the index drops in the constructor need a write transaction.
    if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
      throw std::runtime_error("open: " + std::string(sqlite3_errmsg(db_)));
    // Waits up to five seconds instead of failing at once while another connection holds a lock on
    // the file.
    sqlite3_busy_timeout(db_, 5000);
    // Registered on this connection because kPlainFilter calls fold_case.
    registerFoldCase(db_);
    if (keepIndexes) return;
    // The drops stay inside this open transaction, so the planner sees the bare schema here while
    // the file keeps its indexes.
    exec("BEGIN");
    for (const auto& index : speedIndexes()) exec("DROP INDEX " + std::string(index.name));
  }
  // ROLLBACK undoes the drops. With keepIndexes there is no transaction, and its error is ignored.
  ~PlainReader() {
    sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(db_);
  }

  // Runs the SQL text and throws with the statement and SQLite's message, or "?" when there is
  // none; the message is freed first.
  void exec(const std::string& sql) {
    char* msg = nullptr;
    if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &msg) != SQLITE_OK) {
      std::string text = msg ? msg : "?";
      sqlite3_free(msg);
      throw std::runtime_error(sql + ": " + text);
    }
  }

  // Binds params to ?1, ?2 and so on in order, and returns every row. A failed prepare or step
  // throws with the SQL.
  std::vector<Row> rows(const std::string& sql, const std::vector<Param>& params = {}) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &st, nullptr) != SQLITE_OK)
      throw std::runtime_error(sql + ": " + sqlite3_errmsg(db_));
    for (size_t i = 0; i < params.size(); ++i) {
      int n = static_cast<int>(i + 1);
      // An integer binds as int64, a string is copied by SQLite (SQLITE_TRANSIENT), and nullptr
      // binds NULL.
      if (auto* v = std::get_if<int64_t>(&params[i]))
        sqlite3_bind_int64(st, n, *v);
      else if (auto* t = std::get_if<std::string>(&params[i]))
        sqlite3_bind_text(st, n, t->c_str(), -1, SQLITE_TRANSIENT);
      else
        sqlite3_bind_null(st, n);
    }
    std::vector<Row> out;
    int rc;
    // rc keeps the code that ended the loop, so an error can be told apart from SQLITE_DONE.
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
      Row row;
      for (int c = 0; c < sqlite3_column_count(st); ++c) {
        switch (sqlite3_column_type(st, c)) {
          case SQLITE_NULL:
            row.emplace_back(nullptr);
            break;
          case SQLITE_INTEGER:
            row.emplace_back(int64_t{sqlite3_column_int64(st, c)});
            break;
          // Stored as "real:" plus the double's bits read as int64, so equality means the same
          // double. projectRow uses the same form.
          case SQLITE_FLOAT: {
            // Kept bit for bit.
            double d = sqlite3_column_double(st, c);
            int64_t bits;
            std::memcpy(&bits, &d, sizeof bits);
            row.emplace_back(std::string("real:") + std::to_string(bits));
            break;
          }
          // Text and blob columns; the length comes from sqlite3_column_bytes, so embedded zero
          // bytes are kept.
          default:
            row.emplace_back(std::string(reinterpret_cast<const char*>(sqlite3_column_text(st, c)),
                                         static_cast<size_t>(sqlite3_column_bytes(st, c))));
        }
      }
      out.push_back(std::move(row));
    }
    // The message is read before finalize.
    std::string err = rc == SQLITE_DONE ? "" : sqlite3_errmsg(db_);
    sqlite3_finalize(st);
    if (!err.empty()) throw std::runtime_error(sql + ": " + err);
    return out;
  }

  // Column 3 of each EXPLAIN QUERY PLAN row is its detail text; one line per plan step.
  std::string plan(const std::string& sql) {
    std::string out;
    for (const auto& r : rows("EXPLAIN QUERY PLAN " + sql))
      out += std::get<std::string>(r[3]) + "\n";
    return out;
  }

  // First column of the first row; a float comes back in its "real:" form, and only NULL gives
  // "NULL".
  std::string text(const std::string& sql) {
    auto r = rows(sql);
    if (r.empty()) return "<no row>";
    if (auto* t = std::get_if<std::string>(&r[0][0])) return *t;
    if (auto* i = std::get_if<int64_t>(&r[0][0])) return std::to_string(*i);
    return "NULL";
  }

 private:
  sqlite3* db_ = nullptr;
};

using EntryKey = std::tuple<std::string, std::string, std::string, std::string, std::string,
                            std::string, int64_t>;

// Tuple order matches kPlainPageColumns, so the two overloads compare field by field.
inline std::vector<EntryKey> keysOf(const std::vector<Entry>& entries) {
  std::vector<EntryKey> out;
  for (const auto& e : entries)
    out.emplace_back(e.id, e.projectId, e.projectName, e.description, e.startedAt, e.endedAt,
                     e.rateCents);
  return out;
}

// std::get throws if a column holds another type, for example a NULL ended_at.
inline std::vector<EntryKey> keysOf(const std::vector<Row>& rows) {
  std::vector<EntryKey> out;
  for (const auto& r : rows)
    out.emplace_back(std::get<std::string>(r[0]), std::get<std::string>(r[1]),
                     std::get<std::string>(r[2]), std::get<std::string>(r[3]),
                     std::get<std::string>(r[4]), std::get<std::string>(r[5]),
                     std::get<int64_t>(r[6]));
  return out;
}

// Builds a Row in kPlainProjects' column order.
inline Row projectRow(const Project& p) {
  double h = p.hours;
  int64_t bits;
  std::memcpy(&bits, &h, sizeof bits);
  Row r{p.id, p.name, p.description};
  // A project without a rate gives NULL, like the SQL column.
  r.push_back(p.rateCents ? Param(*p.rateCents) : Param(nullptr));
  // Written as 0 or 1 to match the integer that "archived_at IS NOT NULL" yields.
  r.push_back(int64_t{p.archived ? 1 : 0});
  r.push_back(p.createdAt);
  // SQLite gives 0 (an integer) for a project without entries.
  r.push_back(h == 0 ? Param(int64_t{0}) : Param(std::string("real:") + std::to_string(bits)));
  // Cast so the value lands in the int64 alternative, which is what SQLite returns for the value
  // column.
  r.push_back(static_cast<int64_t>(p.valueCents));
  return r;
}

// Compares the service's pages for one filter with the plain queries (the first, middle, last
// and one-past-last pages of 25 and the last page of 100) and returns how many it compared.
inline int expectPagesEqualPlain(App& app, PlainReader& plain, const std::string& project,
                          const std::string& search, const std::string& from = "",
                          const std::string& to = "") {
  // The plain query gets the trimmed needle; the service gets the search as typed.
  const std::string needle(trimSpace(search));
  std::optional<std::string> fromTs, toTs;
  // The bounds become the service's timestamp text; the text must parse, since *parseRFC3339 is
  // not checked.
  if (!from.empty()) fromTs = timestamp(*parseRFC3339(from));
  if (!to.empty()) toTs = timestamp(*parseRFC3339(to));
  auto asParam = [](const std::optional<std::string>& v) { return v ? Param(*v) : Param(nullptr); };
  const std::vector<Param> filter = {project, needle, asParam(fromTs), asParam(toTs)};
  auto total = plain.rows(std::string("SELECT COUNT(*)") + kPlainFilter, filter);
  const int64_t want = std::get<int64_t>(total[0][0]);
  int checked = 0;
  for (int64_t size : {int64_t{25}, int64_t{100}}) {
    // Last page is the page count rounded up, at least 1. For 60 rows and size 25: (60+24)/25 = 3,
    // so pages 1, (3+1)/2 = 2 and 4. Page 4 lies past the end and must be empty. Size 100 checks
    // page 1.
    const int64_t last = std::max<int64_t>(1, (want + size - 1) / size);
    std::vector<int64_t> pages = {last};
    if (size == 25) pages = {1, (last + 1) / 2, last + 1};
    for (int64_t page : pages) {
      auto got = must(app.ListEntriesPage(project, search, from, to, page, size));
      std::vector<Param> params = filter;
      params.push_back(size);
      // Offset of the page's first row; page 4 of 25 skips 75 rows.
      params.push_back(size * (page - 1));
      auto rows =
          plain.rows(kPlainPageColumns + std::string(kPlainFilter) + kPlainPageOrder, params);
      SCOPED_TRACE(fmt::format("project {} search {} from {} to {} page {}x{}", quote(project),
                               quote(search), quote(from), quote(to), page, size));
      // The total must match on every page, including the one past the end.
      EXPECT_EQ(got.total, want);
      EXPECT_EQ(keysOf(got.items), keysOf(rows));
      ++checked;
    }
  }
  // Four comparisons per call: three pages of 25 and one of 100.
  return checked;
}

}  // namespace hb::test
