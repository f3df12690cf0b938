// Snapshot backups: names, identifiers, verified writes, verification, listing and pruning.
// Local times are those of TZ=Europe/Berlin, which the test run sets.

#include <fmt/format.h>
#include <sqlite3.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <csignal>
#include <optional>
#include <fstream>
#include <functional>
#include <set>
#include <thread>

#include "app/backups.hpp"
#include "bridge/methods.hpp"
#include "support/file_size_limit.hpp"
#include "store/storage_speed.hpp"
#include "support/support.hpp"
#include "core/quoting.hpp"

namespace hb::test {
namespace {

namespace fs = std::filesystem;
using std::chrono::days;
using std::chrono::hours;
using std::chrono::minutes;

// The expectations below are written for Central European time.
void requireBerlinTime() {
  // Two instants are checked because only a zone that is one hour ahead in winter and two in
  // summer passes; a fixed offset of +01:00 fails the summer half.
  std::tm winter = localTime(at("2025-01-31T12:00:00Z"));
  std::tm summer = localTime(at("2025-07-31T12:00:00Z"));
  ASSERT_TRUE(winter.tm_gmtoff == 3600 && summer.tm_gmtoff == 7200)
      << "run the tests with TZ=Europe/Berlin";
}

// Sets the process-wide file mode mask for the object's lifetime; the constructor keeps the mask
// that umask returns and the destructor puts it back. Every thread sees the changed mask.
class Umask {
 public:
  explicit Umask(mode_t mask) : saved_(::umask(mask)) {}
  ~Umask() { ::umask(saved_); }

 private:
  mode_t saved_;
};

// Yields the permission, setuid, setgid and sticky bits, at most 07777. A failed stat gives
// 0xffff, which no masked mode can equal, so a missing file never matches an expected mode such as
// 0700.
unsigned modeOf(const fs::path& p) {
  struct stat st{};
  if (::stat(p.c_str(), &st) != 0) return 0xffff;
  return st.st_mode & 07777;
}

// Truncates any earlier content and writes the bytes unchanged; the stream state is checked only
// after the write, so a failed open also throws.
void writeFile(const fs::path& p, std::string_view content) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out << content;
  if (!out) throw std::runtime_error("cannot write " + p.string());
}

// Reads every byte, newlines included; a file that cannot be opened yields an empty string rather
// than an error.
std::string readFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Gives the access and the modification time the same instant, treating the clock's count as
// nanoseconds: a count of 1500000000 becomes 1 second and 500000000 nanoseconds. The flag 0 makes
// a link's target take the times.
void setModified(const fs::path& p, Instant t) {
  timespec times[2];
  auto ns = t.time_since_epoch().count();
  times[0].tv_sec = times[1].tv_sec = ns / 1000000000;
  times[0].tv_nsec = times[1].tv_nsec = ns % 1000000000;
  if (::utimensat(AT_FDCWD, p.c_str(), times, 0) != 0) throw std::runtime_error("utimensat");
}

// A database opened by hand, read-only, outside the service.
class HandOpened {
 public:
  // Opens read-only, so neither the file nor its side files are written; a failure throws with
  // SQLite's own message.
  explicit HandOpened(const std::string& path) {
    if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
      throw std::runtime_error(std::string("open by hand: ") + sqlite3_errmsg(db_));
  }
  ~HandOpened() { sqlite3_close(db_); }
  // The handle stays owned by this object and is closed by its destructor, so callers must not
  // close it.
  sqlite3* get() const { return db_; }

 private:
  sqlite3* db_ = nullptr;
};

// Rows of one query, each as its columns' type and text; a given parameter is bound to ?1.
std::vector<std::string> rowsOf(sqlite3* db, const std::string& sql,
                                const std::optional<std::string>& param = std::nullopt) {
  // Preparation errors throw at once; the parameter, if any, is copied by SQLite because of
  // SQLITE_TRANSIENT.
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) != SQLITE_OK)
    throw std::runtime_error(std::string("prepare: ") + sqlite3_errmsg(db));
  if (param) sqlite3_bind_text(st, 1, param->c_str(), static_cast<int>(param->size()), SQLITE_TRANSIENT);
  std::vector<std::string> rows;
  int rc;
  while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
    std::string row;
    // Each column becomes the SQLite type code, a colon, the quoted text and a bar: a text value
    // Later gives 3:"Later"| and a NULL gives 5:NULL|.
    for (int i = 0; i < sqlite3_column_count(st); ++i) {
      row += std::to_string(sqlite3_column_type(st, i)) + ":";
      auto* text = reinterpret_cast<const char*>(sqlite3_column_text(st, i));
      row += text ? quote(text) : "NULL";
      row += "|";
    }
    rows.push_back(row);
  }
  // The message is read before finalizing so that it describes the failed step; a loop ending in
  // SQLITE_DONE leaves it empty and nothing is thrown.
  std::string err = rc == SQLITE_DONE ? "" : sqlite3_errmsg(db);
  sqlite3_finalize(st);
  if (!err.empty()) throw std::runtime_error("step: " + err);
  return rows;
}

// The schema and every row of every table but those named in skip.
std::vector<std::string> dumpOf(sqlite3* db, const std::vector<std::string>& skip = {}) {
  // The schema rows come first, sorted by name, so two dumps compare equal only if every schema
  // object matches.
  auto out = rowsOf(db, "SELECT type,name,tbl_name,sql FROM sqlite_master ORDER BY name");
  for (const auto& table :
       rowsOf(db, "SELECT name FROM sqlite_master WHERE type='table' ORDER BY name")) {
    // The table name is cut out of the rowsOf text: from 3:"entries"| the part between the first
    // two quotes gives entries.
    std::string name = table.substr(table.find('"') + 1);
    name = name.substr(0, name.find('"'));
    if (std::find(skip.begin(), skip.end(), name) != skip.end()) continue;
    // A marker line separates one table's rows from the next, so a row that moved to another table
    // still changes the dump.
    out.push_back("table " + name);
    for (auto& row : rowsOf(db, "SELECT * FROM \"" + name + "\" ORDER BY rowid"))
      out.push_back(std::move(row));
  }
  return out;
}

// The first row of the integrity check, read by hand.
std::string integrityText(const std::string& path) {
  // Only the first row is read: "ok" for a sound file, otherwise the first problem SQLite lists.
  HandOpened db(path);
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(db.get(), "PRAGMA integrity_check", -1, &st, nullptr);
  std::string out = "<no row>";
  if (sqlite3_step(st) == SQLITE_ROW)
    out = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
  sqlite3_finalize(st);
  return out;
}

// Overwrites key bytes in the last cell of an index whose root page is its only page.
void corruptIndexPage(const std::string& path, const std::string& index) {
  // Root page and page size are read in their own scope so the read-only handle is closed before
  // the file is written to.
  int64_t root = 0, pageSize = 0;
  {
    HandOpened db(path);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db.get(), "SELECT rootpage FROM sqlite_master WHERE name=?", -1, &st,
                       nullptr);
    sqlite3_bind_text(st, 1, index.c_str(), -1, SQLITE_TRANSIENT);
    if (sqlite3_step(st) == SQLITE_ROW) root = sqlite3_column_int64(st, 0);
    sqlite3_finalize(st);
    sqlite3_prepare_v2(db.get(), "PRAGMA page_size", -1, &st, nullptr);
    if (sqlite3_step(st) == SQLITE_ROW) pageSize = sqlite3_column_int64(st, 0);
    sqlite3_finalize(st);
  }
  // Zero means the index was not found, and page 1 holds the file header and schema, so neither
  // may be damaged.
  if (root <= 1 || pageSize <= 0) throw std::runtime_error("no index page to damage");
  std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
  // Page N spans bytes (N-1)*size up to N*size, so root*size-20 is 20 bytes before its end, where
  // SQLite keeps cell content: with 4096-byte pages and root 5 that is offset 20460.
  f.seekp(root * pageSize - 20);
  f.write("XXXX", 4);
  if (!f) throw std::runtime_error("cannot damage " + path);
}

// Each test runs on a fresh service whose backups folder lies under the test's temporary
// directory.
class Backups : public ServiceTest {
 protected:
  void SetUp() override {
    ServiceTest::SetUp();
    requireBerlinTime();
  }
  fs::path backups() const { return stateOf(*app).backupDirectory(); }

  // A project with a few entries, enough for an index of one page.
  void addEntries(int n) {
    // Entries are one day apart, each 08:00 to 09:30 UTC at a rate of 9000.
    auto p = makeProject("Alpha", 9000);
    for (int i = 0; i < n; ++i) {
      auto start = timestamp(at("2025-01-01T08:00:00Z") + hours(i * 24));
      auto end = timestamp(at("2025-01-01T09:30:00Z") + hours(i * 24));
      makeEntry(p.id, start, end, 9000, "entry " + std::to_string(i));
    }
  }

  // A real copy of the live database with one damaged index page.
  std::string damagedCopy(const std::string& name) {
    // The copy is made by the service and then renamed, so the manual name of this second is free
    // again for later CreateBackup calls in the same test.
    addEntries(20);
    std::string sound = must(app->CreateBackup());
    fs::path target = backups() / name;
    fs::rename(sound, target);
    corruptIndexPage(target.string(), "entries_project_started");
    return target.string();
  }
};

// ---- Names

TEST(BackupNames, EveryKindIsNamedInLocalTime) {
  // Manual names keep whole seconds, automatic names the local day, and the two before-names nine
  // fraction digits. In the second case 22:30:00.5Z is 00:30:00.5 in Berlin summer time, so every
  // name carries 1 July and only the before-names keep the half second.
  requireBerlinTime();
  struct Case {
    const char* instant;
    const char* manual;
    const char* automatic;
    const char* beforeRestore;
    const char* beforeImport;
  } cases[] = {
      {"2025-01-31T14:05:09Z", "manual-20250131-150509.sqlite", "auto-2025-01-31.sqlite",
       "before-restore-20250131-150509.000000000.sqlite",
       "before-import-20250131-150509.000000000.sqlite"},
      // summer time, and the local day is already the next one
      {"2025-06-30T22:30:00.5Z", "manual-20250701-003000.sqlite", "auto-2025-07-01.sqlite",
       "before-restore-20250701-003000.500000000.sqlite",
       "before-import-20250701-003000.500000000.sqlite"},
      {"2024-12-31T23:59:59.000000001Z", "manual-20250101-005959.sqlite",
       "auto-2025-01-01.sqlite", "before-restore-20250101-005959.000000001.sqlite",
       "before-import-20250101-005959.000000001.sqlite"},
      {"2025-03-09T07:08:09.123456789Z", "manual-20250309-080809.sqlite",
       "auto-2025-03-09.sqlite", "before-restore-20250309-080809.123456789.sqlite",
       "before-import-20250309-080809.123456789.sqlite"},
  };
  for (const auto& c : cases) {
    Instant t = at(c.instant);
    EXPECT_EQ(backupFileName(BackupKind::Manual, t), c.manual) << c.instant;
    EXPECT_EQ(backupFileName(BackupKind::Automatic, t), c.automatic) << c.instant;
    EXPECT_EQ(backupFileName(BackupKind::BeforeRestore, t), c.beforeRestore) << c.instant;
    EXPECT_EQ(backupFileName(BackupKind::BeforeImport, t), c.beforeImport) << c.instant;
  }
}

// The expected labels show a case-sensitive prefix with its dash: Auto- and autos fall back to
// Manual, and before- counts only when restore- or import- follows it.
TEST(BackupNames, KindComesFromTheNamesBeginning) {
  struct Case {
    const char* name;
    const char* kind;
  } cases[] = {
      {"auto-2025-01-31.sqlite", "Automatic"},
      {"auto-latest.sqlite", "Automatic"},
      {"before-restore-20250131-150509.000000000.sqlite", "Before restore"},
      {"before-import-20250131-150509.000000000.sqlite", "Before import"},
      {"manual-20250131-150509.sqlite", "Manual"},
      {"copy.sqlite", "Manual"},
      {"Auto-2025-01-31.sqlite", "Manual"},
      {"autos.sqlite", "Manual"},
      {"before-2025.sqlite", "Manual"},
  };
  for (const auto& c : cases) EXPECT_EQ(backupKindLabel(c.name), c.kind) << c.name;
}

// The offset in seconds becomes hours and minutes: -19800 is -05:30 and 20700 is +05:45, while 0
// is written as Z. The last two checks show that fractions are dropped, .999 giving :09.
TEST(BackupNames, LocalTimesCarryTheirOffset) {
  requireBerlinTime();
  struct Case {
    long offset;
    const char* text;
  } cases[] = {{0, "2025-01-31T15:05:09Z"},
               {3600, "2025-01-31T15:05:09+01:00"},
               {-19800, "2025-01-31T15:05:09-05:30"},
               {20700, "2025-01-31T15:05:09+05:45"},
               {-36000, "2025-01-31T15:05:09-10:00"}};
  for (const auto& c : cases) {
    std::tm tm{};
    tm.tm_year = 125, tm.tm_mon = 0, tm.tm_mday = 31;
    tm.tm_hour = 15, tm.tm_min = 5, tm.tm_sec = 9;
    tm.tm_gmtoff = c.offset;
    EXPECT_EQ(localRFC3339(tm), c.text);
  }
  EXPECT_EQ(localRFC3339(at("2025-01-31T14:05:09.999Z")), "2025-01-31T15:05:09+01:00");
  EXPECT_EQ(localRFC3339(at("2025-07-01T12:00:00Z")), "2025-07-01T14:00:00+02:00");
}

// Only auto-YYYY-MM-DD.sqlite with four year digits and a real calendar date counts: 2024-02-29 is
// a leap day, 2025-02-29 is not, and suffixes, signs, other separators and case changes are
// refused.
TEST(BackupNames, OnlyRealDatesMakeAnAutomaticCopy) {
  using namespace std::chrono;
  EXPECT_EQ(automaticBackupDate("auto-2025-01-31.sqlite"), 2025y / January / 31);
  EXPECT_EQ(automaticBackupDate("auto-2024-02-29.sqlite"), 2024y / February / 29);
  EXPECT_EQ(automaticBackupDate("auto-0999-12-01.sqlite"), 999y / December / 1);
  for (const char* name :
       {"auto-2025-02-29.sqlite", "auto-2025-13-01.sqlite", "auto-2025-00-10.sqlite",
        "auto-2025-01-00.sqlite", "auto-2025-01-32.sqlite", "auto-latest.sqlite",
        "auto-2025-1-31.sqlite", "auto-2025-01-31.sqlite.tmp", "auto-2025-01-31-x.sqlite",
        "auto-2025-01-31.SQLITE", "auto-+025-01-31.sqlite", "auto-2025_01_31.sqlite",
        "Auto-2025-01-31.sqlite", "auto-.sqlite", "manual-2025-01-31.sqlite",
        "auto- 2025-01-3.sqlite"})
    EXPECT_FALSE(automaticBackupDate(name)) << name;
}

TEST(BackupTicks, FollowTheGridAndHoldOneMissedTick) {
  using std::chrono::steady_clock;
  // The cases fit this rule: a run ending e hours after t0 is followed by the latest six-hour grid
  // tick not after its end, or by t0+6h when none has passed. For e=13 that is t0+12h, already
  // due, and the tick at t0+6h is dropped.
  const auto t0 = steady_clock::time_point{} + hours(1000);
  const auto six = hours(6);
  struct Case {
    hours runEndsAfterDue;
    hours next;  // after the tick that was due at t0
  } cases[] = {
      {hours(0), hours(6)},    // a quick run: the next tick of the grid
      {hours(5), hours(6)},
      {hours(6), hours(6)},    // the next tick came as the run ended: due at once
      {hours(7), hours(6)},    // one tick came during the run: held, due at once
      {hours(13), hours(12)},  // two came: one is held, the other dropped
      {hours(30), hours(30)},
  };
  for (const auto& c : cases) {
    auto next = nextBackupTick(t0, t0 + c.runEndsAfterDue, six);
    EXPECT_EQ(next - t0, c.next) << c.runEndsAfterDue.count() << "h";
    // A held tick is due at once, and the one after it is back on the grid.
    EXPECT_LE(next - t0, std::max(c.runEndsAfterDue, hours(6)));
    // From the held tick, a one-hour run puts the following tick six hours on, so the grid is kept
    // rather than restarted at the run's end.
    EXPECT_EQ(nextBackupTick(next, next + hours(1), six) - t0, c.next + six);
  }
}

// ---- Identifiers

TEST_F(Backups, PathAcceptsOnlyABareSqliteName) {
  // Empty and dot names, either kind of separator, drive prefixes, other suffixes, ".sqlite" in
  // another case, a trailing slash and a name without a stem are all refused with the same
  // message.
  for (const char* bad :
       {"", ".", "..", "../tockly.sqlite", "../../x.sqlite", "sub/x.sqlite", "sub\\x.sqlite",
        "/etc/x.sqlite", "\\x.sqlite", "C:x.sqlite", "c:\\x.sqlite", "C:/x.sqlite",
        "x.db", "x.sqlite.tmp", "x.SQLITE", "x.sqlite/", "sqlite"})
    EXPECT_EQ(errorOf(stateOf(*app).backupPath(bad)), "Choose a valid backup.") << quote(bad);
  // The length is given so the string keeps its NUL: "x\0/../y.sqlite" is 14 bytes, where the
  // plain constructor would stop at x.
  EXPECT_EQ(errorOf(stateOf(*app).backupPath(std::string("x\0/../y.sqlite", 14))),
            "Choose a valid backup.");
  EXPECT_EQ(errorOf(stateOf(*app).backupPath(std::string("x\0.sqlite", 9))),
            "Choose a valid backup.");

  // A stem of dots and a colon that is no drive prefix are accepted, and the result is the name
  // joined to the backups folder.
  for (const char* good : {"manual-20250131-150509.sqlite", "missing.sqlite", "my copy.sqlite",
                           "..sqlite", "auto-2025-01-31.sqlite", "x.sqlite:stream.sqlite"}) {
    EXPECT_EQ(must(stateOf(*app).backupPath(good)), (backups() / good).string()) << good;
  }
  EXPECT_EQ(stateOf(*app).backupDirectory(), (dir.path() / "backups").string());
  EXPECT_FALSE(fs::exists(backups()));  // resolving creates nothing
}

// ---- Writing

TEST_F(Backups, ManualCopyHoldsExactlyTheLiveDataAndIsOwnerOnly) {
  // With no mask, 0700 and 0600 can only come from modes the service sets itself.
  Umask open(0);  // the copy's bits must not depend on the umask
  auto alpha = makeProject("Alpha", 9000);
  makeEntry(alpha.id, "2025-01-30T08:00:00Z", "2025-01-30T09:00:00Z");
  must(app->StartTimer(alpha.id, "write the report"));
  // The fixture's clock starts at 14:05:09Z, so after 95 minutes the stop is 15:40:09Z, 16:40:09
  // in Berlin, which is the time in the copy's name below.
  clock.advance(minutes(95));
  auto stopped = must(app->StopTimer("report written"));
  ASSERT_EQ(count("active_timer"), 0);
  // Captured before the copy so that the comparison below shows the copy changed nothing the
  // window reads.
  const std::string projects = must(callBridge(*app, "ListProjects", Json::array({true}))).dump();

  auto path = must(app->CreateBackup());
  EXPECT_EQ(path, (backups() / "manual-20250131-164009.sqlite").string());
  // The live file's totals and rules are as they were: the copy's rows counted nowhere, and
  // foreign keys are still enforced.
  EXPECT_EQ(must(callBridge(*app, "ListProjects", Json::array({true}))).dump(), projects);
  EXPECT_EQ(scalar("PRAGMA foreign_keys"), "1");
  EXPECT_EQ(modeOf(backups()), 0700u);
  EXPECT_EQ(modeOf(path), 0600u);
  EXPECT_EQ(namesIn(backups()), std::set<std::string>{"manual-20250131-164009.sqlite"});

  HandOpened copy(path);
  // Objects the service builds again on every open are left out of both dumps; the live schema
  // rows are counted so only the head of the dump is searched for their names.
  const std::vector<std::string> leftOut = speedObjectNames();
  std::vector<std::string> live;
  size_t schemaRows = 0;  // the first rows of the dump
  {
    auto s = StateDoor::db(*app).session();
    live = dumpOf(s->handle(), leftOut);
    schemaRows = rowsOf(s->handle(), "SELECT name FROM sqlite_master").size();
  }
  // Everything but the extra list indexes and the search index (their schema rows, and the
  // search index's tables with their rows), which every open of a file makes again.
  std::vector<std::string> kept;
  size_t schemaRowsLeftOut = 0;
  // A schema row is dropped when it contains one of the left-out names in quotes; table rows are
  // never dropped here, as dumpOf already skipped those tables.
  for (size_t i = 0; i < live.size(); ++i) {
    bool extra = false;
    for (const auto& name : leftOut)
      extra = extra || (i < schemaRows &&
                        live[i].find(fmt::format("\"{}\"", name)) != std::string::npos);
    if (extra)
      ++schemaRowsLeftOut;
    else
      kept.push_back(live[i]);
  }
  // Exactly one schema row per left-out name was removed, so no other object was lost by the
  // filter.
  EXPECT_EQ(schemaRowsLeftOut, leftOut.size());
  EXPECT_EQ(dumpOf(copy.get()), kept);
  EXPECT_EQ(rowsOf(copy.get(), "PRAGMA user_version"),
            rowsOf(StateDoor::db(*app).session()->handle(), "PRAGMA user_version"));
  // The stopped entry is looked up by its id to show the copy holds the state after the stop, not
  // before it.
  auto stops =
      rowsOf(copy.get(), "SELECT id, description, ended_at FROM entries WHERE id=?1", stopped.id);
  ASSERT_EQ(stops.size(), 1u);
  EXPECT_NE(stops[0].find("\"report written\""), std::string::npos);
  EXPECT_NE(stops[0].find("\"2025-01-31T15:40:09Z\""), std::string::npos);
  EXPECT_EQ(integrityText(path), "ok");
}

TEST_F(Backups, ManualCopiesInOneSecondLeaveTheLaterOne) {
  // Both calls fall in the same clock second and so share one name; the second write replaces the
  // first.
  auto first = must(app->CreateBackup());
  makeProject("Later");
  auto second = must(app->CreateBackup());
  EXPECT_EQ(first, second);
  EXPECT_EQ(namesIn(backups()), std::set<std::string>{fs::path(first).filename().string()});
  HandOpened copy(second);
  // The copy holds the only project, made after the first copy, so it is the later one.
  EXPECT_EQ(rowsOf(copy.get(), "SELECT name FROM projects"),
            std::vector<std::string>{"3:\"Later\"|"});
}

TEST_F(Backups, ManualCopiesAskedForAtOnceAllSucceedIntoOneSoundFile) {
  Umask open(0);
  // Three hundred entries make each copy take long enough for the four callers to overlap.
  addEntries(300);
  for (int round = 0; round < 5; ++round) {
    std::vector<Result<std::string>> results(4);
    {
      std::vector<std::jthread> callers;
      // The jthreads join when the block ends, so every result is set before it is read.
      for (auto& r : results) callers.emplace_back([&] { r = app->CreateBackup(); });
    }
    for (const auto& r : results) EXPECT_EQ(errorOf(r), "<succeeded>");
    // The clock does not move, so every caller of every round writes the same name.
    const std::string name = "manual-20250131-150509.sqlite";
    EXPECT_EQ(namesIn(backups()), std::set<std::string>{name});
    EXPECT_EQ(modeOf(backups() / name), 0600u);
    EXPECT_EQ(integrityText((backups() / name).string()), "ok");
  }
}

TEST_F(Backups, CreateBackupAndListBackupsAreBoundMethods) {
  // With no folder yet the listing is an empty array.
  Json empty = must(callBridge(*app, "ListBackups", Json::array()));
  EXPECT_EQ(empty.dump(), "[]");
  Json path = must(callBridge(*app, "CreateBackup", Json::array()));
  ASSERT_TRUE(path.is_string());
  EXPECT_EQ(path.get<std::string>(), (backups() / "manual-20250131-150509.sqlite").string());
  // The listing's createdAt follows the file's modification time, so it is set to a known instant
  // and shown in local time.
  setModified(path.get<std::string>(), at("2025-01-31T14:05:09Z"));
  Json listed = must(callBridge(*app, "ListBackups", Json::array()));
  auto size = fs::file_size(path.get<std::string>());
  EXPECT_EQ(listed.dump(), "[{\"id\":\"manual-20250131-150509.sqlite\",\"createdAt\":"
                           "\"2025-01-31T15:05:09+01:00\",\"sizeBytes\":" +
                               std::to_string(size) + ",\"kind\":\"Manual\"}]");
}

// A hook on the live connection that runs when the snapshot copy has finished.
struct AfterCopy {
  std::function<void()> action;
  // With SQLITE_TRACE_PROFILE the third argument is the finished statement; the return value is
  // ignored by SQLite.
  static int onTrace(unsigned, void* self, void* stmt, void*) {
    const char* sql = sqlite3_sql(static_cast<sqlite3_stmt*>(stmt));
    if (sql && std::string_view(sql).starts_with("DETACH")) static_cast<AfterCopy*>(self)->action();
    return 0;
  }
};

TEST_F(Backups, FailedWritesLeaveNoFileUnderAnyName) {
  makeProject("Alpha");
  fs::create_directories(backups());
  const std::string final = (backups() / "manual-20250131-150509.sqlite").string();
  const std::string tmp = final + ".tmp";
  struct Case {
    const char* name;
    std::function<void()> arrange;
    std::function<Status()> write;
    std::string error;
    std::function<void()> cleanUp;
  };
  // The stop is requested before the call, so the write is expected to give up before any
  // snapshot.
  std::stop_source stopped;
  stopped.request_stop();
  // Replaces the temporary file's content after the copy is detached and before it is verified.
  AfterCopy garble{[&] { writeFile(tmp, "this is no longer a database file"); }};
  sqlite3* live = StateDoor::db(*app).session()->handle();
  // The parent folder does not exist either, and each case checks that it is not created.
  const fs::path missing = dir.path() / "missing" / "x.sqlite";
  Case cases[] = {
      {"cancelled before the snapshot", [] {},
       [&] { return stateOf(*app).writeVerifiedSnapshot(final, stopped.get_token()); },
       "create backup: context canceled", [] {}},
      {"no folder", [] {}, [&] { return stateOf(*app).writeVerifiedSnapshot(missing.string()); },
       "create backup: open " + missing.string() + ".tmp: No such file or directory", [] {}},
      {"copy damaged before verification",
       [&] { sqlite3_trace_v2(live, SQLITE_TRACE_PROFILE, AfterCopy::onTrace, &garble); },
       [&] { return stateOf(*app).writeVerifiedSnapshot(final); },
       "verify backup: file is not a database",
       [&] { sqlite3_trace_v2(live, 0, nullptr, nullptr); }},
      {"final name taken by a folder",
       [&] {
         // A folder with a file in it at the final name makes the rename fail with "Is a
         // directory".
         fs::create_directories(final);
         writeFile(fs::path(final) / "keep.txt", "x");
       },
       [&] { return stateOf(*app).writeVerifiedSnapshot(final); },
       "finish backup: rename " + tmp + " " + final + ": Is a directory",
       [&] { fs::remove_all(final); }},
  };
  // Clean-up runs before the checks, so the folder at the final name is gone when names are
  // compared and the trace hook is removed even when a check fails.
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto before = namesIn(backups());
    c.arrange();
    auto r = c.write();
    c.cleanUp();
    EXPECT_EQ(errorOf(r), c.error);
    EXPECT_EQ(namesIn(backups()), before);
    EXPECT_FALSE(fs::exists(tmp));
    EXPECT_FALSE(fs::exists(missing.parent_path()));
  }
  // The connection is still sound after all this.
  EXPECT_EQ(count("projects"), 1);
  // After every failure the connection still serves both a count and a full copy under the same
  // name.
  EXPECT_EQ(must(app->CreateBackup()), final);
}

// Overwrites one whole page of a table's tree with garbage: the root page, or its first child
// when the root has children.
void garbleTablePage(const std::string& path, const std::string& table, bool child) {
  // A page N begins at byte (N-1)*size; page 1 and a missing table are refused as in
  // corruptIndexPage.
  int64_t page = 0, pageSize = 0;
  {
    HandOpened db(path);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db.get(), "SELECT rootpage FROM sqlite_master WHERE name=?", -1, &st,
                       nullptr);
    sqlite3_bind_text(st, 1, table.c_str(), -1, SQLITE_TRANSIENT);
    if (sqlite3_step(st) == SQLITE_ROW) page = sqlite3_column_int64(st, 0);
    sqlite3_finalize(st);
    sqlite3_prepare_v2(db.get(), "PRAGMA page_size", -1, &st, nullptr);
    if (sqlite3_step(st) == SQLITE_ROW) pageSize = sqlite3_column_int64(st, 0);
    sqlite3_finalize(st);
  }
  if (page <= 1 || pageSize <= 0) throw std::runtime_error("no table page to damage");
  std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
  if (child) {  // an interior page keeps its right-most child at offset 8 of its header
    std::string header(12, '\0');
    f.seekg((page - 1) * pageSize);
    f.read(header.data(), 12);
    // 0x05 is SQLite's type for an interior table page; a leaf root has no child to follow.
    if (header[0] != 0x05) throw std::runtime_error("the table has no interior root");
    auto b = [&](int i) { return static_cast<unsigned char>(header[i]); };
    // The four bytes form a big-endian page number.
    page = (int64_t(b(8)) << 24) | (b(9) << 16) | (b(10) << 8) | b(11);
  }
  std::string garbage;
  // The fill is deterministic, so each run damages the page the same way.
  for (int64_t i = 0; i < pageSize; ++i) garbage.push_back(static_cast<char>((i * 37 + 11) & 0xff));
  f.seekp((page - 1) * pageSize);
  f.write(garbage.data(), static_cast<std::streamsize>(garbage.size()));
  if (!f) throw std::runtime_error("cannot damage " + path);
}

// Reads four bytes at an offset as a big-endian number: bytes 00 00 01 02 give 258.
uint32_t be32(const std::string& b, size_t at) {
  auto u = [&](size_t i) { return static_cast<uint32_t>(static_cast<unsigned char>(b[at + i])); };
  return (u(0) << 24) | (u(1) << 16) | (u(2) << 8) | u(3);
}
// The inverse of be32, writing the high byte first.
void putBe32(std::string& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<char>((v >> (24 - 8 * i)) & 0xff);
}

// Damages a table the way that makes copying it run on: its first leaf page becomes one cell
// that claims 200 MB of payload, whose overflow chain starts at the table's last leaf page,
// which is overwritten with its own page number, so the chain loops there.
void loopOverflowChain(const std::string& path, const std::string& table) {
  int64_t root = 0;
  {
    HandOpened db(path);
    // The rootpage arrives as rowsOf text such as 1:"5"|, so the number is parsed after the first
    // quote and stoll stops at the closing one.
    auto rows = rowsOf(db.get(), "SELECT rootpage FROM sqlite_master WHERE name='" + table + "'");
    if (rows.size() != 1) throw std::runtime_error("no table " + table);
    root = std::stoll(rows[0].substr(rows[0].find('"') + 1));
  }
  constexpr size_t kPage = 4096;  // the service's page size
  std::string file = readFile(path);
  // Byte offset of the root page; the file is read whole so pages can be replaced in memory.
  const size_t r = static_cast<size_t>(root - 1) * kPage;
  if (file.size() < r + kPage || file[r] != 0x05) throw std::runtime_error("no interior root");
  // An interior page's header is 12 bytes, so its cell pointer array starts at 12; the first
  // pointer is a two-byte big-endian offset.
  const size_t firstCell = (static_cast<unsigned char>(file[r + 12]) << 8) |
                           static_cast<unsigned char>(file[r + 13]);
  // An interior table cell begins with its left child's page number, so leaf is the first child
  // and loop is the right-most one.
  const uint32_t leaf = be32(file, r + firstCell), loop = be32(file, r + 8);
  if (leaf == loop) throw std::runtime_error("the table has one leaf");

  constexpr uint32_t kPayload = 200'000'000;
  constexpr size_t kUsable = kPage, kMaxLocal = kUsable - 35;
  constexpr size_t kMinLocal = (kUsable - 12) * 32 / 255 - 23;
  // SQLite's rule for how much of an oversized payload stays on the leaf: minLocal is
  // 4084*32/255-23 = 489, and 489 plus (200000000-489) mod 4092 gives 3500, below maxLocal 4061,
  // so 3500 bytes stay local.
  size_t local = kMinLocal + (kPayload - kMinLocal) % (kUsable - 4);
  if (local > kMaxLocal) local = kMinLocal;
  std::string cell;
  // Seven bits per byte with the continuation bit set; this line writes the last seven bits
  // without it.
  for (int shift = 28; shift > 0; shift -= 7)  // the payload size as a 4-byte varint
    cell.push_back(static_cast<char>(0x80 | ((kPayload >> shift) & 0x7f)));
  cell.push_back(static_cast<char>(kPayload & 0x7f));
  // The rowid 1 fits a single varint byte.
  cell.push_back(1);  // rowid
  cell.append(local, '\0');
  // The cell ends with the first overflow page's number.
  cell.append(4, '\0');
  putBe32(cell, cell.size() - 4, loop);

  std::string page(kPage, '\0');
  // The cell sits at the end of the page: 5 bytes of size, 1 of rowid, 3500 of payload and 4 of
  // page number make 3510, so it starts at 586.
  const size_t start = kPage - cell.size();
  page[0] = 0x0d;  // a table leaf of one cell
  // Bytes 3-4 hold the cell count, bytes 5-6 the start of the content area and bytes 8-9 the one
  // cell pointer, both set to start.
  page[4] = 1;
  page[5] = page[8] = static_cast<char>(start >> 8);
  page[6] = page[9] = static_cast<char>(start & 0xff);
  page.replace(start, cell.size(), cell);
  file.replace((leaf - 1) * kPage, kPage, page);
  // Each overflow page starts with the next page's number, so filling the page with its own number
  // makes the chain point back to itself.
  for (size_t i = 0; i < kPage; i += 4) putBe32(file, (loop - 1) * kPage + i, loop);
  writeFile(path, file);
}

TEST_F(Backups, ADamagedTablePageIsReportedAsSQLiteSaysIt) {
  // The last case loops an overflow chain: the copy runs on until the file may grow no more,
  // which SQLite alone reports as a full disk or an I/O error.
  for (int damage : {0, 1, 2}) {
    SCOPED_TRACE(damage == 0 ? "the root page" : damage == 1 ? "a leaf page" : "a looping chain");
    // Each case gets its own fresh database from the end of the loop, so the entries are added
    // again.
    addEntries(300);  // several pages: the entries table has an interior root
    const std::string live = stateOf(*app).path();
    // The service is closed and dropped so nothing holds the file while its bytes are changed.
    ASSERT_TRUE(stateOf(*app).close());
    app.reset();
    if (damage < 2)
      garbleTablePage(live, "entries", damage == 1);
    else
      loopOverflowChain(live, "entries");
    auto reopened = NewApp(live);
    ASSERT_TRUE(reopened) << reopened.error().message;
    app = std::move(*reopened);
    // The reopened service needs the fake clock again for its names.
    StateDoor::clock(*app) = clock.fn();

    fs::create_directories(backups());
    auto before = namesIn(backups());
    std::string error;
    {
      // In the looping case the copy would grow without end, so a 4 MB file size limit stops it;
      // the limit lives only in this block. The live file must already be smaller so that only the
      // copy runs into it.
      std::optional<FileSizeLimit> limit;
      if (damage == 2) {
        limit.emplace(4 << 20);
        ASSERT_TRUE(limit->ok());
        ASSERT_LT(fs::file_size(live), 4u << 20);
      }
      error = errorOf(app->CreateBackup());
    }
    // All three kinds of damage are expected to give the same SQLite text.
    EXPECT_EQ(error, "create backup: database disk image is malformed");
    EXPECT_EQ(namesIn(backups()), before);

    // A fresh database for the next case.
    ASSERT_TRUE(stateOf(*app).close());
    app.reset();
    // The WAL and shared-memory files go too, so the fresh database keeps nothing of the damaged
    // one.
    for (const char* suffix : {"", "-wal", "-shm"}) fs::remove(live + suffix);
    auto fresh = NewApp(live);
    ASSERT_TRUE(fresh) << fresh.error().message;
    app = std::move(*fresh);
    StateDoor::clock(*app) = clock.fn();
  }
}

TEST_F(Backups, AStaleTemporaryFileIsIgnoredUntilTheNextWriteOfItsName) {
  fs::create_directories(backups());
  const std::string stale = "auto-2025-01-31.sqlite.tmp";
  const std::string old = "auto-2024-01-01.sqlite.tmp";
  writeFile(backups() / stale, "half a copy");
  writeFile(backups() / old, "half an older copy");
  // SQLite opens a file of no bytes as an empty database, so it counts as sound and is listed.
  writeFile(backups() / "auto-2024-01-02.sqlite", "");  // an empty database: sound
  setModified(backups() / "auto-2024-01-02.sqlite", at("2024-01-02T10:00:00Z"));

  auto listed = must(app->ListBackups());
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0].id, "auto-2024-01-02.sqlite");

  // Today's stale temporary is written over and renamed, while the temporary of another day stays
  // untouched. The old daily copy is the only copy of its ISO week and keeps a weekly place.
  must(stateOf(*app).createAutomaticBackup());
  EXPECT_EQ(namesIn(backups()), (std::set<std::string>{"auto-2024-01-02.sqlite",
                                                       "auto-2025-01-31.sqlite", old}));
  EXPECT_EQ(readFile(backups() / old), "half an older copy");
  EXPECT_EQ(integrityText((backups() / "auto-2025-01-31.sqlite").string()), "ok");
}

// ---- Verification

TEST_F(Backups, VerificationRefusesAnythingButASoundDatabase) {
  std::string damaged = damagedCopy("copy.sqlite");
  // Whatever SQLite reports first is used in the expected message, so the test needs no exact
  // damage text.
  std::string firstProblem = integrityText(damaged);
  ASSERT_NE(firstProblem, "ok");
  ASSERT_FALSE(firstProblem.empty());

  std::string sound = must(app->CreateBackup());
  fs::path truncated = backups() / "truncated.sqlite";
  {
    auto bytes = readFile(sound);
    // More than two pages of 4096 bytes, so half the file is still more than one page.
    ASSERT_GT(bytes.size(), 8192u);
    writeFile(truncated, std::string_view(bytes).substr(0, bytes.size() / 2));
  }
  writeFile(backups() / "notes.sqlite", "These are my notes, not a database.\n");
  const fs::path missing = backups() / "missing.sqlite";

  EXPECT_TRUE(verifySQLiteFile(sound));
  EXPECT_EQ(errorOf(verifySQLiteFile(damaged)), "backup integrity check failed: " + firstProblem);
  EXPECT_EQ(errorOf(verifySQLiteFile((backups() / "notes.sqlite").string())),
            "file is not a database");
  // The missing file is not created, which the list of names below checks.
  EXPECT_EQ(errorOf(verifySQLiteFile(missing.string())), "unable to open database file");
  // The check cannot even run on half a file: SQLite's own error is passed on.
  EXPECT_EQ(errorOf(verifySQLiteFile(truncated.string())), "database disk image is malformed");

  // Nothing was created or changed by reading.
  EXPECT_EQ(namesIn(backups()),
            (std::set<std::string>{"copy.sqlite", fs::path(sound).filename().string(),
                                   "notes.sqlite", "truncated.sqlite"}));
  EXPECT_EQ(readFile(backups() / "notes.sqlite"), "These are my notes, not a database.\n");
}

// ---- Daily copy

TEST_F(Backups, TheDailyCopyIsMadeOncePerLocalDay) {
  // The fake clock is set to 23:30 on 31 January in Berlin.
  clock.set("2025-01-31T22:30:00Z");  // 23:30 in Berlin
  must(stateOf(*app).createAutomaticBackup());
  const fs::path first = backups() / "auto-2025-01-31.sqlite";
  ASSERT_TRUE(fs::exists(first));
  auto firstBytes = readFile(first);

  makeProject("Alpha");
  // 22:59Z is 23:59 in Berlin, still the same local day, so the change made since is not copied.
  clock.advance(minutes(29));
  must(stateOf(*app).createAutomaticBackup());
  EXPECT_EQ(readFile(first), firstBytes);  // verified, not written again
  EXPECT_EQ(namesIn(backups()), std::set<std::string>{"auto-2025-01-31.sqlite"});

  // With the clock at 23:01Z the day's name follows the local date, not UTC.
  clock.advance(minutes(2));  // 00:01 on 1 February in Berlin, still 31 January in UTC
  must(stateOf(*app).createAutomaticBackup());
  EXPECT_EQ(namesIn(backups()),
            (std::set<std::string>{"auto-2025-01-31.sqlite", "auto-2025-02-01.sqlite"}));
  HandOpened next((backups() / "auto-2025-02-01.sqlite").string());
  EXPECT_EQ(rowsOf(next.get(), "SELECT name FROM projects"),
            std::vector<std::string>{"3:\"Alpha\"|"});
  EXPECT_EQ(modeOf(backups() / "auto-2025-02-01.sqlite"), 0600u);
}

TEST_F(Backups, ADamagedDailyCopyIsReportedAndNeitherReplacedNorPruned) {
  std::string today = damagedCopy("auto-2025-01-31.sqlite");
  std::string firstProblem = integrityText(today);
  auto damagedBytes = readFile(today);
  writeFile(backups() / "auto-2024-01-01.sqlite", "");  // expired
  writeFile(backups() / "auto-2024-01-02.sqlite", "");  // expired, same ISO week

  // The check fails the same way on each run and nothing is replaced; the two expired copies of
  // one ISO week both survive, so no pruning ran.
  for (int run = 0; run < 2; ++run) {
    EXPECT_EQ(errorOf(stateOf(*app).createAutomaticBackup()),
              "daily backup exists but failed verification: backup integrity check failed: " +
                  firstProblem);
  }
  EXPECT_EQ(readFile(today), damagedBytes);
  EXPECT_EQ(namesIn(backups()), (std::set<std::string>{"auto-2024-01-01.sqlite",
                                                       "auto-2024-01-02.sqlite",
                                                       "auto-2025-01-31.sqlite"}));
  // A text file under today's name is reported with SQLite's own text.
  writeFile(today, "not a database");
  EXPECT_EQ(errorOf(stateOf(*app).createAutomaticBackup()),
            "daily backup exists but failed verification: file is not a database");
  // A FIFO under today's name is never opened (that would wait for a writer for ever).
  fs::remove(today);
  // The FIFO is expected to be refused before any open, which would otherwise block waiting for a
  // writer.
  ASSERT_EQ(::mkfifo(today.c_str(), 0600), 0);
  EXPECT_EQ(errorOf(stateOf(*app).createAutomaticBackup()),
            "daily backup exists but failed verification: not a regular file");
  EXPECT_EQ(errorOf(verifySQLiteFile(today)), "not a regular file");
}

TEST_F(Backups, AFileWhereTheFolderBelongsFailsEveryOperation) {
  // The same mkdir error is expected from all three operations, and the file's content is left as
  // it was.
  writeFile(backups(), "a file where the folder belongs");
  const std::string error = "mkdir " + backups().string() + ": Not a directory";
  EXPECT_EQ(errorOf(stateOf(*app).createAutomaticBackup()), error);
  EXPECT_EQ(errorOf(app->ListBackups()), error);
  EXPECT_EQ(errorOf(app->CreateBackup()), error);
  EXPECT_EQ(readFile(backups()), "a file where the folder belongs");
}

// ---- Listing

TEST_F(Backups, ListingCreatesTheFolderOwnerOnlyAndGivesAnEmptyList) {
  // 0277 leaves a new folder mode 0500, so 0700 below can only come from modes the service sets on
  // each folder it makes.
  Umask strict(0277);  // would leave a new folder read-only for its owner
  fs::path nested = dir.path() / "a" / "b" / "backups";
  must(makeBackupFolder(nested.string()));
  for (auto p : {dir.path() / "a", dir.path() / "a" / "b", nested}) EXPECT_EQ(modeOf(p), 0700u);
  // The temporary directory existed before, so its mode is not changed.
  EXPECT_EQ(modeOf(dir.path()), 0700u);  // an existing parent is left as it is

  auto listed = must(app->ListBackups());
  EXPECT_TRUE(listed.empty());
  EXPECT_EQ(modeOf(backups()), 0700u);
  EXPECT_EQ(toJson(listed).dump(), "[]");
}

TEST_F(Backups, ListingShowsSqliteFilesNewestFirstWithTheirKinds) {
  // A folder whose name ends in .sqlite is no backup.
  fs::create_directories(backups() / "old.sqlite");
  struct File {
    const char* name;
    size_t size;
    const char* modified;
  } files[] = {
      {"manual-20250131-150509.sqlite", 10, "2025-01-31T14:05:09.900Z"},
      {"auto-2025-01-30.sqlite", 20, "2025-01-30T08:00:00Z"},
      {"before-restore-20250201-101010.000000001.sqlite", 30, "2025-02-01T09:10:10Z"},
      {"before-import-20250202-101010.123456789.sqlite", 40, "2025-02-02T09:10:10Z"},
      {"copy.sqlite", 50, "2024-06-30T22:30:00Z"},
      {"auto-latest.sqlite", 60, "2024-01-01T00:00:00Z"},
      // the last hour before and the first after the end of summer time: the later file has
      // the smaller local text
      {"manual-20251026-023000.sqlite", 70, "2025-10-26T00:30:00Z"},
      {"manual-20251026-021000.sqlite", 80, "2025-10-26T01:10:00Z"},
      {"notes.txt", 90, "2030-01-01T00:00:00Z"},
      {"auto-2025-01-31.sqlite.tmp", 100, "2030-01-01T00:00:00Z"},
  };
  // Sizes and times are set by hand so the listing's sizeBytes and createdAt can be checked
  // exactly.
  for (const auto& f : files) {
    writeFile(backups() / f.name, std::string(f.size, 'x'));
    setModified(backups() / f.name, at(f.modified));
  }
  // No backups: a FIFO, a device and a link that leads nowhere.
  ASSERT_EQ(::mkfifo((backups() / "pipe.sqlite").c_str(), 0600), 0);
  // A link to a device and a link to nothing are left out, as is the FIFO.
  fs::create_symlink("/dev/null", backups() / "device.sqlite");
  fs::create_symlink(backups() / "gone", backups() / "dangling.sqlite");
  auto listed = must(app->ListBackups());
  std::vector<std::string> got;
  for (const auto& b : listed)
    got.push_back(fmt::format("{} {} {} {}", b.id, b.createdAt, b.sizeBytes, b.kind));
  // Order follows the modification instant, not the local text: 01:10Z is 02:10+01:00 after summer
  // time ends and 00:30Z is 02:30+02:00, so the file with the smaller local time comes first.
  EXPECT_EQ(got, (std::vector<std::string>{
                     "manual-20251026-021000.sqlite 2025-10-26T02:10:00+01:00 80 Manual",
                     "manual-20251026-023000.sqlite 2025-10-26T02:30:00+02:00 70 Manual",
                     "before-import-20250202-101010.123456789.sqlite 2025-02-02T10:10:10+01:00 "
                     "40 Before import",
                     "before-restore-20250201-101010.000000001.sqlite 2025-02-01T10:10:10+01:00 "
                     "30 Before restore",
                     "manual-20250131-150509.sqlite 2025-01-31T15:05:09+01:00 10 Manual",
                     "auto-2025-01-30.sqlite 2025-01-30T09:00:00+01:00 20 Automatic",
                     "copy.sqlite 2024-07-01T00:30:00+02:00 50 Manual",
                     "auto-latest.sqlite 2024-01-01T01:00:00+01:00 60 Automatic",
                 }));
}

TEST_F(Backups, StartingAgainRemovesOnlyTheTemporariesOfInterruptedCopies) {
  std::string kept = must(app->CreateBackup());
  // Names ending in .sqlite.tmp, alone or followed by a journal, WAL or shared-memory suffix, are
  // the leftovers of interrupted copies.
  const std::vector<std::string> stale = {
      "manual-20250131-150509.sqlite.tmp", "manual-20250131-150509.sqlite.tmp-journal",
      "before-restore-20250201-101010.000000001.sqlite.tmp",
      "auto-2025-01-31.sqlite.tmp-wal", "auto-2025-01-31.sqlite.tmp-shm"};
  // Other suffixes, names that are only the bare suffix, and a folder with a temporary's name must
  // survive the clean-up.
  const std::set<std::string> untouched = {
      fs::path(kept).filename().string(), "notes.tmp", "copy.sqlite-journal",
      "manual.tmp.sqlite", ".sqlite.tmp", "folder.sqlite.tmp"};
  for (const auto& name : stale) writeFile(backups() / name, "partial copy");
  for (const auto& name : {"notes.tmp", "copy.sqlite-journal", "manual.tmp.sqlite", ".sqlite.tmp"})
    writeFile(backups() / name, "the user's own");
  fs::create_directories(backups() / "folder.sqlite.tmp");

  ASSERT_TRUE(stateOf(*app).close());
  app.reset();
  // Running the fixture's setup again opens a new service on the same folder, and that start does
  // the clean-up.
  ServiceTest::SetUp();

  EXPECT_EQ(namesIn(backups()), untouched);
  auto lines = logLines();
  // Each removal is expected to be logged once under its own name.
  for (const auto& name : stale)
    EXPECT_NE(std::find(lines.begin(), lines.end(), "backup.cleanup removed " + name), lines.end())
        << name;
  for (const auto& b : must(app->ListBackups())) EXPECT_FALSE(b.id.ends_with(".tmp")) << b.id;
}

TEST(BackupTemporaries, AMissingFolderIsNothingToClean) {
  TempDir dir;
  // A missing folder is an empty result, and the folder is not created.
  auto removed = must(removeStaleBackupTemporaries((dir.path() / "backups").string()));
  EXPECT_TRUE(removed.empty());
  EXPECT_FALSE(fs::exists(dir.path() / "backups"));
}

// ---- Pruning

class BackupPruning : public ::testing::Test {
 protected:
  void SetUp() override { requireBerlinTime(); }
  // Each file's content is its own name, so any file that survives can also be checked for being
  // unchanged.
  void add(const std::string& name) { writeFile(dir.path() / name, name); }
  std::set<std::string> autoNames() const {
    std::set<std::string> out;
    for (const auto& n : namesIn(dir.path()))
      if (automaticBackupDate(n)) out.insert(n);
    return out;
  }
  // Writes the four-digit year and two-digit month and day that automaticBackupDate accepts.
  static std::string autoName(std::chrono::sys_days d) {
    std::chrono::year_month_day ymd{d};
    return fmt::format("auto-{:04d}-{:02d}-{:02d}.sqlite", int(ymd.year()), unsigned(ymd.month()),
                       unsigned(ymd.day()));
  }
  TempDir dir;
};

TEST_F(BackupPruning, SixtyDailyCopiesLeaveEighteenAndNothingElseIsTouched) {
  using namespace std::chrono;
  // 00:30 on Wednesday 12 March in Berlin, still 11 March in UTC.
  const Instant now = at("2025-03-11T23:30:00Z");
  // Sixty days ending at 12 March reach back to 12 January.
  for (int back = 0; back < 60; ++back) add(autoName(sys_days{2025y / March / 12} - days{back}));
  const std::vector<std::string> others = {
      "manual-20200101-000000.sqlite", "before-restore-20200101-000000.000000000.sqlite",
      "before-import-20200101-000000.000000000.sqlite", "copy.sqlite",
      "auto-2020-13-01.sqlite", "auto-old.sqlite", "auto-2020-01-01.sqlite.tmp",
      "auto-2020-1-01.sqlite", "notes.txt"};
  for (const auto& n : others) add(n);
  // A folder under a valid automatic name must not be removed.
  fs::create_directory(dir.path() / "auto-2020-01-02.sqlite");  // a folder is no copy

  must(pruneAutomaticBackups(dir.path().string(), now));

  std::set<std::string> kept;
  for (const auto& n : namesIn(dir.path()))
    if (n.starts_with("auto-2025-")) kept.insert(n);
  // The window's fourteen days begin on 27 February; ISO week 9 starts on Monday 24 February, so
  // its newest day before the window, 26 February, keeps a weekly place: 14 plus 4 gives 18.
  std::set<std::string> expected = {
      // the daily window: 27 February to 12 March
      "auto-2025-03-12.sqlite", "auto-2025-03-11.sqlite", "auto-2025-03-10.sqlite",
      "auto-2025-03-09.sqlite", "auto-2025-03-08.sqlite", "auto-2025-03-07.sqlite",
      "auto-2025-03-06.sqlite", "auto-2025-03-05.sqlite", "auto-2025-03-04.sqlite",
      "auto-2025-03-03.sqlite", "auto-2025-03-02.sqlite", "auto-2025-03-01.sqlite",
      "auto-2025-02-28.sqlite", "auto-2025-02-27.sqlite",
      // the newest older copy of ISO weeks 9 (which straddles the window), 8, 7 and 6
      "auto-2025-02-26.sqlite", "auto-2025-02-23.sqlite", "auto-2025-02-16.sqlite",
      "auto-2025-02-09.sqlite"};
  EXPECT_EQ(kept, expected);
  EXPECT_EQ(kept.size(), 18u);
  for (const auto& n : others) {
    ASSERT_TRUE(fs::exists(dir.path() / n)) << n;
    EXPECT_EQ(readFile(dir.path() / n), n);
  }
  EXPECT_TRUE(fs::is_directory(dir.path() / "auto-2020-01-02.sqlite"));

  // Pruning again changes nothing.
  auto before = namesIn(dir.path());
  // A second prune over the same set finds nothing more to remove.
  must(pruneAutomaticBackups(dir.path().string(), now));
  EXPECT_EQ(namesIn(dir.path()), before);
}

TEST_F(BackupPruning, KeepsTheNewestCopyOfEachOfFourOlderIsoWeeks) {
  struct Case {
    const char* name;
    const char* now;
    std::vector<std::string> dates;
    std::vector<std::string> kept;
  } cases[] = {
      {"three old copies in one ISO week spanning the new year",
       "2025-02-20T12:00:00Z",
       {"2024-12-30", "2025-01-02", "2025-01-05"},
       {"2025-01-05"}},
      {"a copy dated after today is inside the window and takes no weekly place",
       "2025-03-12T12:00:00Z",
       {"2025-03-20", "2025-02-20", "2025-02-13", "2025-02-06", "2025-01-30", "2025-01-23"},
       {"2025-03-20", "2025-02-20", "2025-02-13", "2025-02-06", "2025-01-30"}},
      {"the window's first day stays; the older days of its week give one copy",
       "2025-03-12T12:00:00Z",
       {"2025-02-27", "2025-02-26", "2025-02-25", "2025-02-24"},
       {"2025-02-27", "2025-02-26"}},
      {"weeks are told apart by week-numbering year and week, however far apart",
       "2025-03-12T12:00:00Z",
       // ISO 2022-W52, 2021-W52, 2020-W53 twice, 2020-W01, 2019-W22
       {"2023-01-01", "2022-01-02", "2021-01-03", "2020-12-28", "2020-01-01", "2019-06-01"},
       {"2023-01-01", "2022-01-02", "2021-01-03", "2020-01-01"}},
      {"today is the local date", "2025-03-11T23:30:00Z",
       {"2025-02-27", "2025-02-26", "2025-02-25"},
       {"2025-02-27", "2025-02-26"}},
      {"an empty folder", "2025-03-12T12:00:00Z", {}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The folder is emptied between cases so each starts alone.
    for (const auto& n : namesIn(dir.path())) fs::remove_all(dir.path() / n);
    for (const auto& d : c.dates) add("auto-" + d + ".sqlite");
    // From these cases: 30 December 2024 is a Monday in ISO 2025-W01 with the other two; the
    // future copy is in the window and 2025-01-23 is a fifth older week. At 23:30Z on 11 March the
    // local date is 12 March, so 26 February is outside the window and is kept only as its week's
    // newest.
    must(pruneAutomaticBackups(dir.path().string(), at(c.now)));
    std::set<std::string> expected;
    for (const auto& d : c.kept) expected.insert("auto-" + d + ".sqlite");
    EXPECT_EQ(autoNames(), expected);
  }
}

TEST_F(BackupPruning, AMissingFolderIsAnError) {
  // Unlike the start-up clean-up, pruning treats a missing folder as an error carrying the open
  // failure's text.
  auto r = pruneAutomaticBackups((dir.path() / "nowhere").string(), at("2025-03-12T12:00:00Z"));
  EXPECT_EQ(errorOf(r), "open " + (dir.path() / "nowhere").string() + ": No such file or directory");
}

}  // namespace
}  // namespace hb::test
