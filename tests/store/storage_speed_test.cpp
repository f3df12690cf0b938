// The fast storage path gives exactly what the plain queries give: on a generated file with
// ties, late-added entries and long entries, every list, page and total of the service equals
// the result of the plain statements run on the same file without the extra indexes.

#include "store/storage_speed.hpp"

#include <sqlite3.h>

#include <cstring>
#include <tuple>
#include <variant>

#include "store/project_totals.hpp"
#include "support/generated.hpp"
#include "support/support.hpp"

namespace hb::test {
namespace {

// The plain statements, as the service ran them before the fast path.
constexpr const char* kPlainListEntries =
    "SELECT e.id,e.project_id,p.name,e.description,e.started_at,e.ended_at,e.rate_cents"
    " FROM entries e JOIN projects p ON p.id=e.project_id"
    " WHERE (?1='' OR e.project_id=?1)"
    " ORDER BY e.started_at DESC LIMIT ?2";
constexpr const char* kPlainFilter =
    " FROM entries e JOIN projects p ON p.id=e.project_id"
    " WHERE (?1='' OR e.project_id=?1)"
    " AND (?2='' OR instr(lower(p.name||' '||e.description),lower(?2))>0)"
    " AND (?3 IS NULL OR julianday(e.ended_at)>julianday(?3))"
    " AND (?4 IS NULL OR julianday(e.started_at)<julianday(?4))";
constexpr const char* kPlainPageColumns =
    "SELECT e.id,e.project_id,p.name,e.description,e.started_at,e.ended_at,e.rate_cents";
constexpr const char* kPlainPageOrder = " ORDER BY julianday(e.started_at) DESC LIMIT ?5 OFFSET ?6";
constexpr const char* kPlainProjects =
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
    if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
      throw std::runtime_error("open: " + std::string(sqlite3_errmsg(db_)));
    sqlite3_busy_timeout(db_, 5000);
    if (keepIndexes) return;
    exec("BEGIN");
    for (const auto& index : speedIndexes()) exec("DROP INDEX " + std::string(index.name));
  }
  ~PlainReader() {
    sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(db_);
  }

  void exec(const std::string& sql) {
    char* msg = nullptr;
    if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &msg) != SQLITE_OK) {
      std::string text = msg ? msg : "?";
      sqlite3_free(msg);
      throw std::runtime_error(sql + ": " + text);
    }
  }

  std::vector<Row> rows(const std::string& sql, const std::vector<Param>& params = {}) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &st, nullptr) != SQLITE_OK)
      throw std::runtime_error(sql + ": " + sqlite3_errmsg(db_));
    for (size_t i = 0; i < params.size(); ++i) {
      int n = static_cast<int>(i + 1);
      if (auto* v = std::get_if<int64_t>(&params[i]))
        sqlite3_bind_int64(st, n, *v);
      else if (auto* t = std::get_if<std::string>(&params[i]))
        sqlite3_bind_text(st, n, t->c_str(), -1, SQLITE_TRANSIENT);
      else
        sqlite3_bind_null(st, n);
    }
    std::vector<Row> out;
    int rc;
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
          case SQLITE_FLOAT: {
            // Kept bit for bit.
            double d = sqlite3_column_double(st, c);
            int64_t bits;
            std::memcpy(&bits, &d, sizeof bits);
            row.emplace_back(std::string("real:") + std::to_string(bits));
            break;
          }
          default:
            row.emplace_back(std::string(reinterpret_cast<const char*>(sqlite3_column_text(st, c)),
                                         static_cast<size_t>(sqlite3_column_bytes(st, c))));
        }
      }
      out.push_back(std::move(row));
    }
    std::string err = rc == SQLITE_DONE ? "" : sqlite3_errmsg(db_);
    sqlite3_finalize(st);
    if (!err.empty()) throw std::runtime_error(sql + ": " + err);
    return out;
  }

  std::string plan(const std::string& sql) {
    std::string out;
    for (const auto& r : rows("EXPLAIN QUERY PLAN " + sql))
      out += std::get<std::string>(r[3]) + "\n";
    return out;
  }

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

std::vector<EntryKey> keysOf(const std::vector<Entry>& entries) {
  std::vector<EntryKey> out;
  for (const auto& e : entries)
    out.emplace_back(e.id, e.projectId, e.projectName, e.description, e.startedAt, e.endedAt,
                     e.rateCents);
  return out;
}

std::vector<EntryKey> keysOf(const std::vector<Row>& rows) {
  std::vector<EntryKey> out;
  for (const auto& r : rows)
    out.emplace_back(std::get<std::string>(r[0]), std::get<std::string>(r[1]),
                     std::get<std::string>(r[2]), std::get<std::string>(r[3]),
                     std::get<std::string>(r[4]), std::get<std::string>(r[5]),
                     std::get<int64_t>(r[6]));
  return out;
}

Row projectRow(const Project& p) {
  double h = p.hours;
  int64_t bits;
  std::memcpy(&bits, &h, sizeof bits);
  Row r{p.id, p.name, p.description};
  r.push_back(p.rateCents ? Param(*p.rateCents) : Param(nullptr));
  r.push_back(int64_t{p.archived ? 1 : 0});
  r.push_back(p.createdAt);
  // SQLite gives 0 (an integer) for a project without entries.
  r.push_back(h == 0 ? Param(int64_t{0}) : Param(std::string("real:") + std::to_string(bits)));
  r.push_back(p.valueCents);
  return r;
}

// Compares the service's pages for one filter with the plain queries (the first, middle, last
// and one-past-last pages of 25 and the last page of 100) and returns how many it compared.
int expectPagesEqualPlain(App& app, PlainReader& plain, const std::string& project,
                          const std::string& search, const std::string& from = "",
                          const std::string& to = "") {
  const std::string needle(trimSpace(search));
  std::optional<std::string> fromTs, toTs;
  if (!from.empty()) fromTs = timestamp(*parseRFC3339(from));
  if (!to.empty()) toTs = timestamp(*parseRFC3339(to));
  auto asParam = [](const std::optional<std::string>& v) { return v ? Param(*v) : Param(nullptr); };
  const std::vector<Param> filter = {project, needle, asParam(fromTs), asParam(toTs)};
  auto total = plain.rows(std::string("SELECT COUNT(*)") + kPlainFilter, filter);
  const int64_t want = std::get<int64_t>(total[0][0]);
  int checked = 0;
  for (int64_t size : {int64_t{25}, int64_t{100}}) {
    const int64_t last = std::max<int64_t>(1, (want + size - 1) / size);
    std::vector<int64_t> pages = {last};
    if (size == 25) pages = {1, (last + 1) / 2, last + 1};
    for (int64_t page : pages) {
      auto got = must(app.ListEntriesPage(project, search, from, to, page, size));
      std::vector<Param> params = filter;
      params.push_back(size);
      params.push_back(size * (page - 1));
      auto rows =
          plain.rows(kPlainPageColumns + std::string(kPlainFilter) + kPlainPageOrder, params);
      SCOPED_TRACE(fmt::format("project {} search {} from {} to {} page {}x{}", quote(project),
                               quote(search), quote(from), quote(to), page, size));
      EXPECT_EQ(got.total, want);
      EXPECT_EQ(keysOf(got.items), keysOf(rows));
      ++checked;
    }
  }
  return checked;
}

class StorageSpeed : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    datagen::Spec spec;
    spec.entries = 20000;
    spec.projects = 40;
    spec.seed = 7;
    spec.ties = 0.02;
    file_ = std::make_unique<GeneratedService>(spec);
  }
  static void TearDownTestSuite() { file_.reset(); }

  App& app() { return *file_->app; }
  const std::string& path() { return file_->path; }

  // Identifiers of projects: the one with most entries, one with few, one without entries
  // and an archived one.
  std::vector<std::string> someProjects(PlainReader& plain) {
    std::vector<std::string> out;
    out.push_back(plain.text(
        "SELECT project_id FROM entries GROUP BY project_id ORDER BY COUNT(*) DESC LIMIT 1"));
    out.push_back(
        plain.text("SELECT project_id FROM entries GROUP BY project_id ORDER BY COUNT(*), "
                   "project_id LIMIT 1"));
    out.push_back(plain.text(
        "SELECT id FROM projects WHERE id NOT IN (SELECT project_id FROM entries) LIMIT 1"));
    out.push_back(
        plain.text("SELECT id FROM projects WHERE archived_at IS NOT NULL AND id IN "
                   "(SELECT project_id FROM entries) LIMIT 1"));
    return out;
  }

  static inline std::unique_ptr<GeneratedService> file_;
};

TEST_F(StorageSpeed, OpeningAddsTheIndexesOutsideTheMigrations) {
  PlainReader plain(path(), true);
  for (const auto& index : speedIndexes())
    EXPECT_EQ(plain.text("SELECT COUNT(*) FROM sqlite_master WHERE type='index' AND name='" +
                         std::string(index.name) + "'"),
              "1")
        << index.name;
  EXPECT_EQ(plain.text("SELECT group_concat(version) FROM schema_migrations ORDER BY version"),
            "1,2");
}

TEST_F(StorageSpeed, SwitchedOffOpeningDropsTheIndexesAndOnAddsThemBack) {
  TempDir other;
  const std::string file = other.file("tockly.sqlite");
  auto count = [&] {
    PlainReader plain(file, true);
    return plain.text("SELECT COUNT(*) FROM sqlite_master WHERE type='index' AND sql IS NOT NULL");
  };
  must(must(NewApp(file))->close());
  const std::string all = std::to_string(speedIndexes().size() + 1);  // with the schema's own
  EXPECT_EQ(count(), all);
  setStorageSpeedups(false);
  auto opened = NewApp(file);
  setStorageSpeedups(true);
  auto plainApp = must(std::move(opened));
  // Without the project index the project list still works (through the plain query).
  Project p;
  p.name = "Alpha";
  must(plainApp->SaveProject(p));
  auto listed = must(plainApp->ListProjects(true));
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0].name, "Alpha");
  must(plainApp->close());
  EXPECT_EQ(count(), "1");
  must(must(NewApp(file))->close());
  EXPECT_EQ(count(), all);
}

TEST_F(StorageSpeed, GeneratedFileHasTheHardCases) {
  PlainReader plain(path(), true);
  // Equal start texts in two projects and in one project.
  EXPECT_NE(plain.text("SELECT COUNT(*) FROM entries a JOIN entries b ON a.started_at=b.started_at"
                       " AND a.rowid<b.rowid AND a.project_id<>b.project_id"),
            "0");
  EXPECT_NE(plain.text("SELECT COUNT(*) FROM entries a JOIN entries b ON a.started_at=b.started_at"
                       " AND a.rowid<b.rowid AND a.project_id=b.project_id"),
            "0");
  // The same instant to the millisecond under different texts.
  EXPECT_NE(plain.text("SELECT COUNT(*) FROM (SELECT julianday(started_at) AS day FROM entries"
                       " GROUP BY day HAVING COUNT(DISTINCT started_at)>1)"),
            "0");
  // Equal starts where the later-added entry belongs to the project that sorts first.
  EXPECT_NE(plain.text("SELECT COUNT(*) FROM entries a JOIN entries b ON a.started_at=b.started_at"
                       " AND a.rowid<b.rowid AND a.project_id>b.project_id"),
            "0");
  // Entries added after later ones, and entries longer than a day.
  EXPECT_NE(plain.text("SELECT COUNT(*) FROM entries a JOIN entries b ON b.rowid=a.rowid+1"
                       " AND b.started_at<a.started_at"),
            "0");
  EXPECT_NE(
      plain.text("SELECT COUNT(*) FROM entries WHERE julianday(ended_at)-julianday(started_at)>1"),
      "0");
}

TEST_F(StorageSpeed, PlainReaderUsesTheBareSchema) {
  PlainReader plain(path());
  std::string plans = plain.plan(kPlainListEntries) + plain.plan(kPlainProjects) +
                      plain.plan(std::string("SELECT COUNT(*)") + kPlainFilter) +
                      plain.plan(kPlainPageColumns + std::string(kPlainFilter) + kPlainPageOrder);
  for (const auto& index : speedIndexes())
    EXPECT_EQ(plans.find(index.name), std::string::npos) << plans;
}

TEST_F(StorageSpeed, ProjectListEqualsThePlainQueryToTheLastBit) {
  PlainReader plain(path());
  for (bool archived : {true, false}) {
    auto listed = must(app().ListProjects(archived));
    std::vector<Row> got;
    for (const auto& p : listed) got.push_back(projectRow(p));
    auto want = plain.rows(kPlainProjects, {int64_t{archived ? 1 : 0}});
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < got.size(); ++i)
      EXPECT_EQ(got[i], want[i]) << "archived " << archived << " row " << i;
  }
}

TEST_F(StorageSpeed, ShortListsEqualThePlainQuery) {
  PlainReader plain(path());
  std::vector<std::string> projects = someProjects(plain);
  projects.insert(projects.begin(), "");
  for (const auto& project : projects) {
    for (int64_t length : {int64_t{500}, int64_t{2000}, int64_t{0}}) {
      auto got = must(app().listEntries(project, length));
      auto want = plain.rows(kPlainListEntries, {project, length > 0 ? length : int64_t{-1}});
      EXPECT_EQ(keysOf(got), keysOf(want)) << "project " << quote(project) << " length " << length;
    }
  }
  auto bounded = must(app().ListEntries("", 2001));
  EXPECT_EQ(keysOf(bounded), keysOf(plain.rows(kPlainListEntries, {std::string(), int64_t{500}})));
}

TEST_F(StorageSpeed, PagesEqualThePlainQueries) {
  PlainReader plain(path());
  std::vector<std::string> projects = someProjects(plain);
  projects.resize(2);
  projects.insert(projects.begin(), "");
  // An entry longer than a day: a range that begins a day into it must still list it.
  auto longOne = plain.rows(
      "SELECT started_at FROM entries WHERE julianday(ended_at)-julianday(started_at)>1.5 "
      "ORDER BY started_at LIMIT 1");
  ASSERT_FALSE(longOne.empty());
  auto longStart = parseRFC3339(std::get<std::string>(longOne[0][0]));
  ASSERT_TRUE(longStart);
  const std::string insideLong = timestamp(*longStart + std::chrono::hours(30));
  const std::vector<std::pair<std::string, std::string>> ranges = {
      {"", ""},
      {"2021-03-01T00:00:00+01:00", "2021-04-01T00:00:00+02:00"},
      {"2024-12-31T23:00:00Z", ""},
      {"", "2016-02-01T00:00:00Z"},
      {insideLong, timestamp(*longStart + std::chrono::hours(31))},
  };
  const std::vector<std::string> searches = {"", "  INVOICE ", "003 review", "#12"};
  int checked = 0;
  for (const auto& project : projects) {
    for (const auto& search : searches) {
      for (const auto& [from, to] : ranges) {
        checked += expectPagesEqualPlain(app(), plain, project, search, from, to);
      }
    }
  }
  EXPECT_GT(checked, 100);
  // The searches and ranges above select something: the comparisons are not all empty pages.
  auto some = must(
      app().ListEntriesPage("", "invoice", "2021-03-01T00:00:00Z", "2021-04-01T00:00:00Z", 1, 25));
  EXPECT_GT(some.total, 0);
  auto inLong = must(app().ListEntriesPage("", "", insideLong,
                                           timestamp(*longStart + std::chrono::hours(31)), 1, 25));
  EXPECT_GT(inLong.total, 0);
}

// The totals the connection keeps, on a small file where every step can be checked against
// the plain queries.
class KeptTotals : public ServiceTest {
 protected:
  void expectProjectsEqualPlain(const std::string& step) {
    SCOPED_TRACE(step);
    PlainReader plain(dir.file("tockly.sqlite"));
    std::vector<Row> got;
    for (const auto& p : must(app->ListProjects(true))) got.push_back(projectRow(p));
    EXPECT_EQ(got, plain.rows(kPlainProjects, {int64_t{1}}));
    for (const auto& row : plain.rows("SELECT '' UNION ALL SELECT id FROM projects")) {
      const auto& project = std::get<std::string>(row[0]);
      auto want = plain.rows(std::string("SELECT COUNT(*)") + kPlainFilter,
                             {project, std::string(), nullptr, nullptr});
      EXPECT_EQ(must(app->ListEntriesPage(project, "", "", "", 1, 25)).total,
                std::get<int64_t>(want[0][0]))
          << "project " << quote(project);
    }
  }
};

TEST_F(KeptTotals, FollowEveryWriteOfTheService) {
  auto alpha = makeProject("Alpha", 9000);
  auto beta = makeProject("Beta");
  auto gamma = makeProject("Gamma");
  auto first = makeEntry(alpha.id, "2025-01-06T09:00:00Z", "2025-01-06T10:30:00.5Z", 9000);
  makeEntry(alpha.id, "2025-01-07T09:00:00.123456789Z", "2025-01-07T09:20:00Z", 3333);
  makeEntry(gamma.id, "2025-01-08T08:00:00+01:00", "2025-01-09T08:00:00+01:00", 1);
  expectProjectsEqualPlain("built");
  const std::vector<std::pair<std::string, std::function<void()>>> steps = {
      {"new entry",
       [&] { first = makeEntry(beta.id, "2025-01-10T09:00:00Z", "2025-01-10T09:00:01Z"); }},
      {"times changed",
       [&] {
         first.startedAt = "2025-01-10T08:00:00Z";
         first = must(app->SaveEntry(first));
       }},
      {"moved to another project at another rate",
       [&] {
         first.projectId = alpha.id;
         first.rateCents = 12345;
         first = must(app->SaveEntry(first));
       }},
      {"description only",
       [&] {
         first.description = "Changed";
         first = must(app->SaveEntry(first));
       }},
      {"deleted", [&] { must(app->DeleteEntry(first.id)); }},
      {"timer with a pause",
       [&] {
         must(app->StartTimer(beta.id, "Timed"));
         clock.advance(std::chrono::milliseconds(90500));
         must(app->PauseTimer());
         clock.advance(std::chrono::minutes(5));
         must(app->ResumeTimer());
         clock.advance(std::chrono::minutes(42));
         must(app->StopTimer(""));
       }},
      {"archived", [&] { must(app->SetProjectArchived(gamma.id, true)); }},
      {"project deleted with its entries", [&] { must(app->DeleteProject(alpha.id)); }},
      {"forgotten and built again",
       [&] {
         auto s = app->conn();
         must(forgetProjectTotals(*s));
       }},
  };
  for (const auto& [name, step] : steps) {
    step();
    expectProjectsEqualPlain(name);
  }
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM entries WHERE project_id='" + alpha.id + "'"), "0");
}

TEST_F(KeptTotals, SeeWhatOtherConnectionsWrite) {
  auto alpha = makeProject("Alpha");
  auto kept = makeEntry(alpha.id, "2025-01-06T09:00:00Z", "2025-01-06T10:00:00Z");
  expectProjectsEqualPlain("built");
  {
    PlainReader other(dir.file("tockly.sqlite"), true);
    other.exec(
        "INSERT INTO entries(id,project_id,description,started_at,ended_at,rate_cents,"
        "created_at,updated_at) VALUES('x','" +
        alpha.id + "','','2025-02-01T09:00:00Z','2025-02-01T11:15:00Z',4000,'','')");
    other.exec("UPDATE entries SET rate_cents=1 WHERE id='" + kept.id + "'");
  }
  expectProjectsEqualPlain("changed by another connection");
  EXPECT_EQ(must(app->ListProjects(true))[0].valueCents, 9000 + 1);
}

TEST_F(KeptTotals, StayOutOfTheFileAndItsSnapshots) {
  auto alpha = makeProject("Alpha");
  makeEntry(alpha.id, "2025-01-06T09:00:00Z", "2025-01-06T10:00:00Z");
  must(app->ListProjects(true));
  auto snapshot = must(app->CreateBackup());
  for (const auto& file : {dir.file("tockly.sqlite"), snapshot}) {
    PlainReader reader(file, true);
    EXPECT_EQ(reader.text("SELECT COUNT(*) FROM sqlite_master WHERE name LIKE 'project_totals%'"),
              "0")
        << file;
  }
}

TEST_F(KeptTotals, EntriesWithoutTheirProjectStayOutOfPages) {
  auto alpha = makeProject("Alpha");
  for (int day = 1; day <= 30; ++day)
    makeEntry(alpha.id, fmt::format("2025-03-{:02}T09:00:00Z", day),
              fmt::format("2025-03-{:02}T10:00:00Z", day), 7500, "Invoice work");
  {
    // Written with the foreign keys off, as any other program may.
    PlainReader other(dir.file("tockly.sqlite"), true);
    other.exec(
        "INSERT INTO entries(id,project_id,description,started_at,ended_at,rate_cents,"
        "created_at,updated_at) VALUES('orphan','gone','Invoice work',"
        "'2025-03-31T09:00:00Z','2025-03-31T10:00:00Z',100,'','')");
  }
  expectProjectsEqualPlain("with an orphan");
  PlainReader plain(dir.file("tockly.sqlite"));
  for (const std::string search : {"", "invoice"}) expectPagesEqualPlain(*app, plain, "", search);
  EXPECT_EQ(must(app->ListEntriesPage("", "", "", "", 1, 10)).items[0].startedAt,
            "2025-03-30T09:00:00Z");
}

TEST_F(KeptTotals, SearchesMatchLikeThePlainQuery) {
  auto site = makeProject("Alpha Site");
  auto odd = makeProject("Beta_100% \\ Ünïcode");
  // Searched once before any description holds a NUL: the count kept from here on must
  // follow the entries added below.
  EXPECT_EQ(must(app->ListEntriesPage("", "after", "", "", 1, 25)).total, 0);
  const std::vector<std::pair<std::string, std::string>> entries = {
      {site.id, "Invoice for March"},
      {site.id, "invoices: 50% done_ok"},
      {site.id, ""},
      {odd.id, "back\\slash and ÉCOLE visit"},
      {odd.id, "école"},
      {odd.id, std::string("before a NUL\0invoice after", 26)},
      {odd.id, "mIxEd CaSe InVoIcE"},
  };
  int hour = 0;
  for (const auto& [project, description] : entries) {
    ++hour;
    makeEntry(project, fmt::format("2025-04-01T{:02}:00:00Z", hour),
              fmt::format("2025-04-01T{:02}:30:00Z", hour), 7500, description);
  }
  PlainReader plain(dir.file("tockly.sqlite"));
  const std::vector<std::string> searches = {
      "invoice",  "INVOICE", "%",   "_",     "\\",    "50%",
      "e_o",      "é",       "É",   "école", "ÉCOLE", "alpha",
      "site inv",  // the name, the space and the description
      "a s",      "% \\ Ü",  "nul", "after", "zzz",   repeat("invoice ", 300)};
  for (const auto& search : searches) {
    SCOPED_TRACE("search " + quote(search));
    for (const auto& project : {std::string(), site.id, odd.id})
      expectPagesEqualPlain(*app, plain, project, search);
  }
  // Not all empty: the plain query finds these.
  EXPECT_EQ(must(app->ListEntriesPage("", "invoice", "", "", 1, 25)).total, 4);
  EXPECT_EQ(must(app->ListEntriesPage("", "site inv", "", "", 1, 25)).total, 2);
  EXPECT_EQ(must(app->ListEntriesPage("", "_", "", "", 1, 25)).total, 5);  // "done_ok" and Beta_
}

}  // namespace
}  // namespace hb::test
