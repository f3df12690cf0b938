// Sync over time: journals that stay bounded (checkpoints, cursors, removed segments), a data
// folder copied to a second computer, a restore that every computer follows, and a sync folder
// that goes away and comes back.

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "app/sync_computers.hpp"
#include "sync/journal_folder.hpp"
#include "sync/segment.hpp"

namespace hb::test {
namespace {

using namespace std::chrono_literals;

std::string idOf(Computer& c) {
  return must(c.app->GetSyncStatus()).deviceId;
}

std::vector<uint64_t> segmentsOf(Computer& c, const fs::path& folder) {
  return must(sync::listSegments((folder / idOf(c)).string()));
}

std::vector<uint64_t> checkpointsOf(Computer& c) {
  return must(sync::listCheckpoints((c.folder / idOf(c)).string()));
}

// Each call one segment: a change, then a run.
void syncedEntry(Computer& c, const std::string& project, int n) {
  c.clock.advance(1min);
  must(c.app->SaveEntry(entryOf(project, fmt::format("2025-06-0{}T07:00:00Z", 1 + n % 9),
                                fmt::format("2025-06-0{}T08:{:02}:00Z", 1 + n % 9, n % 60),
                                fmt::format("entry {} of {}", n, c.folder.filename().string()))));
  must(c.app->SyncNow());
}

class SyncGrowthTest : public SyncTest {
 protected:
  Computer& add(const std::string& name, uint64_t segmentsPerCheckpoint) {
    auto& c = SyncTest::add(name);
    StateDoor::syncSegmentsPerCheckpoint(*c.app) = segmentsPerCheckpoint;
    return c;
  }
  // No computers and an empty sync folder, for the next case of a table.
  void startOver() {
    computers.clear();
    for (const auto& entry : fs::directory_iterator(root.path())) fs::remove_all(entry.path());
  }
  void expectAlike(Computer& a, Computer& b) {
    EXPECT_EQ(a.entries(), b.entries());
    EXPECT_EQ(a.projects(), b.projects());
    EXPECT_NE(a.entries(), "");
    auto status = must(b.app->GetSyncStatus());
    EXPECT_EQ(status.problem, "");
  }
};

TEST_F(SyncGrowthTest, AComputerJoiningAfterSegmentsWereRemovedConvergesFromTheCheckpoint) {
  auto& a = add("Laptop", 3);
  auto& b = add("Desk", 3);
  const Project kept = projectOn(a, "Kept");
  const Project gone = projectOn(a, "Gone later");
  for (int n = 0; n < 4; ++n) syncedEntry(a, kept.id, n);
  settle();
  // Deleted here while the desk, not having seen it, makes an entry in it: the project stays
  // everywhere with that entry, though its newest change is the delete.
  must(a.app->DeleteProject(gone.id));
  b.clock.advance(2min);
  must(b.app->SaveEntry(
      entryOf(gone.id, "2025-06-09T07:00:00Z", "2025-06-09T07:30:00Z", "made meanwhile")));
  auto entries = must(a.app->ListEntries("", 100));
  must(a.app->DeleteEntry(entries.front().id));
  for (int n = 4; n < 9; ++n) syncedEntry(a, kept.id, n);
  settle();
  ASSERT_EQ(a.entries(), b.entries());

  // The laptop wrote checkpoints and, the desk having read past them, removed what they cover.
  ASSERT_FALSE(checkpointsOf(a).empty());
  EXPECT_EQ(checkpointsOf(a).size(), 1u) << "older checkpoints go with the newer one";
  auto left = segmentsOf(a, a.folder);
  EXPECT_TRUE(left.empty() || left.front() > 1u);
  if (!left.empty()) {
    EXPECT_LE(left.front(), checkpointsOf(a).back() + 1);
  }

  // A new computer finds only what is left.
  auto& c = add("Late", 3);
  for (auto* from : {&a, &b}) carry(*from, c, rng, true, true);
  must(c.app->SyncNow());
  expectAlike(a, c);
  EXPECT_NE(c.projects().find(gone.id), std::string::npos);
  // And goes on from there with both.
  syncedEntry(a, kept.id, 20);
  syncedEntry(b, kept.id, 21);
  settle();
  expectAlike(a, c);
  expectAlike(b, c);
}

TEST_F(SyncGrowthTest, SegmentsGoOnlyOnceEveryKnownComputerHasReadThem) {
  auto& a = add("Laptop", 2);
  auto& b = add("Desk", 2);
  // The desk is known to the laptop from the start, having read nothing.
  must(b.app->SyncNow());
  carry(b, a, rng, true);
  const Project p = projectOn(a, "Alpha");
  for (int n = 0; n < 4; ++n) syncedEntry(a, p.id, n);
  EXPECT_EQ(segmentsOf(a, a.folder), (std::vector<uint64_t>{1, 2, 3, 4}));
  ASSERT_EQ(checkpointsOf(a), (std::vector<uint64_t>{4}));

  // The desk reads the first two only (the rest is still on its way).
  carry(a, b, rng, true);
  for (uint64_t n : {3, 4}) fs::remove(b.folder / idOf(a) / sync::segmentFileName(n));
  fs::remove(b.folder / idOf(a) / sync::checkpointFileName(4));
  must(b.app->SyncNow());
  carry(b, a, rng, true);
  must(a.app->SyncNow());
  EXPECT_EQ(segmentsOf(a, a.folder), (std::vector<uint64_t>{3, 4}));

  // What went is never asked for: the desk, holding only what is left, ends alike.
  carry(a, b, rng, true, true);
  must(b.app->SyncNow());
  expectAlike(a, b);
  carry(b, a, rng, true);
  must(a.app->SyncNow());
  EXPECT_EQ(segmentsOf(a, a.folder), (std::vector<uint64_t>{}));
}

TEST_F(SyncGrowthTest, ACheckpointCutShortIsSkippedUntilItArrivesWhole) {
  auto& a = add("Laptop", 2);
  const Project p = projectOn(a, "Alpha");
  for (int n = 0; n < 3; ++n) syncedEntry(a, p.id, n);
  // Nobody else known: what the checkpoint covers goes at once.
  ASSERT_EQ(checkpointsOf(a), (std::vector<uint64_t>{2}));
  ASSERT_EQ(segmentsOf(a, a.folder), (std::vector<uint64_t>{3}));
  auto& b = add("Desk", 2);
  carry(a, b, rng, true);
  const fs::path checkpoint = b.folder / idOf(a) / sync::checkpointFileName(2);
  fs::resize_file(checkpoint, fs::file_size(checkpoint) / 2);
  must(b.app->SyncNow());
  EXPECT_EQ(b.entries(), "");
  EXPECT_NE(must(b.app->GetSyncStatus()).problem, "");
  carry(a, b, rng, true);
  must(b.app->SyncNow());
  expectAlike(a, b);
}

// kill -9 between a file put in place and the notes of it: the next run finds the file it
// wrote (the same bytes again), takes it for its own, and nothing is lost or doubled.
TEST_F(SyncGrowthTest, ARunStoppedRightAfterWritingAFileGoesOnWithoutLossOrDouble) {
  struct Case {
    const char* name;
    uint64_t segmentsPerCheckpoint;
    bool journalNoteLost;  // the note of the last segment's digest too
  };
  for (const Case& k :
       {Case{"after a segment", 50, true}, Case{"after a segment, its digest noted", 50, false},
        Case{"after a checkpoint", 2, true}}) {
    SCOPED_TRACE(k.name);
    startOver();
    auto& a = add("Laptop", k.segmentsPerCheckpoint);
    auto& b = add("Desk", k.segmentsPerCheckpoint);
    must(b.app->SyncNow());
    carry(b, a, rng, true);  // known from the start: nothing is removed before it reads
    const Project p = projectOn(a, "Alpha");
    syncedEntry(a, p.id, 0);
    const std::string id = idOf(a);
    auto conn = [&] { return stateOf(*a.app).conn(); };
    const auto settings =
        must(conn()->queryOne("SELECT written_seq,next_segment FROM sync_settings"));
    const int64_t writtenSeq = settings.int64(0), nextSegment = settings.int64(1);
    const auto journal = must(conn()->queryOne(
        "SELECT checkpoint,checkpoint_seq,checkpoint_records,last_number,last_digest,"
        "last_before_seq FROM sync_journal"));
    const int64_t j[] = {journal.int64(0), journal.int64(1), journal.int64(2), journal.int64(3),
                         journal.int64(5)};
    const std::string digest = journal.text(4);

    syncedEntry(a, p.id, 1);
    must(conn()->run("UPDATE sync_settings SET written_seq=?,next_segment=?", writtenSeq,
                     nextSegment));
    if (k.journalNoteLost)
      must(
          conn()->run("UPDATE sync_journal SET checkpoint=?,checkpoint_seq=?,checkpoint_records=?,"
                      "last_number=?,last_digest=?,last_before_seq=?",
                      j[0], j[1], j[2], j[3], digest, j[4]));
    // And a write after it was cut off before its rename.
    const fs::path cut = a.folder / id / ("." + sync::segmentFileName(3) + ".Xy12Ab");
    std::ofstream(cut) << "{\"format\":1";
    auto again = must(a.app->SyncNow());
    EXPECT_FALSE(fs::exists(cut));
    EXPECT_EQ(again.written, 1);  // the same change, into the same file
    EXPECT_EQ(idOf(a), id);
    EXPECT_EQ(must(a.app->GetSyncStatus()).problem, "");
    EXPECT_EQ(segmentsOf(a, a.folder), (std::vector<uint64_t>{1, 2}));

    carry(a, b, rng, true);
    must(b.app->SyncNow());
    expectAlike(a, b);
    EXPECT_EQ(must(b.app->ListEntries("", 10)).size(), 2u);
  }
}

// A data folder copied to a second computer: the two hold one id until one of them sees a
// segment under it that it did not write, and takes a new one. Nothing either made is lost.
TEST_F(SyncGrowthTest, ACopiedDataFolderIsFoundAndTheCopyTakesANewId) {
  struct Case {
    const char* name;
    bool copyWritesFirst;  // the copy's own segment under the shared id is then replaced
  };
  for (const Case& k :
       {Case{"a segment past its own", false}, Case{"its own segment replaced", true}}) {
    SCOPED_TRACE(k.name);
    startOver();
    auto& a = add("Laptop", 50);
    const Project p = projectOn(a, "Alpha");
    must(a.app->SyncNow());
    auto& copy = addCopyOf(a, "Copy");
    const std::string shared = idOf(a);
    ASSERT_EQ(idOf(copy), shared);
    must(a.app->SaveEntry(
        entryOf(p.id, "2025-06-10T07:00:00Z", "2025-06-10T08:00:00Z", "on the original")));
    must(copy.app->SaveEntry(
        entryOf(p.id, "2025-06-10T09:00:00Z", "2025-06-10T10:00:00Z", "on the copy")));
    if (k.copyWritesFirst) must(copy.app->SyncNow());
    must(a.app->SyncNow());
    // The sync engine keeps the original's version of the number both wrote.
    carry(a, copy, rng, true);
    must(copy.app->SyncNow());
    auto status = must(copy.app->GetSyncStatus());
    EXPECT_NE(status.deviceId, shared);
    EXPECT_NE(status.problem.find("new id"), std::string::npos) << status.problem;
    EXPECT_EQ(idOf(a), shared);

    settle();
    EXPECT_EQ(a.entries(), copy.entries());
    EXPECT_EQ(a.projects(), copy.projects());
    EXPECT_NE(a.entries().find("on the original"), std::string::npos);
    EXPECT_NE(a.entries().find("on the copy"), std::string::npos);
    EXPECT_EQ(must(a.app->GetSyncStatus()).problem, "");
    EXPECT_EQ(must(copy.app->GetSyncStatus()).problem, "");
  }
}

TEST_F(SyncGrowthTest, ARestoreOnOneComputerIsWhatEveryComputerEndsWith) {
  auto& a = add("Laptop", 50);
  auto& b = add("Desk", 50);
  const Project p = projectOn(a, "Alpha");
  auto first = must(
      a.app->SaveEntry(entryOf(p.id, "2025-06-10T07:00:00Z", "2025-06-10T08:00:00Z", "as it was")));
  const std::string backup = fs::path(must(a.app->CreateBackup())).filename();
  a.clock.advance(1min);
  // After the snapshot: a new project with an entry, made on the desk, and an edit.
  const Project later = projectOn(b, "Made later");
  must(b.app->SaveEntry(
      entryOf(later.id, "2025-06-10T09:00:00Z", "2025-06-10T10:00:00Z", "after the copy")));
  first.description = "edited after the copy";
  must(a.app->SaveEntry(first));
  settle();
  ASSERT_EQ(a.entries(), b.entries());

  a.clock.advance(1min);
  must(a.app->RestoreBackup(backup));
  settle();
  EXPECT_EQ(b.entries(), a.entries());
  EXPECT_EQ(b.projects(), a.projects());
  EXPECT_NE(b.entries().find("as it was"), std::string::npos);
  EXPECT_EQ(b.projects().find(later.id), std::string::npos);
}

TEST_F(SyncGrowthTest, ASyncFolderThatGoesAwayLeavesTheAppWorkingAndSyncResumesWhenItIsBack) {
  auto& a = add("Laptop", 50);
  auto& b = add("Desk", 50);
  const Project p = projectOn(a, "Alpha");
  settle();
  // The drive holding it is unmounted.
  const fs::path unmounted = a.folder.string() + ".unmounted";
  fs::rename(a.folder, unmounted);
  must(a.app->SaveEntry(
      entryOf(p.id, "2025-06-10T07:00:00Z", "2025-06-10T08:00:00Z", "while it was away")));
  auto ran = must(a.app->SyncNow());
  EXPECT_EQ(ran.written, 0);
  EXPECT_NE(must(a.app->GetSyncStatus()).problem.find("cannot be found"), std::string::npos);
  EXPECT_FALSE(fs::exists(a.folder)) << "an empty local folder in its place would be read by none";
  EXPECT_NE(a.entries().find("while it was away"), std::string::npos);

  fs::rename(unmounted, a.folder);
  ran = must(a.app->SyncNow());
  EXPECT_EQ(ran.written, 1);
  EXPECT_EQ(must(a.app->GetSyncStatus()).problem, "");
  carry(a, b, rng, true);
  must(b.app->SyncNow());
  expectAlike(a, b);
}

}  // namespace
}  // namespace hb::test
