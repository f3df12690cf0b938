// The entry history: the record of changes each write leaves, the deleted list and bringing an
// entry back, across restarts, imports and restores.

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <map>
#include <random>

#include "core/change_stamp.hpp"
#include "store/change_queries.hpp"
#include "store/settings_image.hpp"
#include "store/sync_timer_queries.hpp"
#include "support/support.hpp"
#include "support/transfer_support.hpp"

namespace hb::test {
namespace {

using namespace std::chrono;

// A desktop whose idle source the test sets, for the away-time answers.
class IdleDesktop : public RecordingDesktop {
 public:
  // Returns whatever the test last put in sample, so each checkAway call sees the idle time set
  // just before it.
  std::optional<IdleSample> sampleIdle() override { return sample; }
  // Starts at zero idle, so the user counts as present until a test says otherwise.
  std::optional<IdleSample> sample = IdleSample{milliseconds{0}, milliseconds{0}};
};

// Every test starts with the project Alpha at rate 5000; creating it is itself a recorded change,
// and the change counts below include it.
class History : public DesktopServiceTest {
 protected:
  void SetUp() override {
    DesktopServiceTest::SetUp();
    alpha = makeProject("Alpha", 5000);
  }
  // The kinds of an entry's changes, newest first.
  std::vector<std::string> kinds(const std::string& id) {
    std::vector<std::string> out;
    // Joins kind and cause as kind/cause in the order ListEntryHistory returns, so the expected
    // lists below read newest first.
    for (const auto& c : must(app->ListEntryHistory(id))) out.push_back(c.kind + "/" + c.cause);
    return out;
  }
  std::vector<std::string> deletedIds() {
    std::vector<std::string> out;
    // Keeps only the ids, in ListDeletedEntries order, which the listing test shows puts the
    // newest delete first.
    for (const auto& d : must(app->ListDeletedEntries())) out.push_back(d.entry.id);
    return out;
  }
  Project alpha;
};

TEST_F(History, AnEditKeepsEachFieldBeforeAndAfter) {
  auto e = makeEntry(alpha.id, "2025-01-30T09:00:00Z", "2025-01-30T10:00:00Z", 5000, "draft");
  // The three minutes set the edit's stamp apart from the creation's, which the two at checks
  // below read back.
  clock.advance(minutes(3));
  auto beta = makeProject("Бета", 9000);
  Entry edited = e;
  edited.projectId = beta.id;
  edited.description = "Отчёт";
  edited.endedAt = "2025-01-30T10:30:00Z";
  edited.rateCents = 9000;
  must(app->SaveEntry(edited));
  auto history = must(app->ListEntryHistory(e.id));
  // Two changes, newest first: the edit, then the creation.
  ASSERT_EQ(history.size(), 2u);
  const auto& edit = history[0];
  EXPECT_EQ(edit.kind, "edited");
  EXPECT_EQ(edit.cause, "hand");
  EXPECT_EQ(edit.at, "2025-01-31T14:08:09Z");
  ASSERT_TRUE(edit.before && edit.after);
  // Each side carries the project name of its own moment, Alpha before and Бета after, not just
  // the id.
  EXPECT_EQ(edit.before->projectName, "Alpha");
  EXPECT_EQ(edit.before->description, "draft");
  EXPECT_EQ(edit.before->endedAt, "2025-01-30T10:00:00Z");
  EXPECT_EQ(edit.before->rateCents, 5000);
  EXPECT_EQ(edit.after->projectId, beta.id);
  EXPECT_EQ(edit.after->projectName, "Бета");
  EXPECT_EQ(edit.after->description, "Отчёт");
  EXPECT_EQ(edit.after->endedAt, "2025-01-30T10:30:00Z");
  EXPECT_EQ(edit.after->rateCents, 9000);
  EXPECT_EQ(edit.after->startedAt, edit.before->startedAt);
  const auto& made = history[1];
  EXPECT_EQ(made.kind, "created");
  EXPECT_EQ(made.at, "2025-01-31T14:05:09Z");
  EXPECT_FALSE(made.before);
  ASSERT_TRUE(made.after);
  EXPECT_EQ(made.after->description, "draft");
  // Saving the entry unchanged changes nothing and tells nothing.
  must(app->SaveEntry(edited));
  EXPECT_EQ(must(app->ListEntryHistory(e.id)).size(), 2u);
}

TEST_F(History, EachKindOfChangeIsRecordedWithItsCause) {
  // By hand: created, deleted, restored.
  auto hand = makeEntry(alpha.id, "2025-01-30T09:00:00Z", "2025-01-30T10:00:00Z");
  must(app->DeleteEntry(hand.id));
  clock.advance(seconds(1));
  must(app->RestoreDeletedEntry(hand.id));
  EXPECT_EQ(kinds(hand.id),
            (std::vector<std::string>{"restored/hand", "deleted/hand", "created/hand"}));
  // By the timer: one entry per worked interval.
  must(app->StartTimer(alpha.id, "timed"));
  clock.advance(minutes(10));
  must(app->PauseTimer());
  clock.advance(minutes(5));
  must(app->ResumeTimer());
  clock.advance(minutes(10));
  auto last = must(app->StopTimer(""));
  EXPECT_EQ(kinds(last.id), (std::vector<std::string>{"created/timer"}));
  // Three entries in all: the restored hand entry and the two timer intervals.
  EXPECT_EQ(must(app->ListEntries("", 0)).size(), 3u);
  for (const auto& e : must(app->ListEntries("", 0)))
    EXPECT_EQ(kinds(e.id).size(), e.id == hand.id ? 3u : 1u) << e.id;
  // A project's delete takes its entries: each is recorded as deleted.
  auto gamma = makeProject("Gamma");
  auto gone = makeEntry(gamma.id, "2025-01-29T09:00:00Z", "2025-01-29T10:00:00Z");
  must(app->DeleteProject(gamma.id));
  EXPECT_EQ(kinds(gone.id), (std::vector<std::string>{"deleted/hand", "created/hand"}));
  // Only Gamma's entry is listed, because the hand entry above was restored.
  auto listed = must(app->ListDeletedEntries());
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0].entry.projectName, "Gamma");  // the name it had when it went
  EXPECT_EQ(errorOf(app->RestoreDeletedEntry(gone.id)),
            "This entry’s project was deleted, so the entry can’t be restored.");
}

TEST_F(History, StoppingAtTheAwayStartIsAnAwayRemoval) {
  // A local desktop replaces the fixture's, so the test sets the idle reading itself.
  IdleDesktop desk;
  StateDoor::desktop(*app) = &desk;
  desk.sample->idle = milliseconds(0);
  // A first look with zero idle sets the starting point before the timer runs.
  app->checkAway();
  must(app->StartTimer(alpha.id, "audit"));
  // Twenty minutes of work with a look every 30 seconds, as the guard's task makes them.
  for (int i = 0; i < 40; ++i) {
    clock.advance(seconds(30));
    app->checkAway();
  }
  // Three hours pass and the desktop reports three hours idle, so the away span begins where the
  // twenty worked minutes ended.
  clock.advance(hours(3));
  desk.sample->idle = duration_cast<milliseconds>(hours(3));
  app->checkAway();
  desk.sample->idle = milliseconds(0);  // back
  // The look after the return closes the span and leaves it pending, which GetPendingAway then
  // returns.
  app->checkAway();
  auto span = must(app->GetPendingAway());
  ASSERT_TRUE(span);
  // Stopping at the away start makes the only entry, and its history names the away removal rather
  // than a timer creation.
  auto e = must(app->StopAtAwayStart(span->id));
  EXPECT_EQ(kinds(e.id), (std::vector<std::string>{"away-removed/away"}));
  // Puts the fixture's desktop back before desk goes out of scope, so the app does not keep a
  // pointer to it.
  StateDoor::desktop(*app) = &desktop;
}

TEST_F(History, AnImportRecordsWhatItBroughtAndWhatItReplaced) {
  auto kept = makeEntry(alpha.id, "2025-01-30T09:00:00Z", "2025-01-30T10:00:00Z", 5000, "kept");
  auto changed = makeEntry(alpha.id, "2025-01-30T11:00:00Z", "2025-01-30T12:00:00Z", 5000, "old");
  const std::string file = dir.file("data.json");
  // The dialog's answer is the file path, so the export writes there without a prompt.
  desktop.dialogAnswers = {file};
  must(app->ExportPortable());
  // The document edited outside: one entry's description changes, one entry is new; an entry
  // made after the export is not in it.
  auto doc = nlohmann::json::parse(std::ifstream(file));
  for (auto& e : doc["entries"])
    if (e["id"] == changed.id) e["description"] = "new";
  // A copy of the first exported entry keeps every field valid; only the id and description
  // differ, which makes it a new record to the import.
  auto added = doc["entries"][0];
  added["id"] = "00000000-0000-4000-8000-000000000001";
  added["description"] = "added";
  doc["entries"].push_back(added);
  std::ofstream(file) << doc.dump();
  // Made after the export, this entry is missing from the file, so confirming the import removes
  // it.
  auto later = makeEntry(alpha.id, "2025-01-30T13:00:00Z", "2025-01-30T14:00:00Z");
  clock.advance(minutes(1));
  desktop.dialogAnswers = {file};
  must(app->PreviewPortableImport());
  must(app->ConfirmPortableImport());
  // An entry the file leaves unchanged gains no change at all.
  EXPECT_EQ(kinds(kept.id), (std::vector<std::string>{"created/hand"}));
  EXPECT_EQ(kinds(changed.id), (std::vector<std::string>{"imported/import", "created/hand"}));
  auto history = must(app->ListEntryHistory(changed.id));
  // The import's change records the replaced description as before and the file's description as
  // after.
  EXPECT_EQ(history[0].before->description, "old");
  EXPECT_EQ(history[0].after->description, "new");
  EXPECT_EQ(kinds(added["id"].get<std::string>()), (std::vector<std::string>{"imported/import"}));
  EXPECT_EQ(kinds(later.id), (std::vector<std::string>{"deleted/import", "created/hand"}));
  // The entry the import removed is now in the deleted list, so it can still be brought back.
  EXPECT_EQ(deletedIds(), (std::vector<std::string>{later.id}));
}

TEST_F(History, ABackupRestoreRecordsTheRestoredEntriesAndDoesNotBringHistoryBack) {
  auto e = makeEntry(alpha.id, "2025-01-30T09:00:00Z", "2025-01-30T10:00:00Z", 5000, "before");
  // CreateBackup returns a path; its file name is the id that RestoreBackup takes.
  const std::string id = std::filesystem::path(must(app->CreateBackup())).filename();
  clock.advance(seconds(1));
  Entry edited = e;
  edited.description = "after";
  must(app->SaveEntry(edited));
  auto late = makeEntry(alpha.id, "2025-01-30T11:00:00Z", "2025-01-30T12:00:00Z");
  clock.advance(seconds(1));
  // Restoring returns to the copy: e goes back to its old description, and late, made after the
  // copy, is removed.
  must(app->RestoreBackup(id));
  // The restore is a change of its own; the edit made after the copy stays in the history.
  EXPECT_EQ(kinds(e.id),
            (std::vector<std::string>{"restored/restore", "edited/hand", "created/hand"}));
  auto history = must(app->ListEntryHistory(e.id));
  EXPECT_EQ(history[0].before->description, "after");
  EXPECT_EQ(history[0].after->description, "before");
  EXPECT_EQ(kinds(late.id), (std::vector<std::string>{"deleted/restore", "created/hand"}));
  // The snapshot's own record of changes is not restored: the history still ends with the
  // restore, not with the state the snapshot was taken in.
  EXPECT_EQ(count("changes"), 6);
}

TEST_F(History, DeletedEntriesAreListedNewestFirstForThirtyDays) {
  auto a = makeEntry(alpha.id, "2025-01-30T09:00:00Z", "2025-01-30T10:00:00Z", 5000, "a");
  auto b = makeEntry(alpha.id, "2025-01-30T11:00:00Z", "2025-01-30T12:00:00Z", 5000, "b");
  auto c = makeEntry(alpha.id, "2025-01-30T13:00:00Z", "2025-01-30T14:00:00Z", 5000, "c");
  must(app->DeleteEntry(a.id));
  // Ten days and then one more hour separate the deletes, so each has its own deletedAt and the
  // list order is fixed.
  clock.advance(days(10));
  must(app->DeleteEntry(b.id));
  clock.advance(hours(1));
  must(app->DeleteEntry(c.id));
  must(app->RestoreDeletedEntry(c.id));  // back: no longer deleted
  // c is gone from the list after its restore, and b, deleted later, comes before a.
  EXPECT_EQ(deletedIds(), (std::vector<std::string>{b.id, a.id}));
  auto listed = must(app->ListDeletedEntries());
  // deletedAt is when b was deleted, ten days after the start, not when the entry ran; the entry
  // keeps its own description and times.
  EXPECT_EQ(listed[0].deletedAt, "2025-02-10T14:05:09Z");
  EXPECT_EQ(listed[0].entry.description, "b");
  EXPECT_EQ(listed[0].entry.startedAt, "2025-01-30T11:00:00Z");
  // Thirty days after the first delete it is still listed; a millisecond later it is not.
  clock.set("2025-03-02T14:05:09Z");
  EXPECT_EQ(deletedIds(), (std::vector<std::string>{b.id, a.id}));
  clock.advance(milliseconds(1));
  EXPECT_EQ(deletedIds(), (std::vector<std::string>{b.id}));
  // Not listed, but still recorded: it can be brought back by id.
  must(app->RestoreDeletedEntry(a.id));
  EXPECT_EQ(must(app->ListEntries("", 0)).size(), 2u);
}

TEST_F(History, RestoringRefusesWhatIsNotDeleted) {
  auto e = makeEntry(alpha.id, "2025-01-30T09:00:00Z", "2025-01-30T10:00:00Z");
  EXPECT_EQ(errorOf(app->RestoreDeletedEntry(e.id)),
            "This entry exists again, so there is nothing to restore.");
  // An id that was never recorded gets a different message from one that exists again.
  EXPECT_EQ(errorOf(app->RestoreDeletedEntry("no-such-entry")),
            "This entry isn’t among the deleted entries.");
  must(app->DeleteEntry(e.id));
  // The restored entry comes back with its project name, duration and value filled in, and with
  // its original start, end and rate.
  auto back = must(app->RestoreDeletedEntry(e.id));
  EXPECT_EQ(back.projectName, "Alpha");
  EXPECT_EQ(back.durationSeconds, 3600);
  EXPECT_EQ(back.valueCents, 7500);
  EXPECT_EQ(errorOf(app->RestoreDeletedEntry(e.id)),
            "This entry exists again, so there is nothing to restore.");
  auto listed = must(app->ListEntries("", 0));
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0].startedAt, e.startedAt);
  EXPECT_EQ(listed[0].endedAt, e.endedAt);
  EXPECT_EQ(listed[0].rateCents, e.rateCents);
}

TEST_F(History, SurvivesARestartAndNeverStampsEarlier) {
  auto e = makeEntry(alpha.id, "2025-01-30T09:00:00Z", "2025-01-30T10:00:00Z");
  must(app->DeleteEntry(e.id));
  // Stamps are compared as text, so any later stamp must sort after this one.
  std::string lastStamp = scalar("SELECT MAX(stamp) FROM changes");
  const std::string computer = scalar("SELECT computer_id FROM change_clock");
  // The store is closed before the app is dropped, so the reopened app reads the same database
  // file afresh.
  must(stateOf(*app).close());
  app.reset();
  // Started again with the clock an hour behind.
  clock.advance(-hours(1));
  AppOptions options;
  options.clock = clock.fn();
  app = must(NewApp(dir.file("tockly.sqlite"), std::move(options)));
  EXPECT_EQ(deletedIds(), (std::vector<std::string>{e.id}));
  // The computer id is kept across the restart.
  EXPECT_EQ(scalar("SELECT computer_id FROM change_clock"), computer);
  must(app->RestoreDeletedEntry(e.id));
  const std::string restored = scalar("SELECT MAX(stamp) FROM changes");
  // Despite the earlier clock, the new stamp sorts after the last one and still ends with the
  // computer id.
  EXPECT_GT(restored, lastStamp);
  EXPECT_TRUE(restored.ends_with(computer));
  EXPECT_EQ(kinds(e.id),
            (std::vector<std::string>{"restored/hand", "deleted/hand", "created/hand"}));
}

TEST_F(History, AFailedWriteRecordsNothing) {
  auto e = makeEntry(alpha.id, "2025-01-30T09:00:00Z", "2025-01-30T10:00:00Z");
  // Archiving Alpha makes the entry save below fail; the archive itself is a project change, not
  // an entry change.
  must(app->SetProjectArchived(alpha.id, true));
  Entry edited = e;
  edited.description = "refused";
  EXPECT_FALSE(app->SaveEntry(edited));
  auto beta = makeProject("Beta");
  Project clash = beta;
  clash.name = "alpha";  // taken in another letter case
  EXPECT_FALSE(app->SaveProject(clash));
  // Neither refused write left a change: the entry has only its creation and beta only its own,
  // which scalar returns as text.
  EXPECT_EQ(kinds(e.id), (std::vector<std::string>{"created/hand"}));
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM changes WHERE record_id=?1", beta.id), "1");
}

// ---- Every write path records: random bound calls, then the records rebuilt from the record
// of changes alone must equal the tables.

class Replay : public History {
 protected:
  using Images = std::map<std::string, std::string>;
  // Current state of one entity as image text keyed by record id: settings under the fixed key
  // "1", the timer under this computer's id and nothing when no timer runs, entries and projects
  // from their image queries.
  Images stored(const char* entity) {
    auto s = stateOf(*app).conn();
    const std::string kind = entity;
    if (kind == store::change::kSettings) return {{"1", must(store::settingsImage(*s))}};
    if (kind == store::change::kTimer) {
      auto image = must(store::timerImage(*s));
      if (!image) return {};
      return {{must(store::readComputerId(*s)), *image}};
    }
    auto rows = kind == store::change::kEntry ? must(store::entryImages(*s, ""))
                                              : must(store::projectImages(*s));
    return Images(rows.begin(), rows.end());
  }
  // The records as the changes leave them, checking on the way that every change starts from
  // where the record's previous one left it, that its base names that change and that the
  // stamps only grow.
  Images rebuilt(const char* entity) {
    auto s = stateOf(*app).conn();
    // Holds each record's last after image; an empty after means the record no longer exists.
    std::map<std::string, std::optional<std::string>> state;
    std::map<std::string, std::string> lastStamp;
    std::string previous;
    for (const auto& c : must(store::readAllChanges(*s))) {
      // Checked over the whole log before filtering, so stamps must grow across all entities; the
      // empty starting value lets the first one pass.
      EXPECT_GT(c.stamp, previous) << c.seq;
      previous = c.stamp;
      if (c.entity != entity) continue;
      auto it = state.find(c.recordId);
      const std::optional<std::string> was = it == state.end() ? std::nullopt : it->second;
      // The settings were there before their first change: only that one starts unseen.
      if (it != state.end() || c.entity != store::change::kSettings) {
        EXPECT_EQ(c.before, was) << c.entity << " " << c.recordId << " " << c.kind << " "
                                 << c.cause;
      }
      // base is read straight from the table; a null base, as on a record's first change, must
      // match the empty default that lastStamp gives an unseen id.
      const auto base = s->queryOne("SELECT base FROM changes WHERE seq=?", c.seq);
      EXPECT_EQ(base->isNull(0) ? std::string() : base->text(0), lastStamp[c.recordId]);
      lastStamp[c.recordId] = c.stamp;
      state[c.recordId] = c.after;
    }
    Images out;
    // Records whose last change left no after image are gone and are left out, just as the table
    // has no row for them.
    for (auto& [id, image] : state)
      if (image) out.emplace(id, *image);
    return out;
  }
};

TEST_F(Replay, RandomWritesAreAllRecorded) {
  // The app and its record of changes carry over from one seed to the next, so each run starts
  // from the previous run's state.
  for (unsigned seed : {1u, 2u, 3u}) {
    SCOPED_TRACE(seed);
    std::mt19937 rng(seed);
    // Uniform from 0 to n - 1; it is only called with a fixed n or the size of a range already
    // checked non-empty.
    auto pick = [&](size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(rng); };
    std::vector<std::string> backups;
    int made = 0;
    for (int step = 0; step < 160; ++step) {
      // One to ninety seconds each step keeps every write at a later clock time.
      clock.advance(seconds(1 + static_cast<int>(pick(90))));
      auto projects = must(app->ListProjects(true));
      std::vector<Project> active;
      for (const auto& p : projects)
        if (!p.archived) active.push_back(p);
      auto entries = must(app->ListEntries("", 0));
      const bool timer = must(app->GetActiveTimer()).has_value();
      // Seventeen cases, two of which make entries; archiving, deleting a project, restoring a
      // backup and importing are skipped while a timer runs.
      switch (pick(17)) {
        case 0:
          makeProject(fmt::format("P{}-{}", seed, made++), 1000 * static_cast<int64_t>(pick(9)));
          break;
        case 1:
          if (!projects.empty()) {
            Project p = projects[pick(projects.size())];
            p.description = fmt::format("d{}", step);
            must(app->SaveProject(p));
          }
          break;
        case 2:
          if (!projects.empty() && !timer) {
            const auto& p = projects[pick(projects.size())];
            must(app->SetProjectArchived(p.id, !p.archived));
          }
          break;
        case 3:
          if (projects.size() > 2 && !timer) must(app->DeleteProject(projects[pick(projects.size())].id));
          break;
        case 4:
        case 5:
          if (!active.empty()) {
            const int day = 1 + static_cast<int>(pick(28));
            // pick(9) gives 0 to 8, so end hours run from 10 to 18 and each entry lasts one to
            // nine hours on a random December day.
            makeEntry(active[pick(active.size())].id, fmt::format("2024-12-{:02}T09:00:00Z", day),
                      fmt::format("2024-12-{:02}T1{}:00:00Z", day, pick(9)), 4000,
                      fmt::format("e{}", step));
          }
          break;
        case 6:
          if (!entries.empty() && !active.empty()) {
            Entry e = entries[pick(entries.size())];
            e.description += "+";
            e.projectId = active[pick(active.size())].id;
            must(app->SaveEntry(e));
          }
          break;
        case 7:
          if (!entries.empty()) must(app->DeleteEntry(entries[pick(entries.size())].id));
          break;
        case 8: {
          auto deleted = must(app->ListDeletedEntries());
          // The result is ignored because a restore is refused when the entry's project was
          // deleted.
          if (!deleted.empty()) (void)app->RestoreDeletedEntry(deleted[pick(deleted.size())].entry.id);
          break;
        }
        case 9:
          if (timer) {
            if (pick(2)) {
              must(app->PauseTimer());
              clock.advance(minutes(3));
              must(app->ResumeTimer());
              clock.advance(minutes(2));
            }
            must(app->StopTimer(""));
          } else if (!active.empty()) {
            must(app->StartTimer(active[pick(active.size())].id, "run"));
          }
          break;
        case 10:
          backups.push_back(std::filesystem::path(must(app->CreateBackup())).filename());
          break;
        case 11:
          if (!backups.empty() && !timer) must(app->RestoreBackup(backups[pick(backups.size())]));
          break;
        case 12:
          if (!timer) {
            // Exports, deletes one entry, then imports the same file, so the import brings that
            // entry back and records it.
            const std::string file = dir.file(fmt::format("export-{}-{}.json", seed, step));
            desktop.dialogAnswers = {file};
            must(app->ExportPortable());
            clock.advance(seconds(5));
            if (!entries.empty()) must(app->DeleteEntry(entries[pick(entries.size())].id));
            desktop.dialogAnswers = {file};
            must(app->PreviewPortableImport());
            must(app->ConfirmPortableImport());
          }
          break;
        case 13:
          must(app->UpdateSettings("USD", 100 * static_cast<int64_t>(pick(90))));
          break;
        case 14:
          // The default rule is set when there are no projects, or one time in three; otherwise a
          // project gets its own rule or has it cleared with nullopt.
          if (projects.empty() || pick(3) == 0)
            must(app->SetRoundingRule("", RoundingRule{"up", 15, pick(2) ? "entry" : "day"}));
          else
            must(app->SetRoundingRule(projects[pick(projects.size())].id,
                                      pick(2) ? std::optional<RoundingRule>(RoundingRule{"down", 6, "entry"})
                                              : std::nullopt));
          break;
        case 15:
          must(app->UpdateAwaySettings(static_cast<int64_t>(pick(60)), static_cast<int64_t>(pick(12))));
          break;
        case 16:
          must(app->UpdateReminder(Reminder{pick(2) == 0, fmt::format("{:02}:15", pick(24)),
                                            1 + static_cast<int64_t>(pick(127))}));
          break;
      }
    }
    for (const char* entity : {store::change::kEntry, store::change::kProject,
                               store::change::kSettings, store::change::kTimer})
      EXPECT_EQ(rebuilt(entity), stored(entity)) << entity;
    // The record of changes is never cleared between seeds, so the bound grows with each seed:
    // more than 60, 120 and then 180 changes.
    EXPECT_GT(count("changes"), 60 * static_cast<int64_t>(seed));  // the run wrote
  }
}

}  // namespace
}  // namespace hb::test
