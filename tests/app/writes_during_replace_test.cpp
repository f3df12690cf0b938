// Writes made by other calls while a restore or an import replaces the data: every write that
// was answered ok is in the safety copy or in the data after the swap, never lost between them.

#include <sqlite3.h>

#include <atomic>
#include <functional>
#include <set>
#include <thread>

#include "app/backups.hpp"
#include "support/generated.hpp"
#include "support/transfer_support.hpp"

namespace hb::test {
namespace {

namespace fs = std::filesystem;

// Whether the database file holds an entry with that id.
bool fileHasEntry(const std::string& file, const std::string& id) {
  sqlite3* db = nullptr;
  sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(db, "SELECT 1 FROM entries WHERE id=?1", -1, &st, nullptr);
  sqlite3_bind_text(st, 1, id.c_str(), -1, SQLITE_TRANSIENT);
  const bool found = sqlite3_step(st) == SQLITE_ROW;
  sqlite3_finalize(st);
  sqlite3_close(db);
  return found;
}

class WritesDuringReplace : public DesktopServiceTest {
 protected:
  // The live data becomes a generated file of a few thousand entries, so that the safety copy
  // and the swap take long enough for other calls to come between them; also kept in the
  // backup folder as "generated.sqlite", with the same project ids.
  void SetUp() override {
    DesktopServiceTest::SetUp();
    datagen::Spec spec;
    spec.entries = 4000;
    spec.projects = 8;
    spec.seed = 26;
    GeneratedService other(spec);
    const std::string made = must(other.app->CreateBackup());
    fs::create_directories(backups());
    fs::copy_file(made, backups() / "generated.sqlite");
    // Without the generated running timer, which would refuse every replace.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open((backups() / "generated.sqlite").c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, "DELETE FROM active_timer", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
    must(app->RestoreBackup("generated.sqlite"));
    projectId = must(app->ListProjects(false)).front().id;
    // A clock that moves a second at every look, safe to read from every thread: each timer
    // cycle then lasts a while, as a stop needs.
    const Instant base = clock.now + std::chrono::seconds(1);
    StateDoor::clock(*app) = [this, base] { return base + std::chrono::seconds(ticks++); };
    // That clock runs far faster than any snapshot read: no time limit for these.
    StateDoor::snapshotReadLimit(*app) = std::chrono::hours(24 * 365 * 1000);
  }

  // The one copy of that kind made since `before`.
  std::string newCopy(const std::set<std::string>& before, std::string_view prefix) {
    std::vector<std::string> made;
    for (const auto& name : namesIn(backups()))
      if (!before.contains(name) && name.starts_with(prefix)) made.push_back(name);
    EXPECT_EQ(made.size(), 1u);
    return made.empty() ? std::string() : (backups() / made.front()).string();
  }

  // Runs the operation while two threads save entries without pause until it has returned, and
  // a third starts and stops the timer; returns the ids of every entry answered ok. An attempt
  // that meets the third thread's timer is refused before any change and is made again.
  std::vector<std::string> writeDuring(const std::function<Result<std::string>()>& operation,
                                       const std::string& timerExists) {
    std::atomic<bool> done{false};
    std::atomic<int> answered{0};
    std::mutex mu;
    std::vector<std::string> ids;
    auto keep = [&](const Result<Entry>& saved) {
      if (!saved) return;
      std::lock_guard lock(mu);
      ids.push_back(saved->id);
      ++answered;
    };
    std::vector<std::jthread> writers;
    for (int w = 0; w < 2; ++w) {
      writers.emplace_back([&, w] {
        for (int i = 0; !done; ++i) {
          Entry e;
          e.projectId = projectId;
          e.description = fmt::format("writer {} save {}", w, i);
          e.startedAt = "2026-03-01T09:00:00Z";
          e.endedAt = "2026-03-01T10:00:00Z";
          e.rateCents = 5000;
          keep(app->SaveEntry(e));
          // Lets the timer thread and the operation have the connection too: a thread that
          // takes a mutex again at once starves the others that wait on it.
          std::this_thread::yield();
        }
      });
    }
    // A limited number of timer cycles, so that an attempt that meets a timer is followed by
    // one that does not.
    writers.emplace_back([&] {
      for (int i = 0; i < 40 && !done; ++i) {
        if (app->StartTimer(projectId, "timed during the swap")) {
          auto stopped = app->StopTimer("");
          if (!stopped) ADD_FAILURE() << "stop: " << stopped.error().message;
          keep(stopped);
        }
      }
    });
    // The operation starts once the writers are busy.
    while (answered < 20) std::this_thread::yield();
    Result<std::string> outcome = fail(timerExists);
    for (int attempt = 0; attempt < 500 && errorOf(outcome) == timerExists; ++attempt)
      outcome = operation();
    done = true;
    writers.clear();
    EXPECT_TRUE(outcome) << errorOf(outcome);
    return ids;
  }

  // Every id is in the safety copy or in the live data.
  void expectNoneLost(const std::vector<std::string>& ids, const std::string& safety) {
    ASSERT_FALSE(safety.empty());
    int lost = 0;
    for (const auto& id : ids) {
      const bool live = scalar("SELECT COUNT(*) FROM entries WHERE id=?1", id) == "1";
      if (!live && !fileHasEntry(safety, id)) ++lost;
    }
    EXPECT_EQ(lost, 0) << "of " << ids.size() << " answered ok";
  }

  std::string projectId;
  std::atomic<int64_t> ticks{0};
};

TEST_F(WritesDuringReplace, ARestoreLosesNoAnsweredWrite) {
  const auto before = namesIn(backups());
  auto ids = writeDuring([&] { return app->RestoreBackup("generated.sqlite"); },
                         "Stop your timer before restoring a backup.");
  EXPECT_GT(ids.size(), 20u);
  expectNoneLost(ids, newCopy(before, "before-restore-"));
}

TEST_F(WritesDuringReplace, AnImportLosesNoAnsweredWrite) {
  const std::string document = dir.file("generated.json");
  desktop.dialogAnswers = {document};
  ASSERT_EQ(must(app->ExportPortable()), document);
  const auto before = namesIn(backups());
  // A refused confirmation drops the pending document: each attempt chooses it again.
  auto ids = writeDuring(
      [&]() -> Result<std::string> {
        desktop.dialogAnswers = {document};
        HB_TRY(app->PreviewPortableImport());
        return app->ConfirmPortableImport();
      },
      "Stop your timer before importing a backup.");
  EXPECT_GT(ids.size(), 20u);
  expectNoneLost(ids, newCopy(before, "before-import-"));
}

}  // namespace
}  // namespace hb::test
