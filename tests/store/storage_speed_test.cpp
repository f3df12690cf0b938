// The fast storage path gives exactly what the plain queries give: on a generated file with
// ties, late-added entries and long entries, every list, page and total of the service equals
// the result of the plain statements run on the same file without the extra indexes.

#include "store/storage_speed.hpp"

#include <sqlite3.h>

#include <cstring>
#include <tuple>
#include <variant>

#include "store/entry_search.hpp"
#include "store/project_totals.hpp"
#include "support/generated.hpp"
#include "support/plain_queries.hpp"
#include "support/support.hpp"
#include "core/quoting.hpp"

namespace hb::test {
namespace {

// All tests of the suite share one generated service, built once in SetUpTestSuite and released in
// TearDownTestSuite. A test that wrote to it would change what the later tests compare.
class StorageSpeed : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    datagen::Spec spec;
    // The file holds 5000 entries instead of 20000 when kSanitized is true. The checks compare
    // results, not timings, so the smaller file tests the same things.
    spec.entries = kSanitized ? 5000 : 20000;
    spec.projects = 40;
    spec.seed = 7;
    spec.ties = 0.02;
    // The service is kept in a static member, so it outlives each test and is destroyed only when
    // the suite ends.
    file_ = std::make_unique<GeneratedService>(spec);
  }
  static void TearDownTestSuite() { file_.reset(); }

  App& app() { return *file_->app; }
  const std::string& path() { return file_->path; }

  // Identifiers of projects: the one with most entries, one with few, one without entries
  // and an archived one.
  std::vector<std::string> someProjects(PlainReader& plain) {
    // The order is fixed: index 0 has the most entries, 1 the fewest, 2 none, 3 is archived.
    // PagesEqualThePlainQueries keeps only the first two.
    std::vector<std::string> out;
    out.push_back(plain.text(
        "SELECT project_id FROM entries GROUP BY project_id ORDER BY COUNT(*) DESC LIMIT 1"));
    // Sorting by project_id after the count picks the same project each run when several projects
    // share the smallest count.
    out.push_back(
        plain.text("SELECT project_id FROM entries GROUP BY project_id ORDER BY COUNT(*), "
                   "project_id LIMIT 1"));
    out.push_back(plain.text(
        "SELECT id FROM projects WHERE id NOT IN (SELECT project_id FROM entries) LIMIT 1"));
    // The archived project must have entries, so the lists really have rows of an archived project
    // to show or leave out.
    out.push_back(
        plain.text("SELECT id FROM projects WHERE archived_at IS NOT NULL AND id IN "
                   "(SELECT project_id FROM entries) LIMIT 1"));
    return out;
  }

  static inline std::unique_ptr<GeneratedService> file_;
};

// The indexes named by speedIndexes() exist while schema_migrations still lists only versions 1
// and 2. So opening adds them, not a migration.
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
  // Only indexes with SQL text are counted, which leaves out SQLite's automatic indexes for UNIQUE
  // and PRIMARY KEY. ESCAPE '^' makes the underscore in 'day_totals' literal, since LIKE would
  // otherwise match any one character there.
  auto count = [&] {
    PlainReader plain(file, true);
    return plain.text(
        "SELECT COUNT(*) FROM sqlite_master WHERE type='index' AND sql IS NOT NULL"
        " AND tbl_name NOT IN ('changes','sync_timer_entries')"
        " AND tbl_name NOT LIKE 'day^_totals%' ESCAPE '^'");
  };
  // The record of changes and the timer-made entries of sync keep their own indexes whichever
  // way the file is opened; the kept day totals' own index goes with them (dayTotalsObjects).
  auto changeIndexes = [&] {
    PlainReader plain(file, true);
    return plain.text("SELECT COUNT(*) FROM sqlite_master WHERE type='index' AND tbl_name='changes'");
  };
  // The search index's parts: the table, its shadow tables, the noted entries, the triggers.
  auto searchParts = [&] {
    PlainReader plain(file, true);
    return plain.text("SELECT COUNT(*) FROM sqlite_master WHERE name LIKE 'entry_search%'");
  };
  must(stateOf(*must(NewApp(file))).close());
  // The expected count is every speed index plus one more. The first open runs with speedups on,
  // so it must create all of them.
  const std::string all = std::to_string(speedIndexes().size() + 1);  // with the schema's own
  EXPECT_EQ(count(), all);
  EXPECT_EQ(searchParts(), std::to_string(store::searchIndexObjects().size()));
  // Speedups are off only around the open. They are switched back on before must() checks the
  // result, so a failed open does not leave them off for later tests.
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
  must(stateOf(*plainApp).close());
  // With speedups off, closing leaves only the schema's own index and no part of the search index.
  // The four indexes of the change record stay either way.
  EXPECT_EQ(count(), "1");
  EXPECT_EQ(changeIndexes(), "4");  // by record, deletes, stamp (sync), journal (sync)
  EXPECT_EQ(searchParts(), "0");
  // A third open with speedups on must bring back the same counts as the first, so dropping them
  // is undone on the next ordinary open.
  must(stateOf(*must(NewApp(file))).close());
  EXPECT_EQ(count(), all);
  EXPECT_EQ(searchParts(), std::to_string(store::searchIndexObjects().size()));
}

// Checks that the generated file really holds the cases the equality tests rely on. Without these
// rows the comparisons would pass without ever meeting a tie or an out-of-order entry.
TEST_F(StorageSpeed, GeneratedFileHasTheHardCases) {
  PlainReader plain(path(), true);
  // Equal start texts in two projects and in one project.
  EXPECT_NE(plain.text("SELECT COUNT(*) FROM entries a JOIN entries b ON a.started_at=b.started_at"
                       " AND a.rowid<b.rowid AND a.project_id<>b.project_id"),
            "0");
  // Equal starts within one project mean the order needs a tie-break beyond the project.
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
  // An entry longer than a day is needed for the range that begins inside one in
  // PagesEqualThePlainQueries.
  EXPECT_NE(
      plain.text("SELECT COUNT(*) FROM entries WHERE julianday(ended_at)-julianday(started_at)>1"),
      "0");
}

// None of the speed indexes appears in the plans of the plain statements. So the plain reader is a
// reference that does not depend on them.
TEST_F(StorageSpeed, PlainReaderUsesTheBareSchema) {
  PlainReader plain(path());
  std::string plans = plain.plan(kPlainListEntries) + plain.plan(kPlainProjects) +
                      plain.plan(std::string("SELECT COUNT(*)") + kPlainFilter) +
                      plain.plan(kPlainPageColumns + std::string(kPlainFilter) + kPlainPageOrder);
  for (const auto& index : speedIndexes())
    EXPECT_EQ(plans.find(index.name), std::string::npos) << plans;
}

// Both archived settings are checked. The flag reaches the plain query as the integer 1 or 0, and
// each row must match field by field and in the same order.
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

// The empty identifier is tried before the four chosen projects. A length of 0 becomes LIMIT -1
// for the plain query, which SQLite reads as no limit.
TEST_F(StorageSpeed, ShortListsEqualThePlainQuery) {
  PlainReader plain(path());
  std::vector<std::string> projects = someProjects(plain);
  projects.insert(projects.begin(), "");
  for (const auto& project : projects) {
    for (int64_t length : {int64_t{500}, int64_t{2000}, int64_t{0}}) {
      auto got = must(stateOf(app()).queryEntries(project, length));
      auto want = plain.rows(kPlainListEntries, {project, length > 0 ? length : int64_t{-1}});
      EXPECT_EQ(keysOf(got), keysOf(want)) << "project " << quote(project) << " length " << length;
    }
  }
  // A request for 2001 entries gives the same keys as the plain query at 500. The service's list
  // is bounded at 500 here.
  auto bounded = must(app().ListEntries("", 2001));
  EXPECT_EQ(keysOf(bounded), keysOf(plain.rows(kPlainListEntries, {std::string(), int64_t{500}})));
}

TEST_F(StorageSpeed, PagesEqualThePlainQueries) {
  PlainReader plain(path());
  std::vector<std::string> projects = someProjects(plain);
  // The test keeps the empty identifier and the projects with the most and the fewest entries.
  // That makes 3 × 4 searches × 5 ranges = 60 calls, so the bound of 100 below needs more than one
  // check per call on average.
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
  // The ranges are open at both ends, two ends with different UTC offsets, an open end, an open
  // start, and the range inside the long entry.
  const std::vector<std::pair<std::string, std::string>> ranges = {
      {"", ""},
      {"2021-03-01T00:00:00+01:00", "2021-04-01T00:00:00+02:00"},
      {"2024-12-31T23:00:00Z", ""},
      {"", "2016-02-01T00:00:00Z"},
      {insideLong, timestamp(*longStart + std::chrono::hours(31))},
  };
  // The searches cover upper case with surrounding spaces, two words, and digits after a '#'.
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
  // A new plain reader on each call sees the file as the last step left it. Archived projects are
  // included, and each page total is compared with the plain count for that project, with an empty
  // search and null bounds.
  void expectProjectsEqualPlain(const std::string& step) {
    SCOPED_TRACE(step);
    PlainReader plain(dir.file("tockly.sqlite"));
    std::vector<Row> got;
    for (const auto& p : must(app->ListProjects(true))) got.push_back(projectRow(p));
    EXPECT_EQ(got, plain.rows(kPlainProjects, {int64_t{1}}));
    // The leading '' adds the page of all projects to the per-project pages.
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

// The steps run in order and share first, the projects and the clock. "deleted" removes the entry
// the earlier steps changed, and the last step forgets the totals so the final check needs them
// built again.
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
         // Between start and stop there are 90.5 s of running, 5 min of pause and 42 min of
         // running. The half second and the pause make sure the kept totals count the times the
         // same way as the plain query.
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
         // This goes straight to the connection, not through the service, so nothing but the next
         // read can rebuild the totals.
         auto s = stateOf(*app).conn();
         must(forgetProjectTotals(*s));
       }},
  };
  for (const auto& [name, step] : steps) {
    step();
    expectProjectsEqualPlain(name);
  }
  // Deleting the project removed its entries from the file too, not only from the totals.
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM entries WHERE project_id='" + alpha.id + "'"), "0");
}

// The writes come through a separate connection, which the service never sees.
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
  // The inserted entry is 2.25 h at 4000 = 9000 cents, and the kept entry is 1 h at a rate of 1 =
  // 1 cent.
  EXPECT_EQ(must(app->ListProjects(true))[0].valueCents, 9000 + 1);
}

// The totals are first built by a list and then a backup is taken. Neither the live file nor the
// backup may hold an object whose name begins with project_totals.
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

// There are 30 one-hour entries on 1–30 March and an orphan on 31 March whose project 'gone' does
// not exist.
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
  // The newest listed entry is the one of 30 March, so the later orphan is left out of the page.
  EXPECT_EQ(must(app->ListEntriesPage("", "", "", "", 1, 10)).items[0].startedAt,
            "2025-03-30T09:00:00Z");
}

TEST_F(KeptTotals, SearchesMatchLikeThePlainQuery) {
  auto site = makeProject("Alpha Site");
  // The second project's name holds the LIKE wildcards % and _, a backslash and non-ASCII letters.
  auto odd = makeProject("Beta_100% \\ Ünïcode");
  // Searched once before any description holds a NUL: the count kept from here on must
  // follow the entries added below.
  EXPECT_EQ(must(app->ListEntriesPage("", "after", "", "", 1, 25)).total, 0);
  // The NUL entry is 26 bytes: 12 before the NUL, the NUL, and 13 after it, so "invoice after" is
  // part of the stored description.
  const std::vector<std::pair<std::string, std::string>> entries = {
      {site.id, "Invoice for March"},
      {site.id, "invoices: 50% done_ok"},
      {site.id, ""},
      {odd.id, "back\\slash and ÉCOLE visit"},
      {odd.id, "école"},
      {odd.id, std::string("before a NUL\0invoice after", 26)},
      {odd.id, "mIxEd CaSe InVoIcE"},
  };
  // The hours 1 to 7 give each entry its own start.
  int hour = 0;
  for (const auto& [project, description] : entries) {
    ++hour;
    makeEntry(project, fmt::format("2025-04-01T{:02}:00:00Z", hour),
              fmt::format("2025-04-01T{:02}:30:00Z", hour), 7500, description);
  }
  PlainReader plain(dir.file("tockly.sqlite"));
  // The searches include the LIKE wildcards, a backslash, accented letters in both cases, text
  // that spans the project name and the description, and a search of 2400 characters.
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
  // "Alpha Site" plus a space and a description beginning "Invoice" or "invoices" gives the two
  // entries.
  EXPECT_EQ(must(app->ListEntriesPage("", "site inv", "", "", 1, 25)).total, 2);
  EXPECT_EQ(must(app->ListEntriesPage("", "_", "", "", 1, 25)).total, 5);  // "done_ok" and Beta_
}

}  // namespace
}  // namespace hb::test
