// Opening the database: connection string, pragmas, migrations, schema rules.

#include <sqlite3.h>

#include <fstream>
#include <thread>

#include "support/support.hpp"

namespace hb::test {
namespace {

TEST(SqliteDSN, PercentEncodesThePath) {
  EXPECT_EQ(sqliteDSN("C:\\Users\\Ann Lee\\AppData\\Roaming\\Hourbeacon\\tockly.sqlite"),
            "file:///C:/Users/Ann%20Lee/AppData/Roaming/Hourbeacon/tockly.sqlite"
            "?_pragma=foreign_keys(1)&_pragma=busy_timeout(5000)");
  // '%', '?' and '#' are encoded so the path is not read as an escape, a query or a fragment of
  // the URI.
  EXPECT_EQ(sqliteDSN("/home/a b/100%/x?#é.sqlite"),
            "file:///home/a%20b/100%25/x%3F%23%C3%A9.sqlite"
            "?_pragma=foreign_keys(1)&_pragma=busy_timeout(5000)");
  // A relative path is made absolute against the current directory.
  auto cwd = std::filesystem::current_path().string();
  EXPECT_EQ(sqliteDSN("rel/x.sqlite"),
            "file://" + cwd + "/rel/x.sqlite?_pragma=foreign_keys(1)&_pragma=busy_timeout(5000)");
  // These characters are allowed in a URI path and stay as they are.
  EXPECT_EQ(sqliteDSN("/a/-_.~$&+,:;=@/b"),
            "file:///a/-_.~$&+,:;=@/b?_pragma=foreign_keys(1)&_pragma=busy_timeout(5000)");
}

// Raw access to a database file, outside the service.
struct RawDb {
  sqlite3* db = nullptr;
  // sqlite3_open creates the file if it is missing, so the migration tests can build a file by
  // hand.
  explicit RawDb(const std::string& path) { sqlite3_open(path.c_str(), &db); }
  ~RawDb() { sqlite3_close(db); }
  void exec(const std::string& sql) {
    char* msg = nullptr;
    // On failure SQLite's message is freed and thrown as std::runtime_error, which fails the test.
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &msg) != SQLITE_OK) {
      std::string m = msg ? msg : "?";
      sqlite3_free(msg);
      throw std::runtime_error(m);
    }
  }
  std::string scalar(const std::string& sql) {
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr);
    // "<no row>" and "<null>" keep a missing row and a NULL apart from any text. Only the first
    // row is read.
    std::string out = "<no row>";
    if (sqlite3_step(st) == SQLITE_ROW)
      out = sqlite3_column_type(st, 0) == SQLITE_NULL
                ? "<null>"
                : reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
    sqlite3_finalize(st);
    return out;
  }
};

class Storage : public ServiceTest {};

TEST_F(Storage, NewFileEndsAtVersionTwoWithDefaults) {
  EXPECT_EQ(scalar("SELECT group_concat(version) FROM schema_migrations ORDER BY version"), "1,2");
  EXPECT_EQ(scalar("SELECT currency||' '||global_rate_cents FROM settings WHERE id=1"), "USD 7500");
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM pragma_table_info('active_timer')"), "7");
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM sqlite_master WHERE name IN ('projects','entries',"
                   "'active_timer_segments','entries_project_started')"),
            "4");
  EXPECT_EQ(scalar("PRAGMA journal_mode"), "wal");
  EXPECT_EQ(scalar("PRAGMA foreign_keys"), "1");
  EXPECT_EQ(scalar("PRAGMA busy_timeout"), "5000");
  // applied_at must be UTC with exactly three digits of milliseconds.
  EXPECT_EQ(scalar("SELECT applied_at GLOB '[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]T"
                   "[0-9][0-9]:[0-9][0-9]:[0-9][0-9].[0-9][0-9][0-9]Z' FROM schema_migrations"),
            "1");
}

// Closing and opening the same file again must neither apply a migration again nor add a second
// settings row.
TEST_F(Storage, ReopeningChangesNothing) {
  must(stateOf(*app).close());
  auto again = must(NewApp(dir.file("tockly.sqlite"), StateDoor::logger(*app)));
  app = std::move(again);
  EXPECT_EQ(count("schema_migrations"), 2);
  EXPECT_EQ(count("settings"), 1);
}

// This builds a version-one file by hand, with a rate of 9000 and a running timer. Opening it must
// add migration 2, keep the rate, leave the new timer columns null and start with no segments.
TEST(StorageMigration, VersionOneFileGainsTheTimerColumnsAndKeepsItsRows) {
  TempDir dir;
  std::string path = dir.file("tockly.sqlite");
  {
    RawDb raw(path);
    raw.exec(
        "CREATE TABLE schema_migrations(version INTEGER PRIMARY KEY, applied_at TEXT NOT NULL);"
        "INSERT INTO schema_migrations VALUES(1,'2024-01-01T00:00:00.000Z');"
        "CREATE TABLE settings(id INTEGER PRIMARY KEY CHECK(id=1), currency TEXT NOT NULL DEFAULT "
        "'USD', global_rate_cents INTEGER NOT NULL DEFAULT 7500 CHECK(global_rate_cents>=0));"
        "INSERT INTO settings(id,global_rate_cents) VALUES(1,9000);"
        "CREATE TABLE projects(id TEXT PRIMARY KEY, name TEXT NOT NULL COLLATE NOCASE UNIQUE,"
        " description TEXT NOT NULL DEFAULT '', rate_cents INTEGER, archived_at TEXT,"
        " created_at TEXT NOT NULL, updated_at TEXT NOT NULL);"
        "CREATE TABLE active_timer(singleton INTEGER PRIMARY KEY CHECK(singleton=1),"
        " project_id TEXT NOT NULL REFERENCES projects(id), description TEXT NOT NULL DEFAULT '',"
        " started_at TEXT NOT NULL, rate_cents INTEGER NOT NULL CHECK(rate_cents>=0));"
        "INSERT INTO projects VALUES('p1','Alpha','',NULL,NULL,'2024-01-01T00:00:00Z',"
        "'2024-01-01T00:00:00Z');"
        "INSERT INTO active_timer VALUES(1,'p1','old','2024-01-02T08:00:00Z',9000);");
  }
  auto app = NewApp(path);
  ASSERT_TRUE(app) << app.error().message;
  (void)stateOf(**app).close();
  RawDb raw(path);
  EXPECT_EQ(raw.scalar("SELECT group_concat(version) FROM schema_migrations"), "1,2");
  EXPECT_EQ(raw.scalar("SELECT global_rate_cents FROM settings"), "9000");
  EXPECT_EQ(raw.scalar("SELECT COALESCE(paused_at,'<null>')||COALESCE(segment_started_at,"
                       "'<null>') FROM active_timer"),
            "<null><null>");
  EXPECT_EQ(raw.scalar("SELECT COUNT(*) FROM active_timer_segments"), "0");
}

// A file stamped with a later version still opens, and its row for version 3 is kept.
TEST(StorageMigration, NewerVersionOpensUnchanged) {
  TempDir dir;
  std::string path = dir.file("tockly.sqlite");
  (void)stateOf(**NewApp(path)).close();
  {
    RawDb raw(path);
    raw.exec("INSERT INTO schema_migrations VALUES(3,'2030-01-01T00:00:00.000Z')");
  }
  auto app = NewApp(path);
  ASSERT_TRUE(app) << app.error().message;
  (void)stateOf(**app).close();
  RawDb raw(path);
  EXPECT_EQ(raw.scalar("SELECT COUNT(*) FROM schema_migrations"), "3");
}

TEST(StorageOpen, PathWithSpaceAndPercentOpens) {
  TempDir dir;
  // The folder name holds a literal "%20", which must be encoded as %2520 so it is not read back
  // as a space.
  std::filesystem::create_directory(dir.path() / "a b%20c");
  std::string path = (dir.path() / "a b%20c" / "tockly.sqlite").string();
  auto app = NewApp(path);
  ASSERT_TRUE(app) << app.error().message;
  (void)stateOf(**app).close();
  EXPECT_TRUE(std::filesystem::exists(path));
}

TEST(StorageOpen, UnopenableFileReportsTheBusyTimeoutStep) {
  TempDir dir;
  std::string path = dir.file("missing-folder/tockly.sqlite");
  auto app = NewApp(path);
  ASSERT_FALSE(app);
  EXPECT_TRUE(
      app.error().message.starts_with("open database: ") ||
      app.error().message.starts_with("configure SQLite busy timeout at \"" + path + "\": "))
      << app.error().message;
}

// "file is not a database" is SQLite's own message. The test does not check the file's contents
// afterwards.
TEST(StorageOpen, NotADatabaseFailsAndIsLeftAlone) {
  TempDir dir;
  std::string path = dir.file("tockly.sqlite");
  {
    std::ofstream f(path);
    f << "this is not a database, just some text that is long enough to fill a header.......";
  }
  auto app = NewApp(path);
  ASSERT_FALSE(app);
  EXPECT_NE(app.error().message.find("file is not a database"), std::string::npos)
      << app.error().message;
}

TEST_F(Storage, SchemaRulesHold) {
  auto alpha = makeProject("Alpha");
  // Unique names without regard to ASCII case.
  auto s = stateOf(*app).conn();
  // This insert is refused because the name differs from 'Alpha' only in ASCII case.
  EXPECT_FALSE(
      s->run("INSERT INTO projects(id,name,created_at,updated_at) VALUES('x','alpha','t','t')"));
  // The row check compares texts: 05Z sorts after 05.5Z.
  EXPECT_FALSE(
      s->run("INSERT INTO entries(id,project_id,started_at,ended_at,rate_cents,created_at,"
             "updated_at) VALUES('e','" +
             alpha.id +
             "','2025-01-31T14:05:05Z',"
             "'2025-01-31T14:05:05.5Z',0,'t','t')"));
  // A project referenced by the timer cannot be deleted.
  must(
      s->run("INSERT INTO active_timer(singleton,project_id,started_at,rate_cents) "
             "VALUES(1,?,'2025-01-31T14:00:00Z',1)",
             alpha.id));
  must(
      s->run("INSERT INTO active_timer_segments VALUES(1,'2025-01-31T14:00:00Z',"
             "'2025-01-31T14:01:00Z',60)"));
  // The delete is refused because the timer row still refers to the project.
  EXPECT_FALSE(s->run("DELETE FROM projects WHERE id=?", alpha.id));
  must(s->run("DELETE FROM active_timer"));
  // The connection is released before count() reads. The segment inserted above is gone, so the
  // segments went with the timer row.
  s.reset();
  EXPECT_EQ(count("active_timer_segments"), 0);
}

// Only a clash with another row's unique key is the caller's conflict; every other refused
// write is a fault of the data or the code and stays internal.
TEST_F(Storage, AUniquenessRefusalIsAConflictAndNoOtherRuleIs) {
  auto alpha = makeProject("Alpha");
  auto s = stateOf(*app).conn();
  must(
      s->run("INSERT INTO active_timer(singleton,project_id,started_at,rate_cents) "
             "VALUES(1,?,'2025-01-31T14:00:00Z',1)",
             alpha.id));
  struct Case {
    std::string sql;
    ErrorKind kind;
    std::string message;  // SQLite's own text, kept as it is
  } cases[] = {
      {"INSERT INTO projects(id,name,created_at,updated_at) VALUES('x','ALPHA','t','t')",
       ErrorKind::Conflict, "UNIQUE constraint failed: projects.name"},
      {"INSERT INTO projects(id,name,created_at,updated_at) VALUES('" + alpha.id +
           "','Beta','t','t')",
       ErrorKind::Conflict, "UNIQUE constraint failed: projects.id"},
      {"UPDATE projects SET name=NULL WHERE id='" + alpha.id + "'", ErrorKind::Internal,
       "NOT NULL constraint failed: projects.name"},
      {"INSERT INTO entries(id,project_id,started_at,ended_at,rate_cents,created_at,updated_at) "
       "VALUES('e','" +
           alpha.id + "','2025-01-31T14:05:05Z','2025-01-31T14:05:05.5Z',0,'t','t')",
       ErrorKind::Internal, ""},
      {"DELETE FROM projects WHERE id='" + alpha.id + "'", ErrorKind::Internal, ""},
  };
  for (const auto& c : cases) {
    auto r = s->run(c.sql);
    ASSERT_FALSE(r) << c.sql;
    EXPECT_EQ(r.error().kind, c.kind) << c.sql << ": " << r.error().message;
    // An empty message means only the kind is checked.
    if (!c.message.empty()) {
      EXPECT_EQ(r.error().message, c.message) << c.sql;
    }
  }
}

// The stop is requested before the session exists, so even the first statement fails.
TEST_F(Storage, ACancelledTokenStopsStatements) {
  std::stop_source stop;
  stop.request_stop();
  auto s = StateDoor::db(*app).session(stop.get_token());
  auto r = s->exec("SELECT 1");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message, "context canceled");
}

// The count would run to ten million rows. The stop arrives at row 5000, and step must end with
// "interrupted" instead of a result.
TEST_F(Storage, StopInterruptsARunningStatement) {
  std::stop_source stop;
  auto s = StateDoor::db(*app).session(stop.get_token());
  // request_stop() called from inside the statement, half-way through its rows.
  sqlite3_create_function(
      s->handle(), "request_stop", 0, SQLITE_UTF8, &stop,
      [](sqlite3_context* ctx, int, sqlite3_value**) {
        static_cast<std::stop_source*>(sqlite3_user_data(ctx))->request_stop();
        // Returning 1 keeps row 5000 in the count, so the stop is the only thing that changes the
        // outcome.
        sqlite3_result_int(ctx, 1);
      },
      nullptr, nullptr);
  auto st = must(
      s->prepare("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i<10000000) "
                 "SELECT COUNT(*) FROM n WHERE i<>5000 OR request_stop()"));
  auto row = st.step();
  ASSERT_FALSE(row);
  EXPECT_EQ(row.error().message, "interrupted");
}

}  // namespace
}  // namespace hb::test
