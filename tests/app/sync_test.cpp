// Sync between computers: several services, each with its own database, its own clock and
// its own copy of the sync folder, and a stand-in for the file-sync engine that copies
// segments between the copies in any order, twice, or only in part for a while.

#include <gtest/gtest.h>

#include <set>

#include <fmt/format.h>

#include "app/sync_computers.hpp"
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

TEST_F(SyncTest, ThreeComputersMakingRandomChangesEndAlikeAndLoseNoEntry) {
  for (uint64_t seed = 1; seed <= 4; ++seed) {
    SCOPED_TRACE(seed);
    computers.clear();
    rng.seed(seed);
    add("A", "2025-06-10T08:00:00Z");
    add("B", "2025-06-10T08:00:07Z");
    add("C", "2025-06-10T07:20:00Z");  // forty minutes behind
    std::set<std::string> deleted;
    std::set<std::string> made;
    for (int step = 0; step < 120; ++step) {
      auto& c = *computers[rng() % computers.size()];
      c.clock.advance(std::chrono::seconds(1 + rng() % 90));
      auto projects = must(c.app->ListProjects(true));
      auto entries = must(c.app->ListEntries("", 1000));
      switch (rng() % 10) {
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
            for (const auto& e : entries)
              if (e.projectId == p.id) deleted.insert(e.id);
            must(c.app->DeleteProject(p.id));
          }
          break;
      }
    }
    settle();
    for (size_t i = 1; i < computers.size(); ++i) {
      EXPECT_EQ(computers[i]->entries(), computers[0]->entries()) << i;
      EXPECT_EQ(computers[i]->projects(), computers[0]->projects()) << i;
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
