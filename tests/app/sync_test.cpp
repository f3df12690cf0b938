// Sync between computers: several services, each with its own database, its own clock and
// its own copy of the sync folder, and a stand-in for the file-sync engine that copies
// segments between the copies in any order, twice, or only in part for a while.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>

#include <fmt/format.h>

#include "app/state.hpp"
#include "app/state_door.hpp"
#include "app/sync_computers.hpp"
#include "app/sync_schedule.hpp"
#include "store/database.hpp"
#include "store/sync_queries.hpp"
#include "support/support.hpp"
#include "sync/journal_folder.hpp"
#include "sync/segment.hpp"

namespace hb::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

TEST_F(SyncTest, AnEntryTravelsAndSoDoesItsDelete) {
  auto& a = add("Laptop");
  auto& b = add("Desk");
  const Project p = projectOn(a, "Ромашка");
  auto e = must(a.app->SaveEntry(
      entryOf(p.id, "2025-06-10T07:00:00Z", "2025-06-10T08:30:00Z", "Café notes")));
  auto ran = must(a.app->SyncNow());
  EXPECT_EQ(ran.written, 2);
  carry(a, b, rng, true);
  auto got = must(b.app->SyncNow());
  EXPECT_EQ(got.applied, 2);
  EXPECT_EQ(b.entries(), a.entries());
  EXPECT_EQ(b.projects(), a.projects());
  auto status = must(b.app->GetSyncStatus());
  ASSERT_EQ(status.devices.size(), 1u);
  EXPECT_EQ(status.devices[0].deviceName, "Laptop");
  EXPECT_EQ(status.devices[0].deviceId, must(a.app->GetSyncStatus()).deviceId);
  EXPECT_TRUE(status.problem.empty()) << status.problem;

  must(b.app->DeleteEntry(e.id));
  must(b.app->SyncNow());
  carry(b, a, rng, true);
  must(a.app->SyncNow());
  EXPECT_EQ(a.entries(), "");
  // The history shows the delete made on the other computer.
  auto history = must(a.app->ListEntryHistory(e.id));
  ASSERT_FALSE(history.empty());
  EXPECT_EQ(history.front().kind, "deleted");
}

TEST_F(SyncTest, EditsMadeWithoutSeeingEachOtherEndAlikeAndAreListedOnBoth) {
  auto& a = add("Laptop");
  auto& b = add("Desk");
  const Project p = projectOn(a, "Alpha");
  auto e = must(a.app->SaveEntry(
      entryOf(p.id, "2025-06-10T07:00:00Z", "2025-06-10T08:00:00Z", "first")));
  settle();
  ASSERT_EQ(b.entries(), a.entries());

  // The desk's clock runs an hour fast; its edit comes second but is stamped later.
  b.clock.advance(1h);
  e.description = "laptop's words";
  must(a.app->SaveEntry(e));
  e.description = "desk's words";
  must(b.app->SaveEntry(e));
  settle();
  EXPECT_EQ(a.entries(), b.entries());
  EXPECT_NE(a.entries().find("desk's words"), std::string::npos);
  EXPECT_EQ(must(a.app->GetSyncStatus()).conflicts, 1);
  EXPECT_EQ(must(b.app->GetSyncStatus()).conflicts, 1);

  // Having seen the desk's change, the laptop's next edit is stamped after it and wins,
  // although its own clock is still an hour behind; it saw the kept version: no conflict.
  e.description = "laptop, later";
  must(a.app->SaveEntry(e));
  settle();
  EXPECT_NE(b.entries().find("laptop, later"), std::string::npos);
  EXPECT_EQ(must(b.app->GetSyncStatus()).conflicts, 0);
}

TEST_F(SyncTest, AnEntryMadeInAProjectDeletedElsewhereIsKept) {
  auto& a = add("Laptop");
  auto& b = add("Desk");
  const Project p = projectOn(a, "Alpha");
  settle();
  must(a.app->DeleteProject(p.id));
  b.clock.advance(1min);
  auto e = must(b.app->SaveEntry(
      entryOf(p.id, "2025-06-10T07:00:00Z", "2025-06-10T08:00:00Z", "made meanwhile")));
  settle();
  EXPECT_EQ(a.entries(), b.entries());
  EXPECT_NE(a.entries().find(e.id), std::string::npos);
  EXPECT_EQ(a.projects(), b.projects());
}

TEST_F(SyncTest, SegmentsThatFailTheirCheckAreSkippedAndTheRestApplies) {
  auto& a = add("Laptop");
  auto& b = add("Desk");
  const Project p = projectOn(a, "Alpha");
  must(a.app->SyncNow());
  // A segment of a computer that never was, written by hand, beside the laptop's.
  fs::create_directories(b.folder / "f00d-02");
  std::ofstream(b.folder / "f00d-02" / sync::segmentFileName(1)) << "{\"format\":1}\nhello\n";
  carry(a, b, rng, true);
  must(b.app->SyncNow());
  EXPECT_EQ(b.projects(), a.projects());
  auto status = must(b.app->GetSyncStatus());
  EXPECT_NE(status.problem.find("was skipped"), std::string::npos) << status.problem;
}

// ---- Conflicts: the list, and taking either version

struct Edited {
  Project project;
  Entry entry;
};

class SyncConflictTest : public SyncTest {
 protected:
  // Both computers edit one entry, in a project with the longest name, without seeing each
  // other; the desk's clock runs an hour ahead, so its edit is kept.
  Edited editOnBoth(Computer& a, Computer& b);
};

Edited SyncConflictTest::editOnBoth(Computer& a, Computer& b) {
  Edited out{projectOn(a, "Ромашка " + std::string(105, 'x')), {}};
  out.entry = must(a.app->SaveEntry(entryOf(out.project.id, "2025-06-10T07:00:00Z",
                                            "2025-06-10T08:00:00Z", "first")));
  settle();
  b.clock.advance(1h);
  Entry mine = out.entry;
  mine.description = "laptop's words";
  mine.endedAt = "2025-06-10T08:15:00Z";
  must(a.app->SaveEntry(mine));
  Entry theirs = out.entry;
  theirs.description = "desk's words";
  must(b.app->SaveEntry(theirs));
  settle();
  return out;
}

TEST_F(SyncConflictTest, AConflictIsListedOnBothWithEachVersionAndItsComputer) {
  auto& a = add("Laptop");
  auto& b = add("Desk");
  const auto [project, entry] = editOnBoth(a, b);
  for (Computer* c : {&a, &b}) {
    auto listed = must(c->app->ListSyncConflicts());
    ASSERT_EQ(listed.size(), 1u);
    const SyncConflict& got = listed[0];
    EXPECT_EQ(got.kind, "edit");
    EXPECT_EQ(got.entity, "entry");
    EXPECT_EQ(got.recordId, entry.id);
    EXPECT_EQ(got.keptFrom, "Desk");
    EXPECT_EQ(got.otherFrom, "Laptop");
    EXPECT_EQ(got.keptAt, "2025-06-10T09:00:00Z");
    EXPECT_EQ(got.otherAt, "2025-06-10T08:00:00Z");
    ASSERT_TRUE(got.kept && got.other);
    EXPECT_EQ(got.kept->description, "desk's words");
    EXPECT_EQ(got.kept->endedAt, "2025-06-10T08:00:00Z");
    EXPECT_EQ(got.other->description, "laptop's words");
    EXPECT_EQ(got.other->endedAt, "2025-06-10T08:15:00Z");
    EXPECT_EQ(got.other->startedAt, "2025-06-10T07:00:00Z");
    EXPECT_EQ(got.other->projectName, project.name);
    EXPECT_EQ(got.other->rateCents, entry.rateCents);
  }
  // The same list as the pages read it.
  auto json = must(callBridge(*a.app, "ListSyncConflicts", Json::array()));
  ASSERT_EQ(json.size(), 1u);
  EXPECT_EQ(json[0]["other"]["description"], "laptop's words");
  EXPECT_EQ(json[0]["kind"], "edit");
}

TEST_F(SyncConflictTest, TakingTheOtherVersionMakesItWinOnEveryComputer) {
  auto& a = add("Laptop");
  auto& b = add("Desk");
  const auto [project, entry] = editOnBoth(a, b);
  const std::string id = must(b.app->ListSyncConflicts()).at(0).id;
  // Taken on the desk, whose clock is an hour ahead of the laptop's: its change is stamped
  // after the kept one all the same, as this computer's newest.
  must(b.app->ResolveSyncConflict(id, "other"));
  EXPECT_NE(b.entries().find("laptop's words"), std::string::npos);
  EXPECT_NE(b.entries().find("2025-06-10T08:15:00Z"), std::string::npos);
  EXPECT_TRUE(must(b.app->ListSyncConflicts()).empty());
  EXPECT_EQ(must(b.app->GetSyncStatus()).conflicts, 0);
  auto history = must(b.app->ListEntryHistory(entry.id));
  ASSERT_FALSE(history.empty());
  EXPECT_EQ(history.front().cause, "hand");
  settle();
  EXPECT_EQ(a.entries(), b.entries());
  EXPECT_TRUE(must(a.app->ListSyncConflicts()).empty());
  EXPECT_EQ(must(a.app->GetSyncStatus()).conflicts, 0);
}

TEST_F(SyncConflictTest, KeepingSettlesTheConflictAndChangesNothing) {
  auto& a = add("Laptop");
  auto& b = add("Desk");
  editOnBoth(a, b);
  const std::string before = a.entries();
  const std::string id = must(a.app->ListSyncConflicts()).at(0).id;
  must(a.app->ResolveSyncConflict(id, "keep"));
  EXPECT_EQ(a.entries(), before);
  EXPECT_TRUE(must(a.app->ListSyncConflicts()).empty());
  // The other computer's listing is its own to settle.
  EXPECT_EQ(must(b.app->ListSyncConflicts()).size(), 1u);
}

TEST_F(SyncConflictTest, TakingADeletedVersionDeletesItEverywhere) {
  auto& a = add("Laptop");
  auto& b = add("Desk");
  const Project p = projectOn(a, "Alpha");
  auto e = must(a.app->SaveEntry(
      entryOf(p.id, "2025-06-10T07:00:00Z", "2025-06-10T08:00:00Z", "first")));
  settle();
  // The laptop deletes the entry; the desk, an hour ahead, edits it: the edit is kept.
  must(a.app->DeleteEntry(e.id));
  b.clock.advance(1h);
  e.description = "desk's words";
  must(b.app->SaveEntry(e));
  settle();
  auto listed = must(a.app->ListSyncConflicts());
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_TRUE(listed[0].kept.has_value());
  EXPECT_FALSE(listed[0].other.has_value());
  must(a.app->ResolveSyncConflict(listed[0].id, "other"));
  EXPECT_EQ(a.entries(), "");
  settle();
  EXPECT_EQ(b.entries(), "");
}

TEST_F(SyncConflictTest, ResolvingRefusesWhatItCannotDoInWords) {
  auto& a = add("Laptop");
  auto& b = add("Desk");
  editOnBoth(a, b);
  const std::string id = must(a.app->ListSyncConflicts()).at(0).id;
  struct Case {
    std::string id, choice;
    ErrorKind kind;
    std::string message;
  } cases[] = {
      {id, "mine", ErrorKind::Invalid, "Choose “keep” or “other”."},
      {id, "", ErrorKind::Invalid, "Choose “keep” or “other”."},
      {"no-such-conflict", "keep", ErrorKind::NotFound, "This conflict isn’t listed."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id + " " + c.choice);
    auto r = a.app->ResolveSyncConflict(c.id, c.choice);
    ASSERT_FALSE(r);
    EXPECT_TRUE(r.error().is(c.kind));
    EXPECT_EQ(r.error().message, c.message);
  }
  must(a.app->ResolveSyncConflict(id, "keep"));
  auto again = a.app->ResolveSyncConflict(id, "other");
  ASSERT_FALSE(again);
  EXPECT_TRUE(again.error().is(ErrorKind::Conflict)) << again.error().message;
  EXPECT_NE(a.entries().find("desk's words"), std::string::npos);
  // A later edit here overtakes the conflict: it is no longer listed nor resolvable.
  const std::string other = must(b.app->ListSyncConflicts()).at(0).id;
  Entry e = must(b.app->ListEntries("", 10)).at(0);
  e.description = "edited after";
  must(b.app->SaveEntry(e));
  EXPECT_TRUE(must(b.app->ListSyncConflicts()).empty());
  EXPECT_FALSE(b.app->ResolveSyncConflict(other, "other"));
  EXPECT_NE(b.entries().find("edited after"), std::string::npos);
}

TEST_F(SyncConflictTest, ConflictsOfOtherKindsAndOfOlderFilesListAlike) {
  auto& a = add("Laptop");
  const Project p = projectOn(a, "Alpha");
  auto e = must(a.app->SaveEntry(
      entryOf(p.id, "2025-06-10T07:00:00Z", "2025-06-10T08:00:00Z", "timer on two computers")));
  const std::string path = a.dir.file("data.sqlite");
  {
    auto s = stateOf(*a.app).conn();
    const auto kept = must(store::readWinningChange(*s, "entry", e.id));
    ASSERT_TRUE(kept);
    // A file from before conflicts had kinds: the table without the column.
    must(s->exec("DROP TABLE sync_conflicts; CREATE TABLE sync_conflicts (id TEXT PRIMARY KEY,"
                 " entity TEXT NOT NULL, record_id TEXT NOT NULL, kept_stamp TEXT NOT NULL,"
                 " other_stamp TEXT NOT NULL, kept TEXT, other TEXT, detected_at TEXT NOT NULL,"
                 " settled INTEGER NOT NULL DEFAULT 0)"));
    must(s->run("INSERT INTO sync_conflicts(id,entity,record_id,kept_stamp,other_stamp,kept,"
                "other,detected_at) VALUES('old','entry',?1,?2,?2,?3,?3,'2025-06-10T08:00:00Z')",
                e.id, kept->stamp, *kept->after));
  }
  must(stateOf(*a.app).close());
  AppOptions options;
  options.clock = a.clock.fn();
  a.app = must(NewApp(path, std::move(options)));
  {
    auto s = stateOf(*a.app).conn();
    const auto kept = must(store::readWinningChange(*s, "entry", e.id));
    store::SyncConflict overlap{"new", "entry", e.id, kept->stamp, kept->stamp, kept->after,
                                kept->after, "2025-06-10T09:00:00Z"};
    overlap.kind = "overlap";
    must(store::noteSyncConflict(*s, overlap));
  }
  auto listed = must(a.app->ListSyncConflicts());
  ASSERT_EQ(listed.size(), 2u);
  EXPECT_EQ(listed[0].id, "new");
  EXPECT_EQ(listed[0].kind, "overlap");
  EXPECT_EQ(listed[1].id, "old");
  EXPECT_EQ(listed[1].kind, "edit");
  EXPECT_EQ(listed[1].kept->description, "timer on two computers");
}

TEST_F(SyncConflictTest, TheFolderDialogAnswersThePathOrNothing) {
  auto& a = add("Laptop");
  RecordingDesktop desktop;
  StateDoor::desktop(*a.app) = &desktop;
  desktop.dialogAnswers = {"/home/me/Sync", "error:cancelled by user", ""};
  EXPECT_EQ(must(a.app->ChooseSyncFolder()).path, "/home/me/Sync");
  EXPECT_EQ(must(a.app->ChooseSyncFolder()).path, "");
  EXPECT_EQ(must(a.app->ChooseSyncFolder()).path, "");
  EXPECT_EQ(desktop.lastFolderTitle, "Choose the sync folder");
  desktop.dialogAnswers = {"error:the portal failed"};
  EXPECT_EQ(errorOf(a.app->ChooseSyncFolder()), "the portal failed");
  StateDoor::desktop(*a.app) = nullptr;
}

// ---- When sync runs by itself

TEST_F(SyncTest, AChangeGoesOutOnceItHasRestedAndTheMinuteRunsAnyway) {
  auto& a = add("Laptop");
  auto written = [&] { return must(a.app->GetSyncStatus()).lastSyncAt; };
  EXPECT_TRUE(a.app->checkSync());  // the first look after start runs
  EXPECT_FALSE(a.app->checkSync());
  const Project p = projectOn(a, "Alpha");
  EXPECT_FALSE(a.app->checkSync());  // seen, resting
  a.clock.advance(1s);
  EXPECT_FALSE(a.app->checkSync());
  // Another change within the rest starts it again.
  Project q = p;
  q.description = "more";
  must(a.app->SaveProject(q));
  a.clock.advance(1500ms);
  EXPECT_FALSE(a.app->checkSync());
  a.clock.advance(1500ms);
  EXPECT_FALSE(a.app->checkSync());
  a.clock.advance(2s);
  const auto before = written();
  EXPECT_TRUE(a.app->checkSync());
  EXPECT_NE(written(), before);
  EXPECT_EQ(must(a.app->SyncNow()).written, 0);  // both changes went out with that run
  // Nothing new: the next run comes with the minute.
  a.clock.advance(58s);
  EXPECT_FALSE(a.app->checkSync());
  a.clock.advance(2s);
  EXPECT_TRUE(a.app->checkSync());
}

TEST_F(SyncTest, AnotherComputersNewSegmentIsAppliedWithinSecondsAndAnnounced) {
  auto& a = add("Laptop");
  auto& b = add("Desk");
  RecordingDesktop desktop;
  StateDoor::desktop(*a.app) = &desktop;
  EXPECT_TRUE(a.app->checkSync());
  projectOn(b, "Made on the desk");
  must(b.app->SyncNow());
  a.clock.advance(1s);
  EXPECT_FALSE(a.app->checkSync());  // the folder was listed a second ago
  carry(b, a, rng, true);
  EXPECT_EQ(a.projects(), "");
  a.clock.advance(4s);
  EXPECT_TRUE(a.app->checkSync());
  EXPECT_EQ(a.projects(), b.projects());
  auto calls = desktop.calls();
  EXPECT_NE(std::find(calls.begin(), calls.end(), "event sync:changed"), calls.end());
  // A run that applied nothing says nothing.
  desktop.clear();
  a.clock.advance(1min);
  EXPECT_TRUE(a.app->checkSync());
  EXPECT_TRUE(desktop.calls().empty());
  StateDoor::desktop(*a.app) = nullptr;
}

TEST_F(SyncTest, NothingRunsWhileSyncIsOff) {
  auto& a = add("Laptop");
  must(a.app->SetSyncFolder("", "Laptop"));
  projectOn(a, "Alpha");
  for (int i = 0; i < 5; ++i) {
    a.clock.advance(1min);
    EXPECT_FALSE(a.app->checkSync());
  }
  EXPECT_FALSE(must(a.app->GetSyncStatus()).lastSyncAt);
  EXPECT_TRUE(fs::is_empty(a.folder));
  // Back on: the first look runs at once.
  must(a.app->SetSyncFolder(a.folder.string(), "Laptop"));
  EXPECT_TRUE(a.app->checkSync());
  EXPECT_FALSE(fs::is_empty(a.folder));
}

TEST(SyncScheduleTest, AChangeTheFolderRefusesIsTriedAgainWithTheMinuteNotEverySecond) {
  SyncSchedule schedule;
  FakeClock clock("2025-06-10T08:00:00Z");
  int listed = 0;
  auto folder = [&] {
    ++listed;
    return std::string("same");
  };
  EXPECT_TRUE(schedule.due(clock.now, {0, 0}, folder));
  schedule.ran(clock.now);
  // Change 7 waits to be written; the write keeps failing, so writtenSeq stays 0.
  std::vector<int> runs;
  for (int second = 1; second <= 64; ++second) {
    clock.advance(1s);
    if (!schedule.due(clock.now, {7, 0}, folder)) continue;
    schedule.ran(clock.now);
    runs.push_back(second);
  }
  // Seen at 1 s, rested at 3 s; then the minute after that run.
  EXPECT_EQ(runs, (std::vector<int>{3, 63}));
  // The folder is listed every five seconds, not every second.
  EXPECT_EQ(listed, 1 + 64 / 5);
}

// ---- The timer across computers

TEST_F(SyncTest, ATimerShowsOnTheOtherComputerUnderItsNameUntilItStopsThere) {
  auto& a = add("Laptop");
  auto& b = add("Desk");
  const Project p = projectOn(a, "Client «Alpha»");
  settle();
  must(a.app->StartTimer(p.id, "drafting"));
  // Not yet seen: the desk shows nothing and its own timer is free.
  EXPECT_TRUE(must(b.app->GetTimersElsewhere()).empty());
  settle();
  auto there = must(b.app->GetTimersElsewhere());
  ASSERT_EQ(there.size(), 1u);
  EXPECT_EQ(there[0].deviceName, "Laptop");
  EXPECT_EQ(there[0].deviceId, a.id());
  EXPECT_EQ(there[0].projectName, "Client «Alpha»");
  EXPECT_EQ(there[0].description, "drafting");
  EXPECT_EQ(there[0].startedAt, "2025-06-10T08:00:00Z");
  EXPECT_EQ(there[0].segmentStartedAt, "2025-06-10T08:00:00Z");
  EXPECT_FALSE(there[0].paused);
  EXPECT_EQ(there[0].elapsedSeconds, 0);
  EXPECT_FALSE(must(b.app->GetActiveTimer()));
  // The laptop never lists its own timer as elsewhere.
  EXPECT_TRUE(must(a.app->GetTimersElsewhere()).empty());

  a.clock.advance(25min);
  must(a.app->PauseTimer());
  settle();
  there = must(b.app->GetTimersElsewhere());
  ASSERT_EQ(there.size(), 1u);
  EXPECT_TRUE(there[0].paused);
  EXPECT_EQ(there[0].elapsedSeconds, 25 * 60);

  a.clock.advance(5min);
  must(a.app->ResumeTimer());
  settle();
  there = must(b.app->GetTimersElsewhere());
  ASSERT_EQ(there.size(), 1u);
  EXPECT_FALSE(there[0].paused);
  EXPECT_EQ(there[0].segmentStartedAt, "2025-06-10T08:30:00Z");

  a.clock.advance(10min);
  must(a.app->StopTimer(""));
  settle();
  EXPECT_TRUE(must(b.app->GetTimersElsewhere()).empty());
  EXPECT_EQ(b.entries(), a.entries());
  EXPECT_EQ(must(b.app->ListEntries("", 0)).size(), 2u);  // one per work interval

  // With sync off nothing is shown of the others' timers.
  must(a.app->StartTimer(p.id, ""));
  settle();
  EXPECT_EQ(must(b.app->GetTimersElsewhere()).size(), 1u);
  must(b.app->SetSyncFolder("", "Desk"));
  EXPECT_TRUE(must(b.app->GetTimersElsewhere()).empty());
}

TEST_F(SyncTest, TimersStartedWithoutSeeingEachOtherBothBecomeEntriesAndOneOverlapIsListed) {
  auto& a = add("Laptop");
  auto& b = add("Desk", "2025-06-10T08:05:00Z");
  auto& c = add("Tablet");
  const Project p = projectOn(a, "Alpha");
  settle();
  must(a.app->StartTimer(p.id, "laptop run"));
  must(b.app->StartTimer(p.id, "desk run"));
  // Each sees the other's timer and keeps its own running.
  settle();
  EXPECT_EQ(must(a.app->GetTimersElsewhere()).size(), 1u);
  EXPECT_EQ(must(b.app->GetTimersElsewhere()).size(), 1u);
  EXPECT_TRUE(must(a.app->GetActiveTimer()));
  EXPECT_TRUE(must(b.app->GetActiveTimer()));
  a.clock.advance(1h);
  b.clock.advance(1h);
  const Entry mine = must(a.app->StopTimer(""));
  const Entry theirs = must(b.app->StopTimer(""));
  // A hand entry over the same hour is the user's own doing, not an overlap of two timers.
  must(c.app->SaveEntry(entryOf(p.id, "2025-06-10T08:10:00Z", "2025-06-10T08:20:00Z", "hand")));
  settle();
  for (auto* k : {&a, &b, &c}) {
    EXPECT_EQ(k->entries(), a.entries());
    EXPECT_EQ(must(k->app->ListEntries("", 0)).size(), 3u);
    EXPECT_TRUE(must(k->app->GetTimersElsewhere()).empty());
  }
  const std::string id = "overlap:" + std::min(mine.id, theirs.id) + "+" + std::max(mine.id, theirs.id);
  for (auto* k : {&a, &b, &c}) EXPECT_EQ(k->conflictIds("overlap"), std::vector<std::string>{id});
  // Each computer keeps its own entry as the kept side; one that made neither, the lesser id.
  EXPECT_EQ(a.conflicts("overlap")[0].recordId, mine.id);
  EXPECT_EQ(b.conflicts("overlap")[0].recordId, theirs.id);
  EXPECT_EQ(c.conflicts("overlap")[0].recordId, std::min(mine.id, theirs.id));
  EXPECT_EQ(must(a.app->GetSyncStatus()).conflicts, 1);

  // Taking the other computer's version deletes this computer's entry everywhere.
  must(a.resolveOverlap(id, "other"));
  settle();
  for (auto* k : {&a, &b, &c}) {
    EXPECT_EQ(k->entries().find(mine.id), std::string::npos);
    EXPECT_NE(k->entries().find(theirs.id), std::string::npos);
    EXPECT_TRUE(k->conflictIds("overlap").empty());
  }
}

TEST_F(SyncTest, AProjectWhoseTimerRunsElsewhereStaysOnEveryComputer) {
  auto& a = add("Laptop");
  auto& b = add("Desk");
  const Project p = projectOn(a, "Alpha");
  settle();
  // The desk deletes it before it has heard of the laptop's timer in it.
  must(a.app->StartTimer(p.id, "run"));
  must(b.app->DeleteProject(p.id));
  settle();
  EXPECT_EQ(b.projects(), a.projects());
  EXPECT_NE(b.projects().find(p.id), std::string::npos);
  // Once it knows of the timer, the desk refuses the delete.
  auto refused = b.app->DeleteProject(p.id);
  ASSERT_FALSE(refused);
  EXPECT_NE(refused.error().message.find("another computer"), std::string::npos);
}

TEST_F(SyncTest, KeepingAnOverlapSettlesItHereAndDeletesNothing) {
  auto& a = add("Laptop");
  auto& b = add("Desk");
  const Project p = projectOn(a, "Alpha");
  settle();
  must(a.app->StartTimer(p.id, ""));
  must(b.app->StartTimer(p.id, ""));
  a.clock.advance(30min);
  b.clock.advance(20min);
  must(a.app->StopTimer(""));
  must(b.app->StopTimer(""));
  // A run that starts where the laptop's ended shares only that instant: no overlap.
  b.clock.advance(10min);
  must(b.app->StartTimer(p.id, ""));
  b.clock.advance(5min);
  must(b.app->StopTimer(""));
  settle();
  const auto ids = a.conflictIds("overlap");
  ASSERT_EQ(ids.size(), 1u);
  EXPECT_EQ(b.conflictIds("overlap"), ids);
  must(a.resolveOverlap(ids[0], "keep"));
  settle();
  EXPECT_TRUE(a.conflictIds("overlap").empty());
  EXPECT_EQ(b.conflictIds("overlap"), ids);  // settled where it was answered
  EXPECT_EQ(must(a.app->ListEntries("", 0)).size(), 3u);
  EXPECT_EQ(a.entries(), b.entries());
  EXPECT_FALSE(a.resolveOverlap(ids[0], "both"));
  EXPECT_FALSE(a.resolveOverlap("overlap:no+such", "other"));
}

TEST_F(SyncTest, AJournalSpeakingForAnotherComputersTimerIsSkipped) {
  auto& a = add("Laptop");
  auto& b = add("Desk");
  const Project p = projectOn(a, "Alpha");
  settle();
  // A change of the desk's own timer, in a journal that claims to be the laptop's.
  const std::string laptop = a.id();
  const std::string stamp = fmt::format("{:016x}0000{}", 1'800'000'000'000ull, laptop);
  nlohmann::json change = {{"stamp", stamp},   {"entity", "timer"}, {"recordId", b.id()},
                           {"kind", "started"}, {"cause", "timer"}, {"base", nullptr},
                           {"after", {{"id", b.id()}, {"projectId", p.id}}}};
  sync::Segment forged{laptop, "Laptop", 2, stamp, stamp, {change}, {}};
  const fs::path there = b.folder / laptop;
  must(sync::writeSegmentFile(there.string(), 2, sync::encodeSegment(forged)));
  must(b.app->SyncNow());
  EXPECT_TRUE(must(b.app->GetTimersElsewhere()).empty());
  auto status = must(b.app->GetSyncStatus());
  EXPECT_NE(status.problem.find("cannot be read"), std::string::npos) << status.problem;
}

// ---- Settings

TEST_F(SyncTest, SettingsEditedOnTwoComputersEndWithTheLaterEditOnBoth) {
  auto& a = add("Laptop");
  auto& b = add("Desk");
  const Project p = projectOn(a, "Alpha");
  settle();
  must(a.app->UpdateSettings("USD", 5000));
  b.clock.advance(2min);
  must(b.app->UpdateAwaySettings(30, 8));
  settle();
  // The desk's edit is later: its whole settings win on both. It was made without seeing the
  // laptop's, so the choice is listed on both.
  EXPECT_EQ(a.settings(), b.settings());
  EXPECT_EQ(must(a.app->GetAwaySettings()).awayMinutes, 30);
  EXPECT_EQ(must(a.app->GetSettings()).globalRateCents, 7500);
  for (auto* k : {&a, &b}) {
    ASSERT_EQ(k->conflicts("edit").size(), 1u);
    EXPECT_EQ(k->conflicts("edit")[0].entity, "settings");
  }

  // Having seen the desk's settings, the laptop's next edits are made on them and win.
  must(a.app->UpdateSettings("USD", 6200));
  must(a.app->SetRoundingRule(p.id, RoundingRule{"up", 15, "entry"}));
  must(a.app->UpdateReminder(Reminder{true, "17:30", 31}));
  settle();
  EXPECT_EQ(must(b.app->GetSettings()).globalRateCents, 6200);
  EXPECT_EQ(must(b.app->GetAwaySettings()).awayMinutes, 30);
  EXPECT_EQ(must(b.app->GetReminder()).time, "17:30");
  auto rules = must(b.app->GetRoundingRules());
  ASSERT_EQ(rules.projects.size(), 1u);
  EXPECT_EQ(rules.projects[0].rule, (RoundingRule{"up", 15, "entry"}));
  EXPECT_EQ(a.settings(), b.settings());
  EXPECT_TRUE(b.conflicts("edit").empty());

  // A project's rule goes with the project on every computer.
  must(b.app->DeleteProject(p.id));
  settle();
  EXPECT_TRUE(must(a.app->GetRoundingRules()).projects.empty());
  EXPECT_EQ(a.settings(), b.settings());

  // A computer joining later with untouched settings takes the others', asking nothing.
  auto& c = add("Tablet", "2025-06-10T09:00:00Z");
  settle();
  EXPECT_EQ(c.settings(), a.settings());
  EXPECT_TRUE(c.conflicts("edit").empty());
  EXPECT_TRUE(a.conflicts("edit").empty());
}

TEST_F(SyncTest, SettingsFromBeforeTheRecordOfChangesAreSharedAndGiveWayToAnyEdit) {
  auto& old = add("Old");
  auto& fresh = add("Fresh", "2025-06-10T07:00:00Z");  // an hour behind
  // Set by a version that recorded no changes: only the table knows.
  must(stateOf(*old.app).conn()->run("UPDATE settings SET global_rate_cents=4200 WHERE id=1"));
  must(old.app->SetSyncFolder("", "Old"));
  must(old.app->SetSyncFolder(old.folder.string(), "Old"));
  settle();
  EXPECT_EQ(must(fresh.app->GetSettings()).globalRateCents, 4200);
  EXPECT_TRUE(fresh.conflicts("edit").empty());
  // An edit made anywhere, on any clock, is later than settings as found.
  must(fresh.app->UpdateSettings("USD", 9900));
  settle();
  EXPECT_EQ(must(old.app->GetSettings()).globalRateCents, 9900);
  EXPECT_TRUE(old.conflicts("edit").empty());
}

TEST_F(SyncTest, ThisComputersNameAndFolderStayOutOfTheSharedSettings) {
  auto& a = add("Laptop");
  auto& b = add("Desk");
  must(a.app->UpdateSettings("USD", 5100));
  settle();
  EXPECT_EQ(must(b.app->GetSettings()).globalRateCents, 5100);
  auto status = must(b.app->GetSyncStatus());
  EXPECT_EQ(status.deviceName, "Desk");
  EXPECT_EQ(status.folder, b.folder.string());
  EXPECT_EQ(b.settings().find("Laptop"), std::string::npos);
  EXPECT_EQ(b.settings().find(a.folder.string()), std::string::npos);
}

TEST_F(SyncTest, ThreeComputersMakingRandomChangesEndAlikeAndLoseNoEntry) {
  for (uint64_t seed = 1; seed <= (kSanitized ? 2 : 6); ++seed) {
    SCOPED_TRACE(seed);
    computers.clear();
    rng.seed(seed);
    add("A", "2025-06-10T08:00:00Z");
    add("B", "2025-06-10T08:00:07Z");
    add("C", "2025-06-10T07:20:00Z");  // forty minutes behind
    std::set<std::string> deleted;
    std::set<std::string> made;
    auto ids = [](App& app) {
      std::set<std::string> out;
      for (const auto& e : must(app.ListEntries("", 0))) out.insert(e.id);
      return out;
    };
    for (int step = 0; step < 160; ++step) {
      auto& c = *computers[rng() % computers.size()];
      c.clock.advance(std::chrono::seconds(1 + rng() % 90));
      auto projects = must(c.app->ListProjects(true));
      auto entries = must(c.app->ListEntries("", 1000));
      const auto timer = must(c.app->GetActiveTimer());
      switch (rng() % 13) {
        case 0: {
          Project p;
          p.name = "P" + std::to_string(rng() % 6);  // names made twice on two computers
          if (auto saved = c.app->SaveProject(p)) (void)saved;
          break;
        }
        case 1:
        case 2:
        case 3:
          if (!projects.empty()) {
            const auto& p = projects[rng() % projects.size()];
            const int h = static_cast<int>(rng() % 20);
            auto e = c.app->SaveEntry(entryOf(
                p.id, fmt::format("2025-06-{:02}T{:02}:00:00Z", 1 + rng() % 9, h),
                fmt::format("2025-06-{:02}T{:02}:30:00Z", 10, h), "step " + std::to_string(step)));
            if (e) made.insert(e->id);
          }
          break;
        case 4:
          if (!entries.empty()) {
            auto e = entries[rng() % entries.size()];
            e.description = "edited at " + std::to_string(step);
            (void)c.app->SaveEntry(e);
          }
          break;
        case 5:
          if (!entries.empty()) {
            const auto id = entries[rng() % entries.size()].id;
            if (c.app->DeleteEntry(id)) deleted.insert(id);
          }
          break;
        case 6:
          must(c.app->SyncNow());
          break;
        case 7: {
          auto& to = *computers[rng() % computers.size()];
          if (&to != &c) carry(c, to, rng);
          break;
        }
        case 8:
          if (!projects.empty())
            (void)c.app->SetProjectArchived(projects[rng() % projects.size()].id, rng() % 2 == 0);
          break;
        case 9:
          // Now and then a project goes, with the entries this computer has in it.
          if (!projects.empty() && rng() % 4 == 0) {
            const auto& p = projects[rng() % projects.size()];
            if (timer && timer->projectId == p.id) break;  // refused while its timer runs
            // Refused too while another computer's timer is known to run in it.
            if (!c.app->DeleteProject(p.id)) break;
            for (const auto& e : entries)
              if (e.projectId == p.id) deleted.insert(e.id);
          }
          break;
        case 10:
        case 11:
          // A timer runs on each computer now and then, often while another's runs too.
          if (!timer) {
            std::vector<Project> active;
            for (const auto& p : projects)
              if (!p.archived) active.push_back(p);
            if (!active.empty())
              must(c.app->StartTimer(active[rng() % active.size()].id, "run " + std::to_string(step)));
          } else if (!timer->paused && rng() % 3 == 0) {
            must(c.app->PauseTimer());
          } else if (timer->paused && rng() % 2 == 0) {
            must(c.app->ResumeTimer());
          } else {
            const auto before = ids(*c.app);
            must(c.app->StopTimer(""));
            for (const auto& id : ids(*c.app))
              if (!before.contains(id)) made.insert(id);
          }
          break;
        case 12:
          switch (rng() % 4) {
            case 0:
              must(c.app->UpdateSettings("USD", 100 * static_cast<int64_t>(rng() % 100)));
              break;
            case 1:
              must(c.app->UpdateAwaySettings(static_cast<int64_t>(rng() % 60), 8));
              break;
            case 2:
              must(c.app->UpdateReminder(Reminder{rng() % 2 == 0, "16:45", 31}));
              break;
            case 3:
              if (!projects.empty())
                must(c.app->SetRoundingRule(projects[rng() % projects.size()].id,
                                            RoundingRule{"nearest", 6, "day"}));
              break;
          }
          break;
      }
    }
    settle();
    for (size_t i = 1; i < computers.size(); ++i) {
      EXPECT_EQ(computers[i]->entries(), computers[0]->entries()) << i;
      EXPECT_EQ(computers[i]->projects(), computers[0]->projects()) << i;
      EXPECT_EQ(computers[i]->settings(), computers[0]->settings()) << i;
      EXPECT_EQ(computers[i]->conflictIds("overlap"), computers[0]->conflictIds("overlap")) << i;
    }
    // Each computer's timer shows, as it is, on each other computer, and nothing else does.
    for (auto& c : computers) {
      const auto own = must(c->app->GetActiveTimer());
      for (auto& other : computers) {
        if (other == c) continue;
        std::optional<TimerElsewhere> shown;
        for (const auto& t : must(other->app->GetTimersElsewhere()))
          if (t.deviceId == c->id()) shown = t;
        ASSERT_EQ(shown.has_value(), own.has_value());
        if (!own) continue;
        EXPECT_EQ(shown->projectId, own->projectId);
        EXPECT_EQ(shown->paused, own->paused);
        EXPECT_EQ(shown->elapsedSeconds, own->elapsedSeconds);
        EXPECT_EQ(shown->segmentStartedAt, own->segmentStartedAt);
      }
    }
    const std::string all = computers[0]->entries();
    for (const auto& id : made)
      if (!deleted.contains(id)) {
        EXPECT_NE(all.find(id), std::string::npos) << "lost " << id;
      }
    for (auto& c : computers) {
      auto status = must(c->app->GetSyncStatus());
      EXPECT_TRUE(status.problem.empty()) << status.problem;
    }
  }
}

}  // namespace
}  // namespace hb::test
