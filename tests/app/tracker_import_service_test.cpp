// Importing another tracker's file through the service: the dry run writes nothing and keeps
// the pending import, a change of zone, date order or columns reads the file again, the
// confirmation adds projects and entries after a safety copy and skips what is stored, a
// failure part way changes nothing, and this app's own CSV export comes back as it was.

#include <fstream>
#include <sstream>

#include "app/backups.hpp"
#include "core/change_stamp.hpp"
#include "bridge/methods.hpp"
#include "store/transfer_queries.hpp"
#include "support/generated.hpp"
#include "support/transfer_support.hpp"

namespace hb::test {
namespace {

namespace fs = std::filesystem;
using std::chrono::seconds;

// Fixtures are read from the source tree, so the path does not depend on the directory the tests
// run in.
std::string fixturePath(const std::string& name) {
  return std::string(HOURBEACON_SOURCE_DIR) + "/tests/fixtures/import/" + name;
}

// Binary mode writes the text byte for byte, with no newline conversion.
void writeText(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// Every stored entry as "project|description|start|end|rate", in start order.
std::vector<std::string> storedEntries(App& app) {
  // Start and end are parsed and formatted again, so entries compare by instant whatever text form
  // the store kept.
  auto s = stateOf(app).conn();
  std::vector<std::string> out;
  for (const auto& e : must(store::readAllEntries(*s)))
    out.push_back(fmt::format("{}|{}|{}|{}|{}", e.projectName, e.description,
                              timestamp(*parseRFC3339(e.startedAt)),
                              timestamp(*parseRFC3339(e.endedAt)), e.rateCents));
  return out;
}

// choose queues the path as the dialog's answer, then opens the preview with the given zone.
class TrackerImport : public DesktopServiceTest {
 protected:
  Result<TrackerImportPreview> choose(const std::string& path, const std::string& zone = "UTC") {
    desktop.dialogAnswers = {path};
    return app->PreviewTrackerImport(zone);
  }
  // A safety copy counts only if ListBackups shows it by that file name with the kind "Before
  // import".
  bool safetyCopyListed(const std::string& name) {
    auto listed = must(app->ListBackups());
    return std::any_of(listed.begin(), listed.end(), [&](const BackupInfo& b) {
      return b.id == name && b.kind == "Before import";
    });
  }
};

TEST_F(TrackerImport, TheDryRunWritesNothingAndTheConfirmationWritesWhatItShowed) {
  auto acme = makeProject("Acme", 9000);
  // Stored already: the dry run counts it as a duplicate.
  makeEntry(acme.id, "2025-03-10T09:00:00Z", "2025-03-10T10:30:00Z", 9000, "Design");
  // The data is captured before the preview, so the test can prove the dry run wrote nothing.
  const std::string before = liveData(*app);
  const auto preview = must(choose(fixturePath("date_start_end.csv")));
  EXPECT_EQ(preview.path, fixturePath("date_start_end.csv"));
  EXPECT_EQ(preview.layout, kLayoutColumns);
  EXPECT_EQ(preview.timeZone, "UTC");
  EXPECT_EQ(preview.entries, 1);
  EXPECT_EQ(preview.duplicates, 1);
  EXPECT_EQ(preview.newProjects, 1);
  EXPECT_EQ(preview.newProjectNames, (std::vector<std::string>{"Beta"}));
  ASSERT_EQ(preview.problems.size(), 1u);
  EXPECT_EQ(preview.problems[0].line, 4);
  EXPECT_EQ(preview.problemCount, 1);
  EXPECT_EQ(liveData(*app), before);
  EXPECT_EQ(desktop.lastOpen.title, "Choose a file from another tracker");

  clock.advance(seconds(5));
  // The safety copy is named by the moment of the confirmation, five seconds after the preview.
  const std::string safety = backupFileName(BackupKind::BeforeImport, clock.now);
  EXPECT_EQ(must(app->ConfirmTrackerImport()), "Imported 1 entries and 1 new projects");
  EXPECT_TRUE(safetyCopyListed(safety)) << safety;
  EXPECT_EQ(storedEntries(*app),
            (std::vector<std::string>{"Acme|Design|2025-03-10T09:00:00Z|2025-03-10T10:30:00Z|9000",
                                      "Beta|Review|2025-03-10T11:00:00Z|2025-03-10T12:00:00Z|0"}));
  // The pending import is consumed.
  EXPECT_EQ(errorOf(app->ConfirmTrackerImport()), "Choose a file to import first.");
  expectListsEqualPlain(*app, dir.file("tockly.sqlite"));
  // The imported entry's history begins with the import.
  const std::string imported = scalar("SELECT id FROM entries WHERE description='Review'");
  // The imported entry has one history record, kind imported and cause import, whose after state
  // names Beta.
  auto history = must(app->ListEntryHistory(imported));
  ASSERT_EQ(history.size(), 1u);
  EXPECT_EQ(history[0].kind, "imported");
  EXPECT_EQ(history[0].cause, "import");
  ASSERT_TRUE(history[0].after);
  EXPECT_EQ(history[0].after->projectName, "Beta");
}

// Acme's 4200 applies to its rows without a rate; a project the import creates has no rate, so its
// entry takes the global 7500.
TEST_F(TrackerImport, EntriesWithoutARateTakeTheirProjectsOrTheGlobalRate) {
  makeProject("Acme", 4200);
  must(choose(fixturePath("start_duration_semicolon.csv")));
  must(app->ConfirmTrackerImport());
  must(choose(fixturePath("tab_separated.tsv")));  // Acme again: its rate
  must(choose(fixturePath("timewarrior.json")));   // the choice replaces the one before
  must(app->ConfirmTrackerImport());
  const auto got = storedEntries(*app);
  EXPECT_EQ(got, (std::vector<std::string>{
                     // Timewarrior's "design review" has Planning's project, start and end:
                     // a duplicate, skipped.
                     "Acme|Planning|2025-03-10T08:00:00Z|2025-03-10T09:30:00Z|4200",
                     "Acme|Notes|2025-03-10T10:00:00Z|2025-03-10T11:30:00Z|4200",
                     "Acme|Call with the client|2025-03-10T10:00:00Z|2025-03-10T11:00:00Z|4200"}));
  writeText(dir.file("new.csv"), "Project,Start,End\nFresh,2025-03-10 09:00,2025-03-10 10:00\n");
  must(choose(dir.file("new.csv")));
  must(app->ConfirmTrackerImport());
  EXPECT_EQ(scalar("SELECT e.rate_cents FROM entries e JOIN projects p ON p.id=e.project_id "
                   "WHERE p.name='Fresh'"),
            "7500");
}

TEST_F(TrackerImport, AnAmbiguousDateOrderMustBeChosenBeforeImporting) {
  // The zone chosen at the dialog is Berlin; the review below replaces it with New York.
  auto preview = must(choose(fixturePath("ambiguous_dates.csv"), "Europe/Berlin"));
  EXPECT_TRUE(preview.dateOrderAmbiguous);
  EXPECT_EQ(preview.dateOrder, "");
  EXPECT_EQ(errorOf(app->ConfirmTrackerImport()),
            "Choose whether the file's dates give the day or the month first.");
  EXPECT_EQ(count("entries"), 0);
  // The refusal keeps the pending file: the choice reads it again.
  preview = must(app->ReviewTrackerImport("America/New_York", "month-first", {}));
  EXPECT_EQ(preview.dateOrder, "month-first");
  EXPECT_EQ(preview.timeZone, "America/New_York");
  EXPECT_EQ(preview.entries, 2);
  // Only day-first and month-first are accepted as a date order.
  EXPECT_EQ(errorOf(app->ReviewTrackerImport("UTC", "year-first", {})),
            "Choose day first or month first.");
  must(app->ConfirmTrackerImport());
  EXPECT_EQ(storedEntries(*app),
            (std::vector<std::string>{"Acme||2025-03-04T14:00:00Z|2025-03-04T15:00:00Z|7500",
                                      "Acme||2025-05-06T13:00:00Z|2025-05-06T14:00:00Z|7500"}));
}

TEST_F(TrackerImport, UnrecognisedColumnsAreMappedByTheUser) {
  // When no column is recognised, the preview lists the headers with an empty role for each, and
  // the confirmation refuses until roles are given.
  auto preview = must(choose(fixturePath("unrecognised.csv")));
  EXPECT_EQ(preview.layout, kLayoutUnrecognised);
  EXPECT_EQ(preview.columns, (std::vector<std::string>{"Who", "When", "Howlong"}));
  EXPECT_EQ(preview.mapping, (std::vector<std::string>{"", "", ""}));
  EXPECT_EQ(errorOf(app->ConfirmTrackerImport()),
            "Choose the columns that hold the project, the start, and the end or the duration.");
  // The mapping gives one role per column, in header order.
  preview = must(app->ReviewTrackerImport("UTC", "", {"project", "start", "duration"}));
  EXPECT_EQ(preview.layout, kLayoutColumns);
  EXPECT_EQ(preview.entries, 1);
  must(app->ConfirmTrackerImport());
  EXPECT_EQ(storedEntries(*app),
            (std::vector<std::string>{"Acme||2025-03-10T09:00:00Z|2025-03-10T10:00:00Z|7500"}));
}

TEST_F(TrackerImport, CancelAndACancelledDialogLeaveNothingPending) {
  // A cancelled dialog returns an empty path and leaves nothing pending.
  EXPECT_EQ(must(choose("")).path, "");
  EXPECT_EQ(errorOf(app->ConfirmTrackerImport()), "Choose a file to import first.");
  must(choose(fixturePath("tab_separated.tsv")));
  app->CancelTrackerImport();
  EXPECT_EQ(errorOf(app->ConfirmTrackerImport()), "Choose a file to import first.");
  EXPECT_EQ(errorOf(app->ReviewTrackerImport("UTC", "", {})), "Choose a file to import first.");
  EXPECT_EQ(count("entries"), 0);
  // A zone the database does not know is refused before the dialog opens.
  desktop.clear();
  EXPECT_EQ(errorOf(app->PreviewTrackerImport("Nowhere/Town")), "Choose a time zone from the list.");
  EXPECT_TRUE(desktop.calls().empty());
}

// resize_file pads the file to one byte over kTrackerImportMaxBytes without writing content; the
// size alone is reported as one problem, and no import is kept pending.
TEST_F(TrackerImport, AFileOverTheLimitIsOneProblemAndNothingPending) {
  const std::string path = dir.file("huge.csv");
  {
    std::ofstream out(path, std::ios::binary);
    out << "Project,Start,End\n";
  }
  fs::resize_file(path, static_cast<uintmax_t>(kTrackerImportMaxBytes) + 1);
  const auto preview = must(choose(path));
  ASSERT_EQ(preview.problems.size(), 1u);
  EXPECT_EQ(preview.problems[0].reason, "This file is larger than 256 MiB.");
  EXPECT_EQ(preview.entries, 0);
  EXPECT_EQ(errorOf(app->ConfirmTrackerImport()), "Choose a file to import first.");
}

// The preview lists at most 100 new project names, the first 100 in file order, while the count
// and the confirmation cover all 10000.
TEST_F(TrackerImport, TenThousandNewProjectsArePreviewedAndCreated) {
  std::string csv = "Project,Start,End\n";
  for (int i = 0; i < 10000; ++i)
    csv += fmt::format("Client {:05},2025-03-10 09:00,2025-03-10 10:00\n", i);
  writeText(dir.file("many.csv"), csv);
  const auto preview = must(choose(dir.file("many.csv")));
  EXPECT_EQ(preview.newProjects, 10000);
  EXPECT_EQ(preview.newProjectNames.size(), 100u);
  EXPECT_EQ(preview.newProjectNames[99], "Client 00099");
  must(app->ConfirmTrackerImport());
  EXPECT_EQ(count("projects"), 10000);
  EXPECT_EQ(count("entries"), 10000);
}

// Seed 11 makes the generated data the same on each run; a second service exports its 3000 entries
// to CSV, and this empty service imports them back.
TEST_F(TrackerImport, ThisAppsOwnCsvExportImportsIntoAnEmptyAppAsTheSameEntries) {
  datagen::Spec spec;
  spec.entries = 3000;
  spec.projects = 25;
  spec.seed = 11;
  GeneratedService other(spec);
  other.app->attachDesktop(&desktop);
  {
    // Texts the export guards or quotes come back as they were.
    auto s = stateOf(*other.app).conn();
    must(s->run("UPDATE entries SET description=? WHERE rowid=1", std::string("=SUM(A1), \"x\"")));
    must(s->run("UPDATE entries SET description=? WHERE rowid=2", std::string("-1 line\nnext")));
    must(s->run("UPDATE projects SET name=? WHERE rowid=1", std::string("@home; \"q\"")));
  }
  desktop.dialogAnswers = {dir.file("export.csv")};
  must(other.app->ExportCSV());
  const auto original = storedEntries(*other.app);
  ASSERT_EQ(original.size(), 3000u);
  // The export's own layout is recognised, with no problems and no duplicates against an empty
  // store.
  const auto preview = must(choose(dir.file("export.csv")));
  EXPECT_EQ(preview.layout, kLayoutHourbeacon);
  EXPECT_EQ(preview.problemCount, 0) << (preview.problems.empty() ? "" : preview.problems[0].reason);
  EXPECT_EQ(preview.duplicates, 0);
  must(app->ConfirmTrackerImport());
  EXPECT_EQ(storedEntries(*app), original);
  // The same file again: every entry is a duplicate.
  const auto again = must(choose(dir.file("export.csv")));
  EXPECT_EQ(again.entries, 0);
  EXPECT_EQ(again.duplicates, 3000);
  EXPECT_EQ(again.newProjects, 0);
}

// The child process may not grow any file past 2 MiB, and the database starts below that, so the
// 20000-row import fails while writing.
TEST_F(TrackerImport, AWriteThatFailsPartWayChangesNothingAndKeepsTheSafetyCopy) {
  auto acme = makeProject("Acme", 100);
  makeEntry(acme.id, "2025-01-06T09:00:00Z", "2025-01-06T10:00:00Z");
  must(app->ListProjects(true));
  const std::string data = liveData(*app);
  const std::string path = dir.file("tockly.sqlite");
  std::string csv = "Project,Description,Start,End\n";
  for (int i = 0; i < 20000; ++i)
    csv += fmt::format("Project {},Entry number {} with some words,{},{}\n", i % 500, i,
                       timestamp(*parseRFC3339("2020-01-01T00:00:00Z") + std::chrono::hours(i)),
                       timestamp(*parseRFC3339("2020-01-01T00:30:00Z") + std::chrono::hours(i)));
  writeText(dir.file("big.csv"), csv);
  clock.advance(seconds(1));
  const std::string safety = backupFileName(BackupKind::BeforeImport, clock.now);
  ASSERT_LT(fs::file_size(path), 2u * 1024 * 1024);
  // The child's clock is fixed at the parent's now, so its safety copy gets the file name computed
  // above.
  const Instant now = clock.now;
  const std::string outcome = inChildWithFileLimit(2 * 1024 * 1024, [&] {
    RecordingDesktop answers;
    answers.dialogAnswers = {dir.file("big.csv")};
    auto child = NewApp(path, AppOptions{.logger = nullptr, .clock = [now] { return now; },
                                         .desktop = &answers});
    if (!child) return "open: " + child.error().message;
    if (auto r = (*child)->PreviewTrackerImport("UTC"); !r) return "preview: " + r.error().message;
    return errorOf((*child)->ConfirmTrackerImport());
  });
  // After the failure the data read here is unchanged, while the safety copy made before the write
  // remains.
  EXPECT_EQ(outcome, "disk I/O error");
  EXPECT_EQ(liveData(*app), data);
  EXPECT_TRUE(safetyCopyListed(safety)) << safety;
  expectListsEqualPlain(*app, path);
}

// An import of many entries into a file that holds some writes them with the indexes and kept
// totals made again afterwards: the file ends with the same objects, every list, chart and
// search answers as reading every entry, and every imported record has its history.
TEST_F(TrackerImport, AManyEntryImportKeepsEveryIndexTotalAndHistory) {
  // Forty entries, each 5.5 hours long and starting seven hours apart, some of them across
  // midnight.
  auto acme = makeProject("Acme", 9000);
  for (int i = 0; i < 40; ++i)
    makeEntry(acme.id, timestamp(*parseRFC3339("2024-12-30T20:00:00Z") + std::chrono::hours(7 * i)),
              timestamp(*parseRFC3339("2024-12-31T01:30:00Z") + std::chrono::hours(7 * i)), 9000,
              "Stored work");
  // The kept day totals and project totals are made before the import.
  must(app->GetChartSeries("", "", "week"));
  must(app->ListProjects(true));
  // objects lists every schema object with its SQL, so indexes or triggers dropped for the import
  // must come back exactly as they were.
  const auto objects = [&] {
    return scalar("SELECT group_concat(name || ':' || ifnull(sql,''), '|') FROM"
                  " (SELECT name, sql FROM sqlite_schema ORDER BY name)");
  };
  const std::string before = objects();
  std::string csv = "Project,Description,Start,End,Rate\n";
  // Starts are 97 minutes apart, lengths 15 to 314 minutes and rates 40 to 46; every row with i %
  // 3 == 0 goes to Beta, the one new project.
  for (int i = 0; i < 3000; ++i) {
    const Instant start = *parseRFC3339("2024-12-20T21:00:00Z") + std::chrono::minutes(97 * i);
    csv += fmt::format("{},Imported {},{},{},{}\n", i % 3 ? "Acme" : "Beta", i, timestamp(start),
                       timestamp(start + std::chrono::minutes(15 + i % 300)), 40 + i % 7);
  }
  writeText(dir.file("many.csv"), csv);
  const auto preview = must(choose(dir.file("many.csv")));
  ASSERT_EQ(preview.entries, 3000);
  EXPECT_EQ(must(app->ConfirmTrackerImport()), "Imported 3000 entries and 1 new projects");

  EXPECT_EQ(objects(), before);
  EXPECT_EQ(count("entries"), 3040);
  // Each imported entry has exactly one imported change, with no before state and an after state
  // equal to the stored row as JSON.
  EXPECT_EQ(scalar("SELECT count(*) FROM changes WHERE kind='imported' AND entity='entry'"
                   " AND before IS NULL AND after=(SELECT json_object('id',id,'projectId',"
                   "project_id,'description',description,'startedAt',started_at,'endedAt',"
                   "ended_at,'rateCents',rate_cents) FROM entries WHERE id=record_id)"),
            "3000");
  // Their stamps follow the order they were written in, and the clock keeps the last one.
  EXPECT_EQ(scalar("SELECT count(*) FROM changes a JOIN changes b ON b.seq=a.seq+1"
                   " WHERE b.stamp<=a.stamp"),
            "0");
  EXPECT_EQ(scalar("SELECT last_stamp=(SELECT max(stamp) FROM changes) FROM change_clock"), "1");
  expectListsEqualPlain(*app, dir.file("tockly.sqlite"));
  // Each bucket size is read once from the kept totals and once with fastStorage off, and the two
  // must agree project by project.
  for (const char* bucket : {"day", "week"}) {
    const auto kept = must(app->GetChartSeries("", "", bucket));
    StateDoor::fastStorage(*app) = false;
    const auto plain = must(app->GetChartSeries("", "", bucket));
    StateDoor::fastStorage(*app) = true;
    ASSERT_EQ(kept.buckets.size(), plain.buckets.size()) << bucket;
    for (size_t i = 0; i < kept.buckets.size(); ++i) {
      ASSERT_EQ(kept.buckets[i].projects.size(), plain.buckets[i].projects.size()) << bucket << i;
      for (size_t k = 0; k < kept.buckets[i].projects.size(); ++k) {
        EXPECT_EQ(kept.buckets[i].projects[k].project, plain.buckets[i].projects[k].project);
        EXPECT_EQ(kept.buckets[i].projects[k].seconds, plain.buckets[i].projects[k].seconds);
        EXPECT_EQ(kept.buckets[i].projects[k].valueCents, plain.buckets[i].projects[k].valueCents);
      }
    }
  }
}

TEST_F(TrackerImport, ImportedChangesCarryTheStampCounterIntoTheWallTime) {
  // The last stamp is ahead of the clock with its counter one short of full: the next three
  // stamps are the counter's last value, then the next millisecond's first two.
  makeProject("Acme");
  const std::string computer = scalar("SELECT computer_id FROM change_clock");
  // The stored last stamp is set 5000 ms ahead of the clock, so new stamps keep that wall time
  // rather than the clock's.
  const uint64_t wall = stampWallMs(clock.now) + 5000;
  must(stateOf(*app).conn()->run("UPDATE change_clock SET last_stamp=?",
                                 stampText({wall, kMaxStampCounter - 1, computer})));
  writeText(dir.file("three.csv"),
            "Project,Start,End\nAcme,2025-03-10 09:00,2025-03-10 10:00\n"
            "Acme,2025-03-11 09:00,2025-03-11 10:00\nAcme,2025-03-12 09:00,2025-03-12 10:00\n");
  must(choose(dir.file("three.csv")));
  must(app->ConfirmTrackerImport());
  // The counter takes kMaxStampCounter once, then the wall time moves on by 1 ms with the counter
  // back at 0, then 1.
  const std::vector<std::string> expected = {stampText({wall, kMaxStampCounter, computer}),
                                             stampText({wall + 1, 0, computer}),
                                             stampText({wall + 1, 1, computer})};
  EXPECT_EQ(scalar("SELECT group_concat(stamp,' ') FROM (SELECT c.stamp FROM changes c"
                   " JOIN entries e ON e.id=c.record_id ORDER BY e.started_at)"),
            fmt::format("{}", fmt::join(expected, " ")));
  EXPECT_EQ(scalar("SELECT last_stamp FROM change_clock"), expected.back());
}

// Each tracker-import method is reached by name through the bridge with a JSON argument array;
// with no dialog answer queued, the preview comes back with an empty path and no problems.
TEST_F(TrackerImport, MethodsAreBound) {
  const auto cancelled = must(callBridge(*app, "PreviewTrackerImport", Json::array({"UTC"})));
  EXPECT_EQ(cancelled["path"], "");
  EXPECT_EQ(cancelled["problems"], Json::array());
  EXPECT_EQ(errorOf(callBridge(*app, "ReviewTrackerImport",
                               Json::array({"UTC", "", Json::array({"project"})}))),
            "Choose a file to import first.");
  // A wrong argument type is named by method and by the argument's place, counted from 1.
  EXPECT_EQ(errorOf(callBridge(*app, "ReviewTrackerImport", Json::array({"UTC", "", "project"}))),
            "ReviewTrackerImport argument 3: json: expected a list, got string");
  EXPECT_TRUE(must(callBridge(*app, "CancelTrackerImport", Json::array())).is_null());
  EXPECT_EQ(errorOf(callBridge(*app, "ConfirmTrackerImport", Json::array())),
            "Choose a file to import first.");
  desktop.dialogAnswers = {fixturePath("timewarrior.json")};
  // An empty zone argument is accepted, and the preview then reports Europe/Berlin as its zone.
  const auto preview = must(callBridge(*app, "PreviewTrackerImport", Json::array({""})));
  EXPECT_EQ(preview["layout"], "timewarrior-json");
  EXPECT_EQ(preview["timeZone"], "Europe/Berlin");
  EXPECT_EQ(preview["entries"], 2);
  EXPECT_EQ(preview["problems"][0]["line"], 4);
}

}  // namespace
}  // namespace hb::test
