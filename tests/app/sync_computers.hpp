#pragma once
// Sync between computers in tests: several services, each with its own database, its own clock
// and its own copy of the sync folder, and a stand-in for the file-sync engine that copies the
// journals' files between the copies in any order, twice, or only in part for a while.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>

#include "app/state.hpp"
#include "app/state_door.hpp"
#include "app/sync_overlaps.hpp"
#include "store/database.hpp"
#include "store/settings_image.hpp"
#include "store/sync_queries.hpp"
#include "support/support.hpp"

namespace hb::test {

namespace fs = std::filesystem;

struct Computer {
  // A computer of its own data, or, given `copyOf`, one whose data folder was copied from
  // another's (the same database file, so the same id).
  Computer(const fs::path& root, const std::string& name, std::string_view start,
           const fs::path* copyOf = nullptr)
      : clock(start), folder(root / ("folder-" + name)) {
    fs::create_directories(folder);
    if (copyOf) fs::copy_file(*copyOf, dir.file("data.sqlite"));
    AppOptions options;
    options.clock = clock.fn();
    auto opened = NewApp(dir.file("data.sqlite"), std::move(options));
    if (!opened) throw std::runtime_error(opened.error().message);
    app = std::move(*opened);
    must(app->SetSyncFolder(folder.string(), name));
  }
  ~Computer() { (void)stateOf(*app).close(); }

  // The data as rows of text, for comparing computers.
  std::string data(const char* sql, int columns) {
    auto s = stateOf(*app).conn();
    auto st = must(s->query(sql));
    std::string out;
    while (must(st.step())) {
      for (int c = 0; c < columns; ++c) out += (st.isNull(c) ? "-" : st.text(c)) + "|";
      out += "\n";
    }
    return out;
  }
  std::string entries() {
    return data(
        "SELECT id,project_id,description,started_at,ended_at,rate_cents FROM entries ORDER BY id",
        6);
  }
  std::string projects() {
    return data("SELECT id,name,description,rate_cents,archived_at FROM projects ORDER BY id", 5);
  }
  std::string settings() {
    auto s = stateOf(*app).conn();
    return must(store::settingsImage(*s));
  }
  std::string id() { return must(app->GetSyncStatus()).deviceId; }
  // The open conflicts of one kind, by id.
  std::vector<store::SyncConflict> conflicts(const std::string& kind) {
    auto s = stateOf(*app).conn();
    std::vector<store::SyncConflict> out;
    for (auto& c : must(store::readOpenConflicts(*s)))
      if (c.kind == kind) out.push_back(std::move(c));
    std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.id < b.id; });
    return out;
  }
  std::vector<std::string> conflictIds(const std::string& kind) {
    std::vector<std::string> out;
    for (const auto& c : conflicts(kind)) out.push_back(c.id);
    return out;
  }
  Status resolveOverlap(const std::string& id, const std::string& choice) {
    auto s = stateOf(*app).conn();
    return resolveOverlapConflict(*s, clock.now, id, choice);
  }

  TempDir dir;
  FakeClock clock;
  fs::path folder;
  std::unique_ptr<App> app;
};

// The file-sync engine's part: brings the files of a computer's journal into another's copy
// of the folder. A file may first arrive cut short (as while a copy runs), and whole later; a
// file written again arrives again. With `mirror`, files the computer removed go too.
inline void carry(Computer& from, Computer& to, std::mt19937_64& rng, bool all = false,
                  bool mirror = false) {
  const std::string id = must(from.app->GetSyncStatus()).deviceId;
  const fs::path own = from.folder / id;
  if (!fs::exists(own)) return;
  auto bytesOf = [](const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
  };
  for (const auto& entry : fs::directory_iterator(own)) {
    if (!entry.is_regular_file() || entry.path().filename().string().starts_with(".")) continue;
    const fs::path target = to.folder / id / entry.path().filename();
    std::string bytes = bytesOf(entry.path());
    if (fs::exists(target) && bytesOf(target) == bytes) continue;
    if (!all && rng() % 3 == 0) continue;  // not this time
    fs::create_directories(target.parent_path());
    if (!all && rng() % 5 == 0) bytes.resize(bytes.size() / 2);
    std::ofstream(target, std::ios::binary | std::ios::trunc) << bytes;
  }
  if (mirror && fs::exists(to.folder / id))
    for (const auto& entry : fs::directory_iterator(to.folder / id))
      if (!fs::exists(own / entry.path().filename())) fs::remove(entry.path());
}

inline Project projectOn(Computer& c, const std::string& name) {
  Project p;
  p.name = name;
  return must(c.app->SaveProject(p));
}

inline Entry entryOf(const std::string& project, const std::string& start, const std::string& end,
                     const std::string& description) {
  Entry e;
  e.projectId = project;
  e.startedAt = start;
  e.endedAt = end;
  e.description = description;
  return e;
}

class SyncTest : public ::testing::Test {
 protected:
  Computer& add(const std::string& name, std::string_view start = "2025-06-10T08:00:00Z") {
    computers.push_back(std::make_unique<Computer>(root.path(), name, start));
    return *computers.back();
  }
  // A computer whose data folder is a copy of `original`'s as it is now.
  Computer& addCopyOf(Computer& original, const std::string& name) {
    must(stateOf(*original.app).conn()->exec("PRAGMA wal_checkpoint(TRUNCATE)"));
    const fs::path file = original.dir.file("data.sqlite");
    computers.push_back(
        std::make_unique<Computer>(root.path(), name, timestamp(original.clock.now), &file));
    return *computers.back();
  }
  // Everyone's files to everyone, and a run on each, until nothing changes.
  void settle() {
    for (int round = 0; round < 3; ++round) {
      for (auto& c : computers) must(c->app->SyncNow());
      for (auto& from : computers)
        for (auto& to : computers)
          if (from != to) carry(*from, *to, rng, true);
      for (auto& c : computers) must(c->app->SyncNow());
    }
  }
  TempDir root;
  std::mt19937_64 rng{1};
  std::vector<std::unique_ptr<Computer>> computers;
};

}  // namespace hb::test
