// Copying the open database into a new file without chosen indexes.

#include "store/database_copy.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <sstream>
#include <stop_token>

#include "support/support.hpp"

namespace hb::test {
namespace {

std::string dsnOf(const std::string& path) {
  return "file://" + path + "?_pragma=foreign_keys(1)";
}

// A file with what a schema can hold: a foreign key with a cascade, an AUTOINCREMENT table, a
// CHECK, an expression index, a unique index, a trigger and a view, and a page size, user
// version and application id of its own. Rows stay in the write-ahead log.
class DatabaseCopy : public ::testing::Test {
 protected:
  void SetUp() override {
    live = must(Database::open(dsnOf(livePath)));
    auto s = live->session();
    must(s->exec(
        "PRAGMA page_size=8192; PRAGMA journal_mode=WAL;"
        "CREATE TABLE owners(id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT NOT NULL UNIQUE);"
        "CREATE TABLE items(id TEXT PRIMARY KEY, owner INTEGER NOT NULL REFERENCES owners(id)"
        "  ON DELETE CASCADE, started TEXT NOT NULL, n INTEGER CHECK(n>=0));"
        "CREATE INDEX items_owner ON items(owner, started DESC);"
        "CREATE INDEX items_day ON items(julianday(started));"
        "CREATE TABLE log(item TEXT, what TEXT);"
        "CREATE TRIGGER items_logged AFTER INSERT ON items BEGIN"
        "  INSERT INTO log VALUES (new.id, 'added'); END;"
        "CREATE VIEW counted AS SELECT owner, count(*) AS n FROM items GROUP BY owner;"
        "PRAGMA user_version=7; PRAGMA application_id=1213;"));
    must(s->exec(
        "INSERT INTO owners(name) VALUES ('Ann'), ('Bő \"quoted\"'), ('Кирилл');"
        "DELETE FROM owners WHERE id=3;"  // the counter stays at 3, above the largest id
        "WITH RECURSIVE k(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM k WHERE i<3000)"
        "  INSERT INTO items SELECT 'i'||i, 1+(i%2), strftime('%Y-%m-%dT%H:%M:%SZ', i*3600,"
        "  'unixepoch'), i FROM k;"));
    ASSERT_TRUE(std::filesystem::file_size(livePath + "-wal") > 0);
    int fd = ::open(copyPath.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
    ASSERT_GE(fd, 0);
    ::close(fd);
  }

  TempDir dir;
  std::string livePath = (dir.path() / "live.sqlite").string();
  std::string copyPath = (dir.path() / "copy.sqlite").string();
  std::unique_ptr<Database> live;
};

// Each result row of a statement as one line of quoted values.
std::string linesOf(sqlite3* db, const std::string& sql) {
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) != SQLITE_OK)
    return "<" + std::string(sqlite3_errmsg(db)) + ">\n";
  std::string out;
  while (sqlite3_step(st) == SQLITE_ROW) {
    for (int c = 0; c < sqlite3_column_count(st); ++c) {
      const unsigned char* v = sqlite3_column_text(st, c);
      out += c ? "|" : "";
      out += v ? reinterpret_cast<const char*>(v) : "<null>";
    }
    out += "\n";
  }
  sqlite3_finalize(st);
  return out;
}

// Schema, rows with their rowids, and header values of a file, read by a connection of its own.
std::string dumpFile(const std::string& path) {
  sqlite3* db = nullptr;
  sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
  std::string out = linesOf(db, "SELECT type, name, tbl_name, sql FROM sqlite_schema ORDER BY name");
  for (const char* table : {"owners", "items", "log", "sqlite_sequence"})
    out += linesOf(db, std::string("SELECT rowid, * FROM ") + table + " ORDER BY rowid");
  for (const char* pragma : {"page_size", "user_version", "application_id", "integrity_check",
                             "foreign_key_check"})
    out += pragma + std::string(": ") + linesOf(db, std::string("PRAGMA ") + pragma);
  sqlite3_close(db);
  return out + "end\n";
}

TEST_F(DatabaseCopy, HoldsEverythingButTheLeftOutIndexes) {
  {
    auto s = live->session();
    must(copyDatabase(*s, copyPath, dsnOf(copyPath), {"items_day"}));
    // The connection is as it was: foreign keys on, nothing attached.
    EXPECT_EQ(must(s->queryInt("PRAGMA foreign_keys")), 1);
    EXPECT_EQ(must(s->queryInt("SELECT count(*) FROM pragma_database_list")), 1);
  }
  std::string copy = dumpFile(copyPath);
  EXPECT_EQ(copy.find("items_day"), std::string::npos);
  EXPECT_NE(copy.find("index|items_owner|"), std::string::npos);
  EXPECT_NE(copy.find("trigger|items_logged|"), std::string::npos);
  EXPECT_NE(copy.find("view|counted|"), std::string::npos);
  EXPECT_NE(copy.find("page_size: 8192\n"), std::string::npos);
  EXPECT_NE(copy.find("user_version: 7\n"), std::string::npos);
  EXPECT_NE(copy.find("application_id: 1213\n"), std::string::npos);
  EXPECT_NE(copy.find("integrity_check: ok\n"), std::string::npos);

  // Apart from the left-out index, the copy reads exactly as the live file (rows, rowids, the
  // AUTOINCREMENT counter, and a log the trigger did not add to while copying).
  live.reset();
  std::string original = dumpFile(livePath);
  std::string withoutIndex;
  std::istringstream lines(original);
  for (std::string line; std::getline(lines, line);)
    if (line.find("items_day") == std::string::npos) withoutIndex += line + "\n";
  EXPECT_EQ(copy, withoutIndex);

  // The copy is a working database: its trigger, foreign keys and counter carry on.
  auto db = must(Database::open(dsnOf(copyPath)));
  auto s = db->session();
  must(s->exec("INSERT INTO owners(name) VALUES ('Next')"));
  EXPECT_EQ(must(s->queryInt("SELECT max(id) FROM owners")), 4);
  must(s->exec("INSERT INTO items VALUES ('new', 4, '2030-01-01T00:00:00Z', 1)"));
  EXPECT_EQ(must(s->queryInt("SELECT count(*) FROM log")), 3001);
  must(s->exec("DELETE FROM owners WHERE id=2"));  // the cascade
  EXPECT_EQ(must(s->queryInt("SELECT count(*) FROM items")), 1501);
}

TEST_F(DatabaseCopy, AStoppedCopyFailsAndLeavesTheConnectionAsItWas) {
  std::stop_source stop;
  auto s = live->session(stop.get_token());
  // Stopped while the rows are being copied.
  sqlite3_trace_v2(
      s->handle(), SQLITE_TRACE_STMT,
      [](unsigned, void* source, void*, void* sql) {
        if (std::string_view(static_cast<const char*>(sql)).starts_with("INSERT INTO snapshot_copy"))
          static_cast<std::stop_source*>(source)->request_stop();
        return 0;
      },
      &stop);
  auto r = copyDatabase(*s, copyPath, dsnOf(copyPath), {});
  sqlite3_trace_v2(s->handle(), 0, nullptr, nullptr);
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().is(ErrorKind::Cancelled)) << r.error().message;
  EXPECT_EQ(sqlite3_get_autocommit(s->handle()), 1);
  sqlite3_stmt* st = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(s->handle(),
                               "SELECT (SELECT foreign_keys FROM pragma_foreign_keys),"
                               " (SELECT count(*) FROM pragma_database_list)",
                               -1, &st, nullptr),
            SQLITE_OK);
  ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
  EXPECT_EQ(sqlite3_column_int(st, 0), 1);
  EXPECT_EQ(sqlite3_column_int(st, 1), 1);
  sqlite3_finalize(st);
}

TEST_F(DatabaseCopy, RefusesATargetThatIsNotEmpty) {
  {
    auto s = live->session();
    must(copyDatabase(*s, copyPath, dsnOf(copyPath), {}));
    // A second copy into the same file finds its tables there already.
    auto again = copyDatabase(*s, copyPath, dsnOf(copyPath), {});
    ASSERT_FALSE(again);
    EXPECT_NE(again.error().message.find("already exists"), std::string::npos) << again.error().message;
    EXPECT_EQ(must(s->queryInt("PRAGMA foreign_keys")), 1);
  }
}

}  // namespace
}  // namespace hb::test
