// Restoring a snapshot copy: reading schema-1 and schema-2 files, refusals, the timer coming
// back as it was, the safety copy, and the lists after the swap.

#include "app/restore.hpp"

#include <sqlite3.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>
#include <stop_token>

#include "app/backups.hpp"
#include "bridge/methods.hpp"
#include "support/generated.hpp"
#include "support/transfer_support.hpp"

namespace hb::test {
namespace {

namespace fs = std::filesystem;
using std::chrono::minutes;
using std::chrono::seconds;

// Opens the file, creating it if absent, and runs sql as one script; SQLite's error text is copied
// out before the message is freed, then thrown together with the script.
void execOn(const std::string& file, const std::string& sql) {
  sqlite3* db = nullptr;
  sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
  char* msg = nullptr;
  int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &msg);
  std::string err = msg ? msg : "";
  sqlite3_free(msg);
  sqlite3_close(db);
  if (rc != SQLITE_OK) throw std::runtime_error(sql + ": " + err);
}

// Reads the bytes unchanged, so files can be compared byte for byte.
std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Turns a snapshot of the current schema into one of schema version 1.
void downgradeToVersion1(const std::string& file) {
  // Drops the paused-timer and interval storage and removes the version-2 row, so the file reads
  // as schema 1 with its timer row still in it.
  execOn(file,
         "DROP TABLE active_timer_segments;"
         "ALTER TABLE active_timer DROP COLUMN paused_at;"
         "ALTER TABLE active_timer DROP COLUMN segment_started_at;"
         "DELETE FROM schema_migrations WHERE version=2;");
}

// What the pages see of the data: settings, every project with its totals, every entry.
std::string visibleData(App& app) {
  // Gathers what the app shows into one indented JSON dump, so two states compare as two strings
  // and a failure shows where they differ.
  Json j;
  j["settings"] = toJson(must(app.GetSettings()));
  j["projects"] = toJson(must(app.ListProjects(true)));
  j["entries"] = toJson(must(stateOf(app).queryEntries("", 0)));
  return j.dump(1);
}

class Restore : public DesktopServiceTest {
 protected:
  // Backup ids are file names inside the backups directory.
  std::string backupFile(const std::string& id) const { return (backups() / id).string(); }
  // A manual copy of the live data; its identifier.
  std::string snapshot() {
    auto made = must(app->CreateBackup());
    clock.advance(seconds(1));  // the next copy gets another name
    // The id is the bare file name of the path CreateBackup returns.
    return fs::path(made).filename();
  }
  // Writes the content raw under the id, creating the directory first, so files that are not
  // databases can be offered as backups.
  std::string writeFile(const std::string& id, const std::string& content) {
    fs::create_directories(backups());
    std::ofstream(backupFile(id), std::ios::binary) << content;
    return id;
  }
  // The name the before-restore copy gets at the current clock; tests read it at the instant the
  // restore runs, so the two agree.
  std::string safetyName() const { return backupFileName(BackupKind::BeforeRestore, clock.now); }
  // Each snapshot is refused with its text by the preview and the restore, which make no copy
  // and leave the live data as it was.
  void expectRefusedChangingNothing(const std::vector<std::pair<std::string, std::string>>& cases) {
    // The names in the backups directory and the live data are read once, and every case is
    // checked against them, so no case may leave a safety copy or a change behind.
    const auto before = namesIn(backups());
    const std::string data = liveData(*app);
    for (const auto& [id, error] : cases) {
      SCOPED_TRACE(id);
      EXPECT_EQ(errorOf(app->PreviewBackupRestore(id)), error);
      EXPECT_EQ(errorOf(app->RestoreBackup(id)), error);
      EXPECT_EQ(namesIn(backups()), before);
      EXPECT_EQ(liveData(*app), data);
    }
  }
};

TEST_F(Restore, ATimerOfTheSnapshotComesBackRunningOrPaused) {
  // Runs twice, with the snapshot's timer running in one pass and paused in the other; each pass
  // stops its timer and deletes its project at the end, so the next restore is not refused for a
  // live timer.
  for (bool paused : {false, true}) {
    SCOPED_TRACE(paused ? "paused" : "running");
    auto alpha = makeProject(paused ? "Paused" : "Running", 9000);
    must(app->StartTimer(alpha.id, "Timed work"));
    // started and resumed record the two instants the restored timer must report: its first start
    // and the start of its current segment after the five-minute pause.
    const std::string started = timestamp(clock.now);
    clock.advance(minutes(10));
    must(app->PauseTimer());
    clock.advance(minutes(5));
    must(app->ResumeTimer());
    const std::string resumed = timestamp(clock.now);
    clock.advance(minutes(3));
    if (paused) must(app->PauseTimer());
    // The live state with the timer in it, kept to compare the restored timer rows against.
    const std::string timerRows = liveData(*app);
    const std::string id = snapshot();
    // The snapshot was made before the timer stopped, so it holds a timer but no entry, hence "0
    // entries" below.
    must(app->StopTimer(""));
    must(app->DeleteProject(alpha.id));
    desktop.clear();

    auto preview = must(app->PreviewBackupRestore(id));
    EXPECT_TRUE(preview.restoresActiveTimer);
    // No timer is live now, since it was stopped above.
    EXPECT_FALSE(preview.currentTimerRunning);
    EXPECT_EQ(preview.backupId, id);
    EXPECT_EQ(must(app->RestoreBackup(id)), "Restored 1 projects and 0 entries.");

    auto timer = must(app->GetActiveTimer());
    ASSERT_TRUE(timer);
    EXPECT_EQ(timer->paused, paused);
    EXPECT_EQ(timer->startedAt, started);
    EXPECT_EQ(timer->segmentStartedAt, resumed);
    EXPECT_EQ(timer->projectId, alpha.id);
    // The timer and its closed intervals are stored exactly as they were.
    auto timerPart = [](const std::string& dump) { return dump.substr(dump.find("SELECT * FROM active_timer\n")); };
    EXPECT_EQ(timerPart(liveData(*app)), timerPart(timerRows));
    // The restored timer shows its window and sends exactly one event to the desktop.
    EXPECT_TRUE(desktop.timer().visible);
    EXPECT_EQ(desktop.events(), 1);
    must(app->StopTimer(""));
    must(app->DeleteProject(alpha.id));
  }
}

TEST_F(Restore, ASnapshotWithoutATimerLeavesNoneAndHidesTheWindow) {
  auto alpha = makeProject("Alpha");
  const std::string id = snapshot();
  must(app->StartTimer(alpha.id, ""));
  clock.advance(minutes(1));
  // Stopping the timer makes one entry after the snapshot; the restore removes it.
  must(app->StopTimer(""));
  desktop.clear();
  EXPECT_EQ(must(app->RestoreBackup(id)), "Restored 1 projects and 0 entries.");
  EXPECT_FALSE(must(app->GetActiveTimer()));
  EXPECT_EQ(count("entries"), 0);
  // With no timer restored, the desktop window is hidden, resized and told the timer changed, in
  // that order.
  EXPECT_EQ(desktop.calls(),
            (std::vector<std::string>{"hide", "size 320x140", "event timer:changed"}));
}

// The rounding rules are preferences kept beside the data: a snapshot made before they
// existed restores, and the rules in force stay, a project's own rule with its project.
TEST_F(Restore, ASnapshotWithoutRoundingRulesRestoresAndKeepsTheRulesInForce) {
  auto alpha = makeProject("Alpha");
  const std::string id = snapshot();
  // The snapshot loses its rules table, and the rules set afterwards on the live data must survive
  // the restore.
  execOn(backupFile(id), "DROP TABLE rounding_rules");
  must(app->SetRoundingRule("", RoundingRule{"up", 15, "day"}));
  must(app->SetRoundingRule(alpha.id, RoundingRule{"down", 6, "entry"}));
  EXPECT_EQ(must(app->RestoreBackup(id)), "Restored 1 projects and 0 entries.");
  const auto rules = must(app->GetRoundingRules());
  EXPECT_EQ(rules.defaultRule, (RoundingRule{"up", 15, "day"}));
  ASSERT_EQ(rules.projects.size(), 1u);
  EXPECT_EQ(rules.projects[0].projectId, alpha.id);
  EXPECT_EQ(rules.projects[0].rule, (RoundingRule{"down", 6, "entry"}));
}

TEST_F(Restore, AVersion1SnapshotRunsItsTimerFromItsStartWithoutIntervals) {
  auto alpha = makeProject("Alpha", 4200);
  must(app->StartTimer(alpha.id, "Old file"));
  const std::string started = timestamp(clock.now);
  clock.advance(minutes(10));
  must(app->PauseTimer());
  clock.advance(minutes(1));
  must(app->ResumeTimer());
  // The snapshot holds a timer that ran ten minutes, paused for one, and resumed.
  const std::string id = snapshot();
  downgradeToVersion1(backupFile(id));
  must(app->StopTimer(""));

  EXPECT_TRUE(must(app->PreviewBackupRestore(id)).restoresActiveTimer);
  // readBackupSnapshot reads the file directly; a schema-1 file yields no pause time and no
  // intervals.
  auto snap = must(readBackupSnapshot(backupFile(id)));
  EXPECT_EQ(snap.timerPausedAt, "");
  EXPECT_TRUE(snap.segments.empty());
  EXPECT_EQ(must(app->RestoreBackup(id)), "Restored 1 projects and 0 entries.");
  auto timer = must(app->GetActiveTimer());
  ASSERT_TRUE(timer);
  EXPECT_FALSE(timer->paused);
  EXPECT_EQ(timer->startedAt, started);
  // With no intervals known, the current segment starts at the timer's own start, and the minute
  // spent paused is not kept.
  EXPECT_EQ(timer->segmentStartedAt, started);
  EXPECT_EQ(timer->rateCents, 4200);
  EXPECT_EQ(count("active_timer_segments"), 0);
  // paused_at is stored as NULL, not as an empty string.
  EXPECT_EQ(scalar("SELECT paused_at IS NULL FROM active_timer"), "1");
}

TEST_F(Restore, AnyTimerNowIsRefusedBeforeTheSafetyCopy) {
  auto alpha = makeProject("Alpha");
  const std::string id = snapshot();
  must(app->StartTimer(alpha.id, ""));
  clock.advance(minutes(1));
  // A paused timer still counts as current: the preview reports it and the restore is refused.
  must(app->PauseTimer());
  EXPECT_TRUE(must(app->PreviewBackupRestore(id)).currentTimerRunning);
  const auto before = namesIn(backups());
  const std::string data = liveData(*app);
  desktop.clear();
  // Refused before anything is written: no new backup name, no change to the data and no desktop
  // call.
  EXPECT_EQ(errorOf(app->RestoreBackup(id)), "Stop your timer before restoring a backup.");
  EXPECT_EQ(namesIn(backups()), before);
  EXPECT_EQ(liveData(*app), data);
  EXPECT_TRUE(desktop.calls().empty());
}

TEST_F(Restore, FilesThatAreNoSnapshotOfOursAreRefused) {
  auto alpha = makeProject("Alpha");
  makeEntry(alpha.id, "2025-01-06T09:00:00Z", "2025-01-06T10:00:00Z");
  const std::string sound = snapshot();
  // Each bad file is a copy of the sound snapshot with one change: a start without RFC 3339 form,
  // a schema version 3, no settings row, or no schema versions.
  fs::copy_file(backupFile(sound), backupFile("bad-time.sqlite"));
  execOn(backupFile("bad-time.sqlite"),
         "UPDATE entries SET started_at='2025-01-06 09:00:00'");
  fs::copy_file(backupFile(sound), backupFile("version-3.sqlite"));
  execOn(backupFile("version-3.sqlite"), "INSERT INTO schema_migrations VALUES(3,'')");
  fs::copy_file(backupFile(sound), backupFile("no-settings.sqlite"));
  execOn(backupFile("no-settings.sqlite"), "DELETE FROM settings");
  fs::copy_file(backupFile(sound), backupFile("no-versions.sqlite"));
  execOn(backupFile("no-versions.sqlite"), "DELETE FROM schema_migrations");
  // execOn creates this file afresh, holding only an unrelated table.
  execOn(backupFile("other-app.sqlite"), "CREATE TABLE notes(id INTEGER PRIMARY KEY, body TEXT)");
  writeFile("notes.sqlite", "These are my notes, not a database.\n");
  writeFile("empty.sqlite", "");
  // The first two ids are refused as ids, one leading out of the backups directory and one not a
  // .sqlite name; the others fail on reading, with SQLite's own text or the app's.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"../tockly.sqlite", "Choose a valid backup."},
      {"backup.json", "Choose a valid backup."},
      {"missing.sqlite", "This backup cannot be read: unable to open database file"},
      {"notes.sqlite", "This backup cannot be read: file is not a database"},
      {"empty.sqlite", "This backup cannot be read: the file is empty"},
      {"other-app.sqlite", "This backup uses an unsupported format."},
      {"version-3.sqlite", "This backup uses an unsupported format."},
      {"no-versions.sqlite", "This backup uses an unsupported format."},
      {"no-settings.sqlite", "sql: no rows in result set"},
      {"bad-time.sqlite",
       "parsing time \"2025-01-06 09:00:00\": not an RFC 3339 time stamp"},
  };
  expectRefusedChangingNothing(cases);
  // The reads leave the empty file at zero bytes and do not create the missing one.
  EXPECT_EQ(fs::file_size(backupFile("empty.sqlite")), 0u);
  EXPECT_FALSE(fs::exists(backupFile("missing.sqlite")));
}

TEST_F(Restore, CountsTheSnapshotAndItsSafetyCopyUndoesIt) {
  auto alpha = makeProject("Alpha", 9000);
  auto beta = makeProject("beta");
  auto gamma = makeProject("Gamma", 0);
  must(app->SetProjectArchived(gamma.id, true));
  // 120 one-hour entries, each a quarter second longer and 90 minutes after the last; i % 3 gives
  // Beta i = 0, 3, …, 117 (40 entries) and Alpha the other 80, and the descriptions hold '<' and
  // '>'.
  for (int i = 0; i < 120; ++i) {
    auto start = timestamp(*parseRFC3339("2025-01-01T08:00:00Z") + minutes(90 * i));
    auto end = timestamp(*parseRFC3339("2025-01-01T09:00:00.25Z") + minutes(90 * i));
    makeEntry(i % 3 ? alpha.id : beta.id, start, end, 1000 + i, "work <" + std::to_string(i) + ">");
  }
  const std::string id = snapshot();
  const std::string original = visibleData(*app);
  // Deleting Beta leaves 80 entries, and Delta and new settings change the data further, so the
  // safety copy holds 3 projects (Alpha, Gamma, Delta) and 80 entries.
  must(app->DeleteProject(beta.id));
  makeProject("Delta", 100);
  must(app->UpdateSettings("USD", 12345));
  const std::string changed = visibleData(*app);

  // Moves the clock past the snapshot; safetyName() is then read at the instant the restore will
  // run.
  clock.advance(seconds(30));
  const std::string safety = safetyName();
  EXPECT_EQ(must(app->RestoreBackup(id)), "Restored 3 projects and 120 entries.");
  EXPECT_EQ(visibleData(*app), original);
  // Every one of the 120 restored entries gets created_at equal to its start and updated_at equal
  // to the restore's instant.
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM entries WHERE created_at=started_at AND updated_at='" +
                   timestamp(clock.now) + "'"),
            "120");
  // Gamma comes back archived, stamped with the restore's instant.
  EXPECT_EQ(scalar("SELECT archived_at FROM projects WHERE id=?1", gamma.id),
            timestamp(clock.now));
  auto listed = must(app->ListBackups());
  auto copy = std::find_if(listed.begin(), listed.end(),
                           [&](const BackupInfo& b) { return b.id == safety; });
  ASSERT_NE(copy, listed.end());
  EXPECT_EQ(copy->kind, "Before restore");

  // A new instant, so restoring the safety copy makes its own safety copy under another name.
  clock.advance(seconds(1));
  EXPECT_EQ(must(app->RestoreBackup(safety)), "Restored 3 projects and 80 entries.");
  EXPECT_EQ(visibleData(*app), changed);
}

TEST_F(Restore, AFailedSafetyCopyStopsTheRestoreBeforeAnyChange) {
  auto alpha = makeProject("Alpha");
  const std::string id = snapshot();
  must(app->DeleteProject(alpha.id));
  // A directory that is not empty sits where the safety copy is renamed to, so finishing that copy
  // fails.
  fs::create_directories(fs::path(backupFile(safetyName())) / "inside");
  const auto before = namesIn(backups());
  const std::string data = liveData(*app);
  desktop.clear();
  auto r = app->RestoreBackup(id);
  // The error names the step that failed; the restore stops there, leaving the data, the backups
  // and the desktop as they were.
  EXPECT_TRUE(errorOf(r).starts_with("create safety backup before restore: finish backup: rename "))
      << errorOf(r);
  EXPECT_EQ(liveData(*app), data);
  EXPECT_EQ(namesIn(backups()), before);
  EXPECT_TRUE(desktop.calls().empty());
}

TEST_F(Restore, EntriesWhoseProjectIsMissingRefuseTheSnapshotNamingHowMany) {
  auto alpha = makeProject("Alpha");
  makeEntry(alpha.id, "2025-01-06T09:00:00Z", "2025-01-06T10:00:00Z");
  const std::string sound = snapshot();
  // Copies the sound snapshot and adds n entries whose project 'gone' does not exist; foreign keys
  // are turned off in each script so SQLite allows the insert.
  auto orphans = [&](const std::string& id, int n) {
    fs::copy_file(backupFile(sound), backupFile(id));
    for (int i = 0; i < n; ++i) {
      execOn(backupFile(id),
             fmt::format("PRAGMA foreign_keys=OFF;"
                         "INSERT INTO entries(id,project_id,description,started_at,ended_at,"
                         "rate_cents,created_at,updated_at) VALUES('orphan{}','gone','',"
                         "'2025-01-07T09:00:00Z','2025-01-07T10:00:00Z',100,'','')",
                         i));
    }
    return id;
  };
  // One orphan gives the singular "time entry", fifteen the plural.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {orphans("one-orphan.sqlite", 1), "This backup holds 1 time entry whose project is missing."},
      {orphans("orphans.sqlite", 15), "This backup holds 15 time entries whose project is missing."},
  };
  expectRefusedChangingNothing(cases);
}

TEST_F(Restore, RatesAboveTheCeilingRefuseTheSnapshot) {
  auto alpha = makeProject("Alpha", 9000);
  makeEntry(alpha.id, "2025-01-06T09:00:00Z", "2025-01-06T10:00:00Z", 9000);
  // The timer runs when the snapshot is made, so the copy has an active_timer row for the
  // timer-rate case to change.
  must(app->StartTimer(alpha.id, ""));
  const std::string sound = snapshot();
  must(app->StopTimer(""));
  // One cent above kMaxRateCents; the global-rate case uses the largest int64 value instead.
  const std::string above = std::to_string(kMaxRateCents + 1);
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"global-rate.sqlite", "UPDATE settings SET global_rate_cents=9223372036854775807"},
      {"project-rate.sqlite", "UPDATE projects SET rate_cents=" + above},
      {"entry-rate.sqlite", "UPDATE entries SET rate_cents=" + above},
      {"timer-rate.sqlite", "UPDATE active_timer SET rate_cents=" + above},
  };
  const std::string data = liveData(*app);
  for (const auto& [id, change] : cases) {
    SCOPED_TRACE(id);
    fs::copy_file(backupFile(sound), backupFile(id));
    execOn(backupFile(id), change);
    EXPECT_EQ(errorOf(app->PreviewBackupRestore(id)),
              "This backup holds a rate above $100,000 per hour.");
    EXPECT_EQ(errorOf(app->RestoreBackup(id)), "This backup holds a rate above $100,000 per hour.");
    EXPECT_EQ(liveData(*app), data);
  }
  // The ceiling itself is a rate like any other.
  fs::copy_file(backupFile(sound), backupFile("at-ceiling.sqlite"));
  execOn(backupFile("at-ceiling.sqlite"),
         "UPDATE entries SET rate_cents=" + std::to_string(kMaxRateCents));
  // At exactly kMaxRateCents the copy restores, with its 1 project and 1 entry.
  EXPECT_EQ(must(app->RestoreBackup("at-ceiling.sqlite")), "Restored 1 projects and 1 entries.");
}

TEST_F(Restore, FilesThatAreNoPlainCopyAreRefusedAtOnce) {
  auto alpha = makeProject("Alpha");
  makeEntry(alpha.id, "2025-01-06T09:00:00Z", "2025-01-06T10:00:00Z");
  const std::string sound = snapshot();
  // Copies the sound snapshot under id and applies one SQL change to the copy.
  auto changed = [&](const std::string& id, const std::string& sql) {
    fs::copy_file(backupFile(sound), backupFile(id));
    execOn(backupFile(id), sql);
    return id;
  };
  // Reading this view never ends.
  const std::string endless = changed(
      "endless-view.sqlite",
      "ALTER TABLE entries RENAME TO entry_rows;"
      "CREATE VIEW entries AS WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n)"
      " SELECT e.* FROM n, entry_rows e");
  // A view named Settings takes the settings table's place; SQLite names are not case-sensitive,
  // so it answers queries on settings.
  const std::string settingsView = changed(
      "settings-view.sqlite",
      "DROP TABLE settings; CREATE VIEW Settings AS SELECT 1 AS id,'EUR' AS currency,"
      " 100 AS global_rate_cents");
  // The trigger is on Projects, the projects table written in another case.
  const std::string trigger = changed(
      "trigger.sqlite",
      "CREATE TRIGGER stamp AFTER UPDATE ON Projects BEGIN SELECT 1; END");
  // A named pipe blocks a reader until a writer opens it, and /dev/zero never ends; these, and a
  // link to the pipe, are refused before any read.
  ASSERT_EQ(::mkfifo(backupFile("pipe.sqlite").c_str(), 0600), 0);
  fs::create_symlink(backupFile("pipe.sqlite"), backupFile("link-to-pipe.sqlite"));
  fs::create_symlink("/dev/zero", backupFile("device.sqlite"));
  const std::vector<std::pair<std::string, std::string>> cases = {
      {endless, "This backup uses an unsupported format."},
      {settingsView, "This backup uses an unsupported format."},
      {trigger, "This backup uses an unsupported format."},
      {"pipe.sqlite", "This backup cannot be read: not a regular file"},
      {"link-to-pipe.sqlite", "This backup cannot be read: not a regular file"},
      {"device.sqlite", "This backup cannot be read: not a regular file"},
  };
  expectRefusedChangingNothing(cases);
  // A link to a sound copy is that copy.
  fs::create_symlink(backupFile(sound), backupFile("link-to-copy.sqlite"));
  // The link is followed: a link to a sound copy previews as that copy.
  EXPECT_EQ(must(app->PreviewBackupRestore("link-to-copy.sqlite")).entryCount, 1);
}

// Reads a file whose every statement runs long enough to reach SQLite's progress checks.
TEST_F(Restore, AReadOfASnapshotStopsAtItsTimeLimitAndOnTheStopToken) {
  datagen::Spec spec;
  spec.entries = 3000;
  spec.projects = 5;
  GeneratedService other(spec);
  // The generated file's own backup is copied in as large.sqlite.
  const std::string made = must(other.app->CreateBackup());
  fs::create_directories(backups());
  fs::copy_file(made, backups() / "large.sqlite");
  const std::string path = backupFile("large.sqlite");

  // A clock that moves ten seconds at every look: the limit passes during the first statement.
  Instant now = clock.now;
  // The braced values give no stop token, the moving clock, a deadline 60 s on and the 60-second
  // limit the message names; each look at the clock adds 10 s, so six looks reach the deadline.
  SnapshotReadBound timed{{}, [&now] { return now += seconds(10); }, now + seconds(60),
                          seconds(60)};
  EXPECT_EQ(errorOf(readBackupSnapshot(path, timed)),
            "This backup cannot be read: reading it took longer than 60 seconds");
  // The same limit through the service, on its clock.
  StateDoor::clock(*app) = [&now] { return now += seconds(10); };
  EXPECT_EQ(errorOf(app->PreviewBackupRestore("large.sqlite")),
            "This backup cannot be read: reading it took longer than 60 seconds");
  StateDoor::clock(*app) = clock.fn();

  std::stop_source stop;
  // The stop is requested before the read begins, so the read ends with a Cancelled error.
  stop.request_stop();
  SnapshotReadBound halted;
  halted.token = stop.get_token();
  auto stopped = readBackupSnapshot(path, halted);
  ASSERT_FALSE(stopped);
  EXPECT_TRUE(stopped.error().is(ErrorKind::Cancelled)) << stopped.error().message;
  // Unbounded, the same file reads whole.
  EXPECT_EQ(must(readBackupSnapshot(path)).entries.size(), 3000u);
}

TEST_F(Restore, ALogOrJournalBesideASnapshotIsNeitherReadNorTouched) {
  auto alpha = makeProject("Alpha");
  makeEntry(alpha.id, "2025-01-06T09:00:00Z", "2025-01-06T10:00:00Z");
  const std::string id = snapshot();
  // Another database in write-ahead mode, whose log holds rows its file does not: its file
  // and log become the snapshot's log.
  const std::string other = dir.file("other.sqlite");
  fs::copy_file(backupFile(id), other);
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(other.c_str(), &db), SQLITE_OK);
  auto run = [&](const char* sql) { ASSERT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sql; };
  // Write-ahead mode with automatic checkpoints off keeps the delete and the insert in
  // other.sqlite-wal, out of the main file.
  run("PRAGMA journal_mode=WAL");
  run("PRAGMA wal_autocheckpoint=0");
  run("DELETE FROM entries");
  run("INSERT INTO projects(id,name,description,created_at,updated_at) VALUES"
      " ('p2','Two','','2025-01-01T00:00:00Z','2025-01-01T00:00:00Z')");
  // walled.sqlite gets the main file and its log; the snapshot gets the same log as its -wal and
  // its -journal, though the log was never its own.
  fs::copy_file(other, backupFile("walled.sqlite"));
  fs::copy_file(other + "-wal", backupFile("walled.sqlite-wal"));
  fs::copy_file(other + "-wal", backupFile(id) + "-wal");
  fs::copy_file(other + "-wal", backupFile(id) + "-journal");
  sqlite3_close(db);
  // The log beside the snapshot, kept byte for byte to show afterwards it was not touched.
  const std::string log = readFile(backupFile(id) + "-wal");
  const auto before = namesIn(backups());

  // The snapshot's own file, as it was made.
  auto preview = must(app->PreviewBackupRestore(id));
  // One project and one entry: the log's deletion and new project are not seen.
  EXPECT_EQ(preview.projectCount, 1);
  EXPECT_EQ(preview.entryCount, 1);
  // A file in write-ahead mode is read as its main file holds it, without its log.
  auto walled = must(app->PreviewBackupRestore("walled.sqlite"));
  EXPECT_EQ(walled.projectCount, 1);
  EXPECT_EQ(walled.entryCount, 1);
  EXPECT_EQ(must(app->RestoreBackup(id)), "Restored 1 projects and 1 entries.");
  // Nothing was made or changed beside them (no "-shm", the logs as they were), but the
  // safety copy.
  auto after = namesIn(backups());
  after.erase(safetyName());
  EXPECT_EQ(after, before);
  EXPECT_EQ(readFile(backupFile(id) + "-wal"), log);
}

TEST_F(Restore, ListsEqualThePlainQueriesAfterTheSwap) {
  datagen::Spec spec;
  spec.entries = 4000;
  spec.projects = 30;
  spec.seed = 11;
  spec.ties = 0.03;
  GeneratedService other(spec);
  const std::string made = must(other.app->CreateBackup());
  fs::create_directories(backups());
  fs::copy_file(made, backups() / "generated.sqlite");

  // The live data's totals are built and in use before the swap.
  auto alpha = makeProject("Alpha");
  makeEntry(alpha.id, "2025-01-06T09:00:00Z", "2025-01-06T10:00:00Z");
  // Listing projects and a page of entries builds the totals the lists use before the restore
  // replaces the file.
  must(app->ListProjects(true));
  must(app->ListEntriesPage("", "x", "", "", 1, 25));

  // The name and SQL of every schema object in the live file, in name order, before the swap.
  const std::string schema = scalar(
      "SELECT group_concat(name||' '||IFNULL(sql,''),';') FROM (SELECT name,sql FROM sqlite_master"
      " ORDER BY name)");
  auto preview = must(app->PreviewBackupRestore("generated.sqlite"));
  EXPECT_EQ(preview.entryCount, spec.entries);
  must(app->RestoreBackup("generated.sqlite"));
  EXPECT_EQ(count("entries"), spec.entries);
  // The file keeps exactly its indexes, the extra ones included.
  EXPECT_EQ(scalar("SELECT group_concat(name||' '||IFNULL(sql,''),';') FROM (SELECT name,sql FROM"
                   " sqlite_master ORDER BY name)"),
            schema);
  EXPECT_NE(schema.find("entries_project_day"), std::string::npos);
  // The app's lists must equal those from plain queries on the live file.
  expectListsEqualPlain(*app, dir.file("tockly.sqlite"));
  // The same lists as on the file the snapshot was made of.
  EXPECT_EQ(toJson(must(stateOf(*app).queryEntries("", 0))).dump(),
            toJson(must(stateOf(*other.app).queryEntries("", 0))).dump());
  EXPECT_EQ(toJson(must(app->ListProjects(true))).dump(),
            toJson(must(other.app->ListProjects(true))).dump());
}

TEST_F(Restore, AWriteThatFailsPartWayChangesNothingAndKeepsTheSafetyCopy) {
  datagen::Spec spec;
  spec.entries = 20000;
  spec.projects = 20;
  GeneratedService other(spec);
  const std::string made = must(other.app->CreateBackup());
  fs::create_directories(backups());
  fs::copy_file(made, backups() / "big.sqlite");
  auto alpha = makeProject("Alpha");
  makeEntry(alpha.id, "2025-01-06T09:00:00Z", "2025-01-06T10:00:00Z");
  const std::string data = liveData(*app);
  const std::string path = dir.file("tockly.sqlite");
  const Instant now = clock.now;
  // A 2 MiB file-size limit: the live file fits under it, while the 20000-entry backup is over
  // twice its size, so writing its data into the live file crosses the limit.
  const rlim_t limit = 2 * 1024 * 1024;
  ASSERT_LT(fs::file_size(path), limit);
  ASSERT_GT(fs::file_size(made), 2 * limit);

  // The restore runs in a child process under that limit, on a clock fixed at now, so its safety
  // copy gets the name safetyName() gives here.
  const std::string outcome = inChildWithFileLimit(limit, [&] {
    auto child = NewApp(
        path, AppOptions{.logger = nullptr, .clock = [now] { return now; }, .desktop = nullptr});
    if (!child) return "open: " + child.error().message;
    std::string out = errorOf((*child)->RestoreBackup("big.sqlite"));
    // The log the failed write grew is emptied at once, not at the close: on a full disk its
    // space is what the next backup needs.
    std::error_code ec;
    const auto wal = fs::file_size(path + "-wal", ec);
    // Reports the error and the log's size, or "no log" when there is none.
    return out + (ec ? std::string(" no log") : fmt::format(" log of {} bytes", wal));
  });
  // A write past the limit fails with EFBIG, which SQLite reports as an I/O error.
  EXPECT_EQ(outcome, "disk I/O error log of 0 bytes");
  // Back in this process the live data is unchanged, the safety copy made in the child is listed,
  // and the lists still match the plain queries.
  EXPECT_EQ(liveData(*app), data);
  auto listed = must(app->ListBackups());
  const std::string safety = safetyName();
  EXPECT_TRUE(std::any_of(listed.begin(), listed.end(), [&](const BackupInfo& b) {
    return b.id == safety && b.kind == "Before restore";
  }));
  expectListsEqualPlain(*app, path);
}

TEST_F(Restore, PreviewIsABoundMethod) {
  makeProject("Alpha");
  const std::string id = snapshot();
  // callBridge runs a method by name with JSON arguments; the preview's result is an object of
  // these five fields in this order, and the restore's is its message as a JSON string.
  EXPECT_EQ(must(callBridge(*app, "PreviewBackupRestore", Json::array({id}))).dump(),
            R"({"backupId":")" + id +
                R"(","projectCount":1,"entryCount":0,"restoresActiveTimer":false,)"
                R"("currentTimerRunning":false})");
  EXPECT_EQ(must(callBridge(*app, "RestoreBackup", Json::array({id}))).dump(),
            R"("Restored 1 projects and 0 entries.")");
}

}  // namespace
}  // namespace hb::test
