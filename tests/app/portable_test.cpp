// Portable export and import through the service: the written file, the pending document's
// states, the size limit, refusals, failures part way, and the data after the swap.

#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include "app/backups.hpp"
#include "bridge/methods.hpp"
#include "support/generated.hpp"
#include "support/transfer_support.hpp"

namespace hb::test {
namespace {

namespace fs = std::filesystem;
using std::chrono::minutes;
using std::chrono::seconds;

// Reads the whole file in binary mode, so the exact-text comparisons see the bytes as written,
// with no line-ending changes.
std::string readText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

void writeText(const std::string& path, const std::string& text) {
  // The temporary stream truncates any existing file before writing and adds no trailing newline,
  // so an older, longer content never survives underneath.
  std::ofstream(path, std::ios::binary) << text;
}

// The document without its "exportedAt" line.
std::string withoutExportTime(const std::string& text) {
  // Only the top-level key matches, because the search includes the preceding newline and the
  // two-space indent of the pretty-printed export. The cut runs from that newline up to the
  // newline that ends the exportedAt line, so `...1,\n  "exportedAt": "X",\n  "settings"` becomes
  // `...1,\n  "settings"`.
  auto at = text.find("\n  \"exportedAt\": ");
  if (at == std::string::npos) return text;
  return text.substr(0, at) + text.substr(text.find('\n', at + 1));
}

// Each helper queues exactly one dialog answer just before the call, so the next dialog the
// service opens returns that path.
class Portable : public DesktopServiceTest {
 protected:
  // Exports through the save dialog answered with the path; the file's text.
  std::string exportTo(App& from, const std::string& path) {
    // A successful export reports the path it wrote, which must be the path the dialog gave.
    desktop.dialogAnswers = {path};
    EXPECT_EQ(must(from.ExportPortable()), path);
    return readText(path);
  }
  // The preview reads the chosen file and keeps it pending in the app. A later confirm, a cancel
  // or another preview then uses or drops it.
  Result<ImportPreview> choose(const std::string& path) {
    desktop.dialogAnswers = {path};
    return app->PreviewPortableImport();
  }
  // Both steps go through must, so a refusal at either one fails the test. The result is the
  // confirmation's summary text.
  std::string importFile(const std::string& path) {
    must(choose(path));
    return must(app->ConfirmPortableImport());
  }
  // A document with the projects and entries given as JSON array texts.
  std::string document(const std::string& projects, const std::string& entries, int64_t rate = 5000) {
    // Doubled braces are literal braces for fmt, and the three placeholders take rate, projects
    // and entries in that order. For example, document("[]", "[]") gives a compact one-line
    // document with a rate of 5000, no exportedAt and two empty arrays.
    return fmt::format(
        R"({{"format":"tockly-tracker","version":1,"settings":{{"currency":"USD","globalRateCents":{}}},)"
        R"("projects":{},"entries":{}}})",
        rate, projects, entries);
  }
};

// The expected text pins the whole layout: two-space indentation, key order and no trailing
// newline. exportedAt comes from the fixture clock, and 7500 is the fresh service's rate, which
// the test never sets.
TEST_F(Portable, ExportOfAnEmptyFileIsTheExactDocumentOwnerOnly) {
  const std::string path = dir.file("out.json");
  // A file that already exists with mode 0644 shows that the export sets owner-only permissions
  // itself instead of keeping the old file's mode.
  writeText(path, "an older file");
  ::chmod(path.c_str(), 0644);
  const std::string text = exportTo(*app, path);
  EXPECT_EQ(text, R"({
  "format": "tockly-tracker",
  "version": 1,
  "exportedAt": "2025-01-31T14:05:09Z",
  "settings": {
    "currency": "USD",
    "globalRateCents": 7500
  },
  "projects": [],
  "entries": []
})");
  struct stat st{};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  // Masking with 0777 keeps only the permission bits, and 0600 is owner read and write.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(desktop.calls(), std::vector<std::string>{"save-dialog hourbeacon-backup.json"});
  // No temporary file is left beside it.
  EXPECT_EQ(namesIn(dir.path()).count("out.json"), 1u);
  // A temporary file would be named after the target plus a suffix, as the rename error in the
  // failure test shows, so no name may start with "out.json.".
  for (const auto& name : namesIn(dir.path())) EXPECT_FALSE(name.starts_with("out.json.")) << name;

  // Importing it empties the data and sets the settings.
  auto alpha = makeProject("Alpha");
  makeEntry(alpha.id, "2025-01-06T09:00:00Z", "2025-01-06T10:00:00Z");
  // A project, an entry and a rate of 100 exist beforehand, so the import visibly replaces them
  // rather than merging.
  must(app->UpdateSettings("USD", 100));
  EXPECT_EQ(importFile(path), "Imported 0 projects and 0 entries");
  EXPECT_EQ(count("projects"), 0);
  EXPECT_EQ(count("entries"), 0);
  EXPECT_EQ(must(app->GetSettings()).globalRateCents, 7500);
}

TEST_F(Portable, ACancelledSaveDialogWritesNothing) {
  const auto before = namesIn(dir.path());
  // No answer is queued, so the dialog comes back without a path. This counts as a cancel: the
  // result is an empty string, not an error.
  EXPECT_EQ(must(app->ExportPortable()), "");
  EXPECT_EQ(namesIn(dir.path()), before);
  // With no desktop at all, the export still ends without an error and without a path.
  app->attachDesktop(nullptr);
  EXPECT_EQ(must(app->ExportPortable()), "");
}

TEST_F(Portable, AFailedExportLeavesNoFileBehind) {
  fs::create_directories(dir.file("taken.json"));
  // The first target's parent directory does not exist, so the create step fails. The second
  // target is a directory, so the temporary file can be written but the final rename onto the
  // target fails; its name is the target plus ".tmp-" and a suffix.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {dir.file("missing/out.json"),
       "create " + dir.file("missing/out.json") + ": No such file or directory"},
      {dir.file("taken.json"), "rename " + dir.file("taken.json") + ".tmp-"},
  };
  for (const auto& [target, error] : cases) {
    SCOPED_TRACE(target);
    const auto before = namesIn(dir.path());
    desktop.dialogAnswers = {target};
    const std::string got = errorOf(app->ExportPortable());
    EXPECT_TRUE(got.starts_with(error)) << got;
    // An unchanged listing means the temporary file written before the failed rename was removed.
    EXPECT_EQ(namesIn(dir.path()), before);
  }
  EXPECT_TRUE(fs::is_empty(dir.file("taken.json")));
}

TEST_F(Portable, AFailedSafetyCopyStopsTheImportBeforeAnyChange) {
  auto alpha = makeProject("Alpha");
  writeText(dir.file("doc.json"), document("[]", "[]"));
  must(choose(dir.file("doc.json")));
  // This is the name the safety copy would take at the current clock. A directory holding a file
  // occupies that name, so the step that finishes the backup cannot rename onto it.
  const fs::path taken = backups() / backupFileName(BackupKind::BeforeImport, clock.now);
  fs::create_directories(taken / "inside");
  const std::string data = liveData(*app);
  auto r = app->ConfirmPortableImport();
  // The message nests the failing step's context: the import's safety backup, then finishing the
  // backup, then the rename.
  EXPECT_TRUE(errorOf(r).starts_with("create safety backup before import: finish backup: rename "))
      << errorOf(r);
  EXPECT_EQ(liveData(*app), data);
  // Only the blocking directory remains, so the failed copy left nothing of its own in the backups
  // folder.
  EXPECT_EQ(namesIn(backups()), std::set<std::string>{taken.filename()});
}

TEST_F(Portable, ExportThenImportThenExportGivesTheSameDocument) {
  auto alpha = makeProject("alpha <&>", 9000);
  // A project without its own rate exports as JSON null, kept distinct from the zero rate of
  // "Archived".
  auto own = makeProject("Beta", std::nullopt);
  auto old = makeProject("Archived", 0);
  // The end has a half-second fraction, and the description holds U+2028 and double quotes, which
  // all have to survive a round trip.
  makeEntry(alpha.id, "2025-01-06T09:00:00Z", "2025-01-06T10:30:00.5Z", 9000, "a\u2028b \"c\"");
  makeEntry(own.id, "2025-01-06T09:00:00Z", "2025-01-06T09:20:00Z", 7500, "same start");
  // The start has nine fraction digits, and the rate of 1 is the smallest positive rate.
  makeEntry(own.id, "2025-01-07T09:00:00.123456789Z", "2025-01-07T10:00:00Z", 1);
  makeEntry(old.id, "2025-01-08T08:00:00Z", "2025-01-09T08:00:00Z", 0, "a day long");
  must(app->SetProjectArchived(old.id, true));
  must(app->UpdateSettings("USD", 4321));
  const std::string first = exportTo(*app, dir.file("first.json"));
  EXPECT_NE(first.find("\"rateCents\": null"), std::string::npos);
  EXPECT_NE(first.find("alpha \\u003c\\u0026\\u003e"), std::string::npos);

  // The data is changed after the export (Alpha deleted, Gamma added, rate 1), so only a full
  // replacement can give back the first document. The five minutes make the new exportedAt differ.
  must(app->DeleteProject(alpha.id));
  makeProject("Gamma");
  must(app->UpdateSettings("USD", 1));
  clock.advance(minutes(5));
  // The counts come from the document, not from the data it replaces.
  EXPECT_EQ(importFile(dir.file("first.json")), "Imported 3 projects and 4 entries");
  const std::string second = exportTo(*app, dir.file("second.json"));
  EXPECT_EQ(withoutExportTime(second), withoutExportTime(first));
  EXPECT_NE(second, first);  // exported at another time
  auto projects = must(app->ListProjects(true));
  ASSERT_EQ(projects.size(), 3u);
  // The list order puts Beta second and Archived third: Beta keeps its null rate and Archived
  // stays archived.
  EXPECT_EQ(projects[1].rateCents, std::nullopt);
  EXPECT_TRUE(projects[2].archived);
  // archived_at equals the clock at import, five minutes after the original archiving, so the
  // import stamps archived projects with the current time.
  EXPECT_EQ(scalar("SELECT archived_at FROM projects WHERE id=?1", old.id),
            timestamp(clock.now));
}

TEST_F(Portable, TimesWithAnOffsetAreStoredAsWritten) {
  const std::string doc = document(R"([{"id":"p","name":"Alpha"}])",
                                   R"([{"id":"e","projectId":"p","startedAt":"2025-01-06T10:00:00+01:00",
                                        "endedAt":"2025-01-06T10:30:00.500+01:00","rateCents":6000}])");
  writeText(dir.file("offset.json"), doc);
  EXPECT_EQ(importFile(dir.file("offset.json")), "Imported 1 projects and 1 entries");
  // The texts are stored exactly as written, offsets and fraction included, and created_at takes
  // the start text.
  EXPECT_EQ(scalar("SELECT started_at||' '||ended_at||' '||created_at FROM entries"),
            "2025-01-06T10:00:00+01:00 2025-01-06T10:30:00.500+01:00 2025-01-06T10:00:00+01:00");
  auto entry = must(stateOf(*app).queryEntries("", 0)).at(0);
  // 10:00+01:00 to 10:30:00.500+01:00 is 1800.5 seconds, and whole seconds are counted, so the
  // result is 1800. At 6000 cents an hour that is 1800 × 6000 / 3600 = 3000 cents.
  EXPECT_EQ(entry.durationSeconds, 1800);
  EXPECT_EQ(entry.valueCents, 3000);
  // The import also applies the document's default rate, which document() sets to 5000.
  EXPECT_EQ(must(app->GetSettings()).globalRateCents, 5000);
}

TEST_F(Portable, ThePendingDocumentIsReplacedDroppedAndConsumed) {
  // The two documents differ in their rate, 111 or 222, so the final setting shows which one was
  // imported.
  writeText(dir.file("one.json"), document(R"([{"id":"p","name":"One"}])", "[]", 111));
  writeText(dir.file("two.json"), document(R"([{"id":"p","name":"Two"},{"id":"q","name":"Q"}])", "[]", 222));
  struct Step {
    const char* name;
    std::function<void()> act;
    std::string confirm;  // what a confirm gives afterwards
  };
  // After each step's action, a confirm must give the step's text, and then a second confirm must
  // find nothing pending.
  const std::vector<Step> steps = {
      {"nothing chosen yet", [] {}, "Choose a backup file first."},
      {"a cancelled dialog drops the pending document",
       [&] {
         must(choose(dir.file("one.json")));
         // No answer is queued for this second preview, so it is a cancelled dialog. It returns an
         // empty preview and also drops one.json.
         auto cancelled = must(app->PreviewPortableImport());
         EXPECT_FALSE(cancelled.hasBackup);
         EXPECT_EQ(cancelled.projectCount, 0);
         EXPECT_EQ(cancelled.globalRateCents, 0);
       },
       "Choose a backup file first."},
      {"cancel drops it",
       [&] {
         must(choose(dir.file("one.json")));
         app->CancelPortableImport();
       },
       "Choose a backup file first."},
      {"a failed preview drops it",
       [&] {
         must(choose(dir.file("one.json")));
         // A preview that fails to open its file drops the document chosen before it, instead of
         // leaving it pending.
         EXPECT_EQ(errorOf(choose(dir.file("missing.json"))),
                   "open " + dir.file("missing.json") + ": No such file or directory");
       },
       "Choose a backup file first."},
      {"the last preview counts",
       [&] {
         must(choose(dir.file("one.json")));
         auto preview = must(choose(dir.file("two.json")));
         EXPECT_TRUE(preview.hasBackup);
         EXPECT_EQ(preview.projectCount, 2);
         EXPECT_EQ(preview.entryCount, 0);
         EXPECT_EQ(preview.globalRateCents, 222);
       },
       "Imported 2 projects and 0 entries"},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.name);
    step.act();
    auto r = app->ConfirmPortableImport();
    // The success summary and the error message are compared as the same kind of text.
    EXPECT_EQ(r ? *r : r.error().message, step.confirm);
    // Consumed either way.
    EXPECT_EQ(errorOf(app->ConfirmPortableImport()), "Choose a backup file first.");
  }
  // Only the last step imported anything, so the rate is two.json's 222.
  EXPECT_EQ(must(app->GetSettings()).globalRateCents, 222);
}

TEST_F(Portable, FilesUpTo1GiBAreReadAndLargerOnesRefusedUnread) {
  constexpr const char* kTooLarge = "Backup file is too large. Maximum size is 1 GB.";
  const std::string doc = document(R"([{"id":"p","name":"Alpha"}])", "[]");
  // Past the former limit of 32 MiB a document is read as any other.
  const size_t formerLimit = 33554432;
  // Padding with spaces to one byte past that size shows that trailing whitespace after the
  // document is accepted.
  writeText(dir.file("past32.json"), doc + std::string(formerLimit + 1 - doc.size(), ' '));
  auto preview = must(choose(dir.file("past32.json")));
  EXPECT_TRUE(preview.hasBackup);
  EXPECT_EQ(preview.projectCount, 1);
  // Sparse files: a file of exactly the limit is read (the reader ends the text at the first
  // zero byte, as it always has), one byte more is refused by its size, as is a far larger one.
  const std::string exact = dir.file("exact.json");
  writeText(exact, doc);
  // resize_file pads with zero bytes without writing them, so the file is exactly 1 GiB (2^30
  // bytes) while using hardly any disk.
  fs::resize_file(exact, 1ull << 30);
  EXPECT_EQ(must(choose(exact)).projectCount, 1);
  const std::string over = dir.file("over.json");
  writeText(over, doc);
  fs::resize_file(over, (1ull << 30) + 1);
  // 2^30 + 1 bytes is refused from the file's size alone.
  EXPECT_EQ(errorOf(choose(over)), kTooLarge);
  const std::string sparse = dir.file("sparse.json");
  writeText(sparse, "");
  // 2^34 bytes is 16 GiB, sixteen times the limit.
  fs::resize_file(sparse, 1ull << 34);
  EXPECT_EQ(errorOf(choose(sparse)), kTooLarge);
  // A refused preview leaves nothing pending.
  EXPECT_EQ(errorOf(app->ConfirmPortableImport()), "Choose a backup file first.");
}

TEST_F(Portable, AnExportFarPastTheFormerLimitImportsBackEqual) {
  if (kSanitized) GTEST_SKIP() << "a 36 MiB document: its size is proven by the normal build";
  // 16,000 entries with descriptions of 1,900 bytes: about 36 MiB of document, written
  // straight into the table so that the test stays quick.
  auto alpha = makeProject("Alpha");
  auto beta = makeProject("Beta", 9000);
  {
    // The block ends the connection's scope before the export reads the data.
    auto s = stateOf(*app).conn();
    // The recursive query makes i run from 0 to 15999, which is 16000 rows with ids e00000 to
    // e15999. Every third entry (i%3 = 0) goes to Alpha and the rest to Beta. A description is
    // "%05d " (6 bytes) plus 1894 bytes of "abab…" cut from the 1900 hex digits of a 950-byte zero
    // blob, so 1900 bytes in all. Entry i starts i hours after the base day, ends 45 minutes
    // later, and has rate 7500+i.
    must(s->run(
        "WITH RECURSIVE k(i) AS (SELECT 0 UNION ALL SELECT i+1 FROM k WHERE i<15999) "
        "INSERT INTO entries(id,project_id,description,started_at,ended_at,rate_cents,"
        "created_at,updated_at) SELECT printf('e%05d',i),CASE i%3 WHEN 0 THEN ?1 ELSE ?2 END,"
        "printf('%05d ',i)||substr(replace(hex(zeroblob(950)),'00','ab'),1,1894),"
        "strftime('%Y-%m-%dT%H:%M:%SZ','2020-01-01',printf('+%d hours',i)),"
        "strftime('%Y-%m-%dT%H:%M:%SZ','2020-01-01',printf('+%d minutes',i*60+45)),"
        "7500+i,'t','t' FROM k",
        alpha.id, beta.id));
  }
  const std::string first = exportTo(*app, dir.file("large.json"));
  // The export must exceed the former 32 MiB limit of 33554432 bytes.
  ASSERT_GT(first.size(), 33554432u);

  // Deleting Beta takes two thirds of the entries with it, so the import has to restore them.
  must(app->DeleteProject(beta.id));
  EXPECT_EQ(importFile(dir.file("large.json")), "Imported 2 projects and 16000 entries");
  const std::string second = exportTo(*app, dir.file("again.json"));
  EXPECT_EQ(withoutExportTime(second), withoutExportTime(first));
}

TEST_F(Portable, TheConfirmationImportsThePreviewedFileOrNothing) {
  const std::string one = document(R"([{"id":"p","name":"One"}])", "[]", 111);
  const std::string two = document(R"([{"id":"p","name":"Two"},{"id":"q","name":"Q"}])", "[]", 222);
  // A file put in the chosen one's place: the previewed one, still open, is imported.
  writeText(dir.file("chosen.json"), one);
  writeText(dir.file("other.json"), two);
  EXPECT_EQ(must(choose(dir.file("chosen.json"))).projectCount, 1);
  // The rename replaces the name's directory entry, but the previewed file is still held open, so
  // the confirm imports "one" with its rate 111.
  fs::rename(dir.file("other.json"), dir.file("chosen.json"));
  EXPECT_EQ(must(app->ConfirmPortableImport()), "Imported 1 projects and 0 entries");
  EXPECT_EQ(must(app->GetSettings()).globalRateCents, 111);
  // The chosen file rewritten in place: nothing is imported and no safety copy made.
  writeText(dir.file("chosen.json"), one);
  EXPECT_EQ(must(choose(dir.file("chosen.json"))).projectCount, 1);
  const auto copies = must(app->ListBackups()).size();
  writeText(dir.file("chosen.json"), two);
  EXPECT_EQ(errorOf(app->ConfirmPortableImport()),
            "The backup file changed after it was chosen. Choose it again.");
  // The refusal comes before the safety copy, so the count of copies stays the same.
  EXPECT_EQ(must(app->ListBackups()).size(), copies);
  EXPECT_EQ(must(app->GetSettings()).globalRateCents, 111);
  // Even a refused confirm drops the pending document.
  EXPECT_EQ(errorOf(app->ConfirmPortableImport()), "Choose a backup file first.");
}

TEST_F(Portable, PreviewRefusalsGiveTheFirstRulesMessage) {
  // Each case is expected to give the message of the first check it fails. The INT64_MAX rate is
  // refused as the default rate, and also on a project, where it gives the project message. An
  // entry rate of 10000001 and an entry pointing at a project id that is absent are both entry
  // errors.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"null", "This backup was made by an unsupported app version."},
      {"{}", "This backup was made by an unsupported app version."},
      {"not json", "This file isn’t a valid backup."},
      {document("[]", "[]") + "\n{}", "This file isn’t a valid backup."},
      {R"({"FORMAT":"tockly-tracker","VERSION":2})", "This backup was made by an unsupported app version."},
      {R"({"format":"tockly-tracker","version":1,"settings":{"currency":"EUR"}})",
       "This backup uses an unsupported currency."},
      {document(R"([{"id":"p","name":"A"},{"id":"p","name":"B"}])", "[]"),
       "Backup has repeated projects or missing names."},
      // Rates above the ceiling would make values past 64 bits: refused at every door.
      {document("[]", "[]", 9223372036854775807), "Backup has an invalid default rate."},
      {document(R"([{"id":"p","name":"A","rateCents":9223372036854775807}])", "[]"),
       "Backup has repeated projects or missing names."},
      {document(R"([{"id":"p","name":"A"}])",
                R"([{"id":"e","projectId":"p","startedAt":"2025-01-06T09:00:00Z","endedAt":"2025-01-06T10:00:00Z","rateCents":10000001}])"),
       "Backup has invalid time entries."},
      {document(R"([{"id":"p","name":"A"}])",
                R"([{"id":"e","projectId":"gone","startedAt":"2025-01-06T09:00:00Z","endedAt":"2025-01-06T10:00:00Z"}])"),
       "Backup has invalid time entries."},
  };
  int n = 0;
  for (const auto& [text, error] : cases) {
    SCOPED_TRACE(text.substr(0, 80));
    // Each case gets its own file, so no case reads another's text.
    const std::string path = dir.file("case" + std::to_string(++n) + ".json");
    writeText(path, text);
    EXPECT_EQ(errorOf(choose(path)), error);
    EXPECT_EQ(errorOf(app->ConfirmPortableImport()), "Choose a backup file first.");
  }
  // No refusal creates even the backups folder.
  EXPECT_FALSE(fs::exists(backups()));
}

TEST_F(Portable, AnyTimerRefusesTheImportBeforeTheSafetyCopy) {
  auto alpha = makeProject("Alpha");
  writeText(dir.file("doc.json"), document("[]", "[]"));
  must(choose(dir.file("doc.json")));
  // The timer is started and then paused: a paused timer blocks the import just as a running one
  // does.
  must(app->StartTimer(alpha.id, ""));
  clock.advance(minutes(2));
  must(app->PauseTimer());
  const std::string data = liveData(*app);
  // Clearing the recorded calls lets the check below prove that the refusal made no desktop call.
  desktop.clear();
  EXPECT_EQ(errorOf(app->ConfirmPortableImport()), "Stop your timer before importing a backup.");
  EXPECT_EQ(namesIn(backups()), std::set<std::string>{});
  EXPECT_EQ(liveData(*app), data);
  EXPECT_TRUE(desktop.calls().empty());
  must(app->StopTimer(""));
  // After the timer stops, nothing is pending any more, because the refused confirm dropped the
  // document.
  EXPECT_EQ(errorOf(app->ConfirmPortableImport()), "Choose a backup file first.");
}

TEST_F(Portable, AWriteThatFailsPartWayChangesNothingAndKeepsTheSafetyCopy) {
  auto alpha = makeProject("Alpha", 100);
  makeEntry(alpha.id, "2025-01-06T09:00:00Z", "2025-01-06T10:00:00Z");
  must(app->ListProjects(true));  // the kept totals are in use
  const std::string data = liveData(*app);
  const std::string path = dir.file("tockly.sqlite");

  // A document with many entries that a small disk cannot take.
  PortableData big;
  big.format = "tockly-tracker";
  big.version = 1;
  big.settings = {"USD", 1};
  Project p;
  p.id = "p";
  p.name = "Big";
  big.projects = {p};
  for (int i = 0; i < 20000; ++i) {
    Entry e;
    e.id = fmt::format("e{:05}", i);
    e.projectId = "p";
    e.description = "Entry number " + std::to_string(i) + " with some words";
    e.startedAt = timestamp(*parseRFC3339("2020-01-01T00:00:00Z") + minutes(60 * i));
    e.endedAt = timestamp(*parseRFC3339("2020-01-01T00:30:00Z") + minutes(60 * i));
    big.entries.push_back(e);
  }
  writeText(dir.file("big.json"), encodePortable(big));

  struct Case {
    const char* name;
    std::string document;
    rlim_t fileLimit;  // 0: none
    std::string error;
  };
  const std::vector<Case> cases = {
      {"a name clash late in the document",
       document(R"([{"id":"a","name":"Alpha"},{"id":"b","name":"Beta"},{"id":"c","name":"ALPHA"}])",
                R"([{"id":"e","projectId":"a","startedAt":"2025-01-06T09:00:00Z","endedAt":"2025-01-06T10:00:00Z"}])"),
       0, "UNIQUE constraint failed: projects.name"},
      {"an end text that sorts before its start text",
       document(R"([{"id":"a","name":"Alpha"}])",
                R"([{"id":"e1","projectId":"a","startedAt":"2025-01-06T09:00:00Z","endedAt":"2025-01-06T10:00:00Z"},
                    {"id":"e2","projectId":"a","startedAt":"2025-01-06T11:00:00+02:00","endedAt":"2025-01-06T09:30:00Z"}])"),
       0, "CHECK constraint failed: ended_at>started_at"},
      // A write past the limit fails with EFBIG, which SQLite reports as an I/O error.
      {"a full disk", "", 2 * 1024 * 1024, "disk I/O error"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // One second more per case gives each case's safety copy its own name.
    clock.advance(seconds(1));
    const std::string safety = backupFileName(BackupKind::BeforeImport, clock.now);
    std::string outcome;
    if (c.fileLimit == 0) {
      writeText(dir.file("doc.json"), c.document);
      must(choose(dir.file("doc.json")));
      outcome = errorOf(app->ConfirmPortableImport());
    } else {
      // The database must start below the limit, so the failure comes from the import's own
      // writes.
      ASSERT_LT(fs::file_size(path), c.fileLimit);
      // The child's clock returns this captured instant, so its safety copy gets the name computed
      // above.
      const Instant now = clock.now;
      // The lambda's own app opens the same database file with its own desktop. Its first failing
      // step is reported with a prefix, so the outcome shows where it stopped.
      outcome = inChildWithFileLimit(c.fileLimit, [&] {
        RecordingDesktop answers;
        answers.dialogAnswers = {dir.file("big.json")};
        auto child = NewApp(
            path,
            AppOptions{.logger = nullptr, .clock = [now] { return now; }, .desktop = &answers});
        if (!child) return "open: " + child.error().message;
        if (auto r = (*child)->PreviewPortableImport(); !r) return "preview: " + r.error().message;
        return errorOf((*child)->ConfirmPortableImport());
      });
    }
    EXPECT_EQ(outcome, c.error);
    // The parent app still sees its old data, so the part-way write left no rows behind.
    EXPECT_EQ(liveData(*app), data);
    auto listed = must(app->ListBackups());
    // The safety copy made before the failing write is kept, with its "Before import" kind.
    EXPECT_TRUE(std::any_of(listed.begin(), listed.end(), [&](const BackupInfo& b) {
      return b.id == safety && b.kind == "Before import";
    })) << safety;
    EXPECT_EQ(errorOf(app->ConfirmPortableImport()), "Choose a backup file first.");
    // After each failure, the service's lists must still match plain queries on the database file.
    expectListsEqualPlain(*app, path);
  }
}

TEST_F(Portable, GeneratedDataRoundTripsAndListsEqualThePlainQueries) {
  datagen::Spec spec;
  spec.entries = 4000;
  spec.projects = 30;
  spec.seed = 5;
  spec.ties = 0.03;
  // The generated data lives in a separate service. It shares this desktop, so exportTo can answer
  // its save dialog.
  GeneratedService other(spec);
  other.app->attachDesktop(&desktop);
  const std::string first = exportTo(*other.app, dir.file("generated.json"));

  // The lists are read once before the import, so the comparison after it also covers whatever
  // they kept from that read.
  auto alpha = makeProject("Alpha");
  makeEntry(alpha.id, "2025-01-06T09:00:00Z", "2025-01-06T10:00:00Z");
  must(app->ListProjects(true));
  must(app->ListEntriesPage("", "x", "", "", 1, 25));

  EXPECT_EQ(importFile(dir.file("generated.json")),
            fmt::format("Imported {} projects and {} entries", spec.projects, spec.entries));
  expectListsEqualPlain(*app, dir.file("tockly.sqlite"));
  const std::string second = exportTo(*app, dir.file("again.json"));
  EXPECT_EQ(withoutExportTime(second), withoutExportTime(first));
}

TEST_F(Portable, MethodsAreBound) {
  // Each method is called through the bridge by name with no arguments. With no dialog answers
  // queued, the export gives an empty JSON string and the preview gives the empty preview.
  EXPECT_EQ(must(callBridge(*app, "ExportPortable", Json::array())).dump(), R"("")");
  EXPECT_EQ(must(callBridge(*app, "PreviewPortableImport", Json::array())).dump(),
            R"({"hasBackup":false,"projectCount":0,"entryCount":0,"globalRateCents":0})");
  EXPECT_TRUE(must(callBridge(*app, "CancelPortableImport", Json::array())).is_null());
  EXPECT_EQ(errorOf(callBridge(*app, "ConfirmPortableImport", Json::array())),
            "Choose a backup file first.");
  // Each dialog is recorded with its suggested file name or title, once each.
  EXPECT_EQ(desktop.calls(), (std::vector<std::string>{"save-dialog hourbeacon-backup.json",
                                                        "open-dialog Choose a Hourbeacon backup"}));
}

}  // namespace
}  // namespace hb::test
