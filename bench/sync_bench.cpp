// Sync between computers on a file of generated entries: the first sync of a computer that has
// nothing yet, one change carried from one computer to another (written, read and applied), the
// journal's bytes per change, and the interactive calls on a computer with sync on against the
// same data with sync off. Ends with a table of medians.
//
//   hourbeacon_sync_bench [--entries=100000] [--data=DIR] [Google Benchmark flags]
//
// The generated file is kept in DIR (build/bench/bench-data by default) and reused.

#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>

#include "app/app.hpp"
#include "app/state_door.hpp"
#include "core/time.hpp"
#include "bench_options.hpp"
#include "bench_support.hpp"
#include "datagen.hpp"
#include "store/storage_speed.hpp"
#include "sync/journal_folder.hpp"
#include "sync/segment.hpp"

#ifndef HOURBEACON_BENCH_DATA
#define HOURBEACON_BENCH_DATA "bench-data"
#endif

namespace fs = std::filesystem;
using namespace hb;

namespace {

fs::path dataDir = HOURBEACON_BENCH_DATA;
int64_t entryCount = 100000;
constexpr int kProjects = 200;

[[noreturn]] void die(const std::string& what) { bench::die("hourbeacon_sync_bench", what); }

template <typename T>
T must(Result<T> r) {
  if (!r) die(r.error().message);
  return std::move(*r);
}
void must(const Status& r) {
  if (!r) die(r.error().message);
}

double secondsSince(std::chrono::steady_clock::time_point t) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

void removeDatabase(const fs::path& file) {
  for (const char* suffix : {"", "-wal", "-shm"}) fs::remove(file.string() + suffix);
}

fs::path keptFile() { return dataDir / fmt::format("sync-entries-{}.sqlite", entryCount); }

void prepareFile() {
  if (fs::exists(keptFile())) return;
  const fs::path tmp = keptFile().string() + ".tmp";
  removeDatabase(tmp);
  auto app = must(NewApp(tmp.string(), bench::quietLogger()));
  datagen::Spec spec;
  spec.entries = entryCount;
  spec.projects = kProjects;
  spec.seed = 2026;
  {
    auto s = stateOf(*app).conn();
    must(s->exec("PRAGMA cache_size=-524288"));
    datagen::generate(s->handle(), spec);
    // No timer: the entries alone are what travels.
    must(s->exec("DELETE FROM active_timer_segments; DELETE FROM active_timer"));
  }
  must(stateOf(*app).close());
  fs::rename(tmp, keptFile());
}

std::unique_ptr<App> openCopy(const fs::path& run) {
  removeDatabase(run);
  fs::create_directories(run.parent_path());
  fs::copy_file(keptFile(), run);
  return must(NewApp(run.string(), bench::quietLogger()));
}

// The computers: `writer` holds the generated entries with sync on; `reader` has read them all;
// `plain` is the same data with sync never turned on.
struct Setup {
  fs::path root, folder;
  std::unique_ptr<App> writer, reader, plain;
  std::string week;  // the start of a local day in the newest entries' week
  uint64_t firstJournalBytes = 0;
  int64_t firstJournalChanges = 0;
};
Setup setup;

uint64_t journalBytes(const fs::path& computerFolder) {
  uint64_t bytes = 0;
  for (uint64_t n : must(sync::listSegments(computerFolder.string())))
    bytes += fs::file_size(computerFolder / sync::segmentFileName(n));
  return bytes;
}

std::unique_ptr<App> emptyReader(int n) {
  const fs::path run = setup.root / fmt::format("reader-{}", n) / "data.sqlite";
  removeDatabase(run);
  fs::create_directories(run.parent_path());
  auto app = must(NewApp(run.string(), bench::quietLogger()));
  must(app->SetSyncFolder(setup.folder.string(), fmt::format("Reader {}", n)));
  return app;
}

void prepareComputers() {
  setup.root = dataDir / "sync-run";
  fs::remove_all(setup.root);
  setup.folder = setup.root / "folder";
  fs::create_directories(setup.folder);
  setStorageSpeedups(true);
  setup.plain = openCopy(setup.root / "plain" / "data.sqlite");
  setup.writer = openCopy(setup.root / "writer" / "data.sqlite");
  auto t0 = std::chrono::steady_clock::now();
  must(setup.writer->SetSyncFolder(setup.folder.string(), "Writer"));
  std::cerr << fmt::format("turning sync on over {} entries took {:.2f} s\n", entryCount,
                           secondsSince(t0));
  // A computer the writer knows from the start, having read nothing: the writer keeps its
  // segments, and a new computer reads them (not the checkpoint) on its first sync.
  auto witness = emptyReader(0);
  must(witness->SyncNow());
  must(stateOf(*witness).close());
  t0 = std::chrono::steady_clock::now();
  auto wrote = must(setup.writer->SyncNow());
  std::cerr << fmt::format("the first run wrote {} changes (and a checkpoint) in {:.2f} s\n",
                           wrote.written, secondsSince(t0));
  const fs::path own = setup.folder / must(setup.writer->GetSyncStatus()).deviceId;
  setup.firstJournalBytes = journalBytes(own);
  setup.firstJournalChanges = wrote.written;
  setup.week = timestamp(localDayStart(*parseRFC3339("2025-06-23T12:00:00Z")));
}

void firstSync(benchmark::State& state) {
  int n = 0;
  for (auto _ : state) {
    state.PauseTiming();
    if (setup.reader) (void)stateOf(*setup.reader).close();
    setup.reader = emptyReader(++n);
    state.ResumeTiming();
    auto ran = setup.reader->SyncNow();
    if (!ran || ran->applied < entryCount) {
      state.SkipWithError("the first sync fell short");
      break;
    }
  }
  state.counters["changes"] = static_cast<double>(setup.firstJournalChanges);
  state.counters["journal bytes per change"] =
      static_cast<double>(setup.firstJournalBytes) / static_cast<double>(setup.firstJournalChanges);
}

void oneChange(benchmark::State& state) {
  const fs::path own = setup.folder / must(setup.writer->GetSyncStatus()).deviceId;
  auto entry = must(setup.writer->ListEntries("", 1)).front();
  static int64_t edits = 0;  // every run of the case edits the entry to a new text
  int64_t n = 0;
  uint64_t bytes = 0;
  for (auto _ : state) {
    state.PauseTiming();
    ++n;
    entry.description = fmt::format("Edited on the writer, {} times", ++edits);
    if (auto saved = setup.writer->SaveEntry(entry); !saved) die(saved.error().message);
    const uint64_t before = journalBytes(own);
    state.ResumeTiming();
    auto wrote = setup.writer->SyncNow();
    auto read = setup.reader->SyncNow();
    state.PauseTiming();
    if (!wrote || !read || wrote->written != 1 || read->applied != 1) {
      std::cerr << fmt::format("written {} applied {}: {}\n", wrote ? wrote->written : -1,
                               read ? read->applied : -1,
                               must(setup.reader->GetSyncStatus()).problem + " / " +
                                   must(setup.writer->GetSyncStatus()).problem);
      state.SkipWithError("the change did not arrive");
      break;
    }
    bytes += journalBytes(own) - before;
    state.ResumeTiming();
  }
  state.counters["journal bytes per change"] = static_cast<double>(bytes) / static_cast<double>(n);
}

using Call = std::function<void(benchmark::State&, App&)>;

void registerOnOff(const std::string& name, const Call& call) {
  for (bool on : {false, true})
    benchmark::RegisterBenchmark(
        fmt::format("{} sync {}", name, on ? "on" : "off").c_str(),
        [call, on](benchmark::State& state) { call(state, on ? *setup.writer : *setup.plain); });
}

}  // namespace

int main(int argc, char** argv) {
  if (!bench::initialize(argc, argv, entryCount, dataDir)) return 1;
  fs::create_directories(dataDir);
  prepareFile();
  prepareComputers();
  benchmark::RegisterBenchmark("first sync into an empty computer", firstSync)
      ->Iterations(1)
      ->Unit(benchmark::kSecond)
      ->UseRealTime();
  benchmark::RegisterBenchmark("one change written, read and applied", oneChange)
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime();
  registerOnOff("ListEntriesPage page 1", [](benchmark::State& state, App& app) {
    for (auto _ : state)
      if (!app.ListEntriesPage("", "", "", "", 1, 25)) state.SkipWithError("list failed");
  });
  registerOnOff("GetWeekTimesheet", [](benchmark::State& state, App& app) {
    for (auto _ : state)
      if (!app.GetWeekTimesheet(setup.week)) state.SkipWithError("week failed");
  });
  registerOnOff("SaveEntry (an edit)", [](benchmark::State& state, App& app) {
    // Another entry each time, as a person edits: one entry edited a thousand times would
    // measure its long history instead.
    std::vector<Entry> entries;
    for (auto& e : must(app.ListEntries("", 500)))
      if (app.SaveEntry(e)) entries.push_back(std::move(e));  // one of an archived project is not
    static int n = 0;
    for (auto _ : state) {
      auto& entry = entries[static_cast<size_t>(n) % entries.size()];
      entry.description = fmt::format("Edit {}", ++n);
      if (!app.SaveEntry(entry)) state.SkipWithError("save failed");
    }
  });
  benchmark::RunSpecifiedBenchmarks();
  for (auto* app : {&setup.writer, &setup.reader, &setup.plain})
    if (*app) (void)stateOf(**app).close();
  benchmark::Shutdown();
  return 0;
}
