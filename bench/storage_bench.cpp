// Service calls against real database files of 10k, 100k and 1M generated entries, each once
// with the extra indexes and connection tuning ("fast") and once on the bare schema ("plain"),
// in one process so that the two can be compared directly. Ends with a table of medians.
//
//   hourbeacon_bench [--sizes=10000,100000,1000000] [--data=DIR] [Google Benchmark flags]
//
// Generated files are kept in DIR (build/bench/bench-data by default) and reused; each run
// works on fresh copies of them, so the writing cases never change the kept files.

#include <benchmark/benchmark.h>
#include <spdlog/spdlog.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/app.hpp"
#include "app/state_door.hpp"
#include "bench_support.hpp"
#include "datagen.hpp"
#include "desktop/desktop.hpp"
#include "store/change_queries.hpp"
#include "store/project_totals.hpp"
#include "store/storage_speed.hpp"

#ifndef HOURBEACON_BENCH_DATA
#define HOURBEACON_BENCH_DATA "bench-data"
#endif

namespace fs = std::filesystem;
using namespace hb;

namespace {

fs::path dataDir = HOURBEACON_BENCH_DATA;
constexpr int kProjects = 200;

std::string label(int64_t n) {
  if (n % 1000000 == 0) return std::to_string(n / 1000000) + "M";
  if (n % 1000 == 0) return std::to_string(n / 1000) + "k";
  return std::to_string(n);
}

[[noreturn]] void die(const std::string& what) { bench::die("hourbeacon_bench", what); }
using bench::quietLogger;

double secondsSince(std::chrono::steady_clock::time_point t) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

void removeDatabase(const fs::path& file) {
  for (const char* suffix : {"", "-wal", "-shm"}) fs::remove(file.string() + suffix);
}

// The kept files for one size: plain (bare schema) and fast (the same with the indexes).
fs::path keptFile(int64_t n, bool fast) {
  return dataDir / fmt::format("entries-{}-{}.sqlite", label(n), fast ? "fast" : "plain");
}

void prepareFiles(int64_t n) {
  const fs::path plain = keptFile(n, false), fast = keptFile(n, true);
  if (!fs::exists(plain)) {
    const fs::path tmp = plain.string() + ".tmp";
    removeDatabase(tmp);
    auto t0 = std::chrono::steady_clock::now();
    setStorageSpeedups(false);
    auto app = NewApp(tmp.string(), quietLogger());
    if (!app) die(app.error().message);
    datagen::Spec spec;
    spec.entries = n;
    spec.projects = kProjects;
    spec.seed = 2025;
    spec.ties = 0.005;
    {
      auto s = stateOf(**app).conn();
      // Random identifiers land all over the primary-key index: a large cache keeps the
      // inserts in memory.
      if (auto r = s->exec("PRAGMA cache_size=-524288"); !r) die(r.error().message);
      datagen::generate(s->handle(), spec);
    }
    if (auto r = stateOf(**app).close(); !r) die(r.error().message);
    fs::rename(tmp, plain);
    std::cerr << fmt::format("generated {} entries over {} projects in {:.1f} s: {}\n", n,
                             kProjects, secondsSince(t0), plain.string());
  }
  if (!fs::exists(fast)) {
    const fs::path tmp = fast.string() + ".tmp";
    removeDatabase(tmp);
    fs::copy_file(plain, tmp);
    auto t0 = std::chrono::steady_clock::now();
    setStorageSpeedups(true);
    auto app = NewApp(tmp.string(), quietLogger());
    if (!app) die(app.error().message);
    if (auto r = stateOf(**app).close(); !r) die(r.error().message);
    fs::rename(tmp, fast);
    std::cerr << fmt::format("first open with the extra indexes (builds them) took {:.1f} s\n",
                             secondsSince(t0));
  }
}

// The one open service: opened on a fresh copy of a kept file when a case of another size or
// mode comes up (cases run grouped by size and mode).
struct Open {
  int64_t n = 0;
  bool fast = false;
  std::unique_ptr<App> app;
  std::string bigProject, someProject;
};
Open current;

App& use(int64_t n, bool fast) {
  if (current.app && current.n == n && current.fast == fast) return *current.app;
  if (current.app) (void)stateOf(*current.app).close();
  current.app.reset();
  const fs::path run =
      dataDir / "run" / fmt::format("run-{}-{}.sqlite", label(n), fast ? "fast" : "plain");
  fs::create_directories(run.parent_path());
  fs::remove_all(run.parent_path() / "backups");
  removeDatabase(run);
  fs::copy_file(keptFile(n, fast), run);
  setStorageSpeedups(fast);
  auto app = NewApp(run.string(), quietLogger());
  if (!app) die(app.error().message);
  current = Open{n, fast, std::move(*app), {}, {}};
  auto s = stateOf(*current.app).conn();
  auto st =
      s->query("SELECT project_id FROM entries GROUP BY project_id ORDER BY COUNT(*) DESC LIMIT 1");
  if (st && *st->step()) current.bigProject = st->text(0);
  auto active = s->query(
      "SELECT id FROM projects WHERE archived_at IS NULL ORDER BY name COLLATE NOCASE LIMIT 1 "
      "OFFSET 50");
  if (active && *active->step()) current.someProject = active->text(0);
  return *current.app;
}

template <typename T>
void check(benchmark::State& state, const Result<T>& r) {
  if (!r) state.SkipWithError(r.error().message.c_str());
}
void check(benchmark::State& state, const Status& r) {
  if (!r) state.SkipWithError(r.error().message.c_str());
}

using Case = std::function<void(benchmark::State&, App&)>;

void registerCases(int64_t n, bool fast) {
  const int64_t deepPage = 400;               // 9,975 entries back at 25 per page
  const int64_t middlePage = n / 2 / 25 + 1;  // halfway through all entries
  const std::vector<std::pair<std::string, Case>> cases = {
      {"GetActiveTimer",
       [](auto& state, App& app) {
         for (auto _ : state) check(state, app.GetActiveTimer());
       }},
      {"ListProjects(true)",
       [](auto& state, App& app) {
         // Every list after the first one since opening (see the next case).
         check(state, app.ListProjects(true));
         for (auto _ : state) check(state, app.ListProjects(true));
       }},
      {"ListProjects(true) with the totals built again",
       [fast](auto& state, App& app) {
         // The first list after opening (or after another program changed the file).
         for (auto _ : state) {
           if (fast) {
             auto s = stateOf(app).conn();
             check(state, forgetProjectTotals(*s));
           }
           check(state, app.ListProjects(true));
         }
       }},
      {"ListEntries(500)",
       [](auto& state, App& app) {
         for (auto _ : state) check(state, app.ListEntries("", 500));
       }},
      {"ListEntries(500) biggest project",
       [](auto& state, App& app) {
         for (auto _ : state) check(state, app.ListEntries(current.bigProject, 500));
       }},
      {"ListEntriesPage page 1",
       [](auto& state, App& app) {
         for (auto _ : state) check(state, app.ListEntriesPage("", "", "", "", 1, 25));
       }},
      {"ListEntriesPage page 400",
       [=](auto& state, App& app) {
         for (auto _ : state) check(state, app.ListEntriesPage("", "", "", "", deepPage, 25));
       }},
      {"ListEntriesPage middle page",
       [=](auto& state, App& app) {
         for (auto _ : state) check(state, app.ListEntriesPage("", "", "", "", middlePage, 25));
       }},
      {"ListEntriesPage biggest project page 1",
       [](auto& state, App& app) {
         for (auto _ : state)
           check(state, app.ListEntriesPage(current.bigProject, "", "", "", 1, 25));
       }},
      {"ListEntriesPage search \"invoice\"",
       [](auto& state, App& app) {
         for (auto _ : state) check(state, app.ListEntriesPage("", "invoice", "", "", 1, 25));
       }},
      {"ListEntriesPage search \"#4242\" (rare)",
       [](auto& state, App& app) {
         for (auto _ : state) check(state, app.ListEntriesPage("", "#4242", "", "", 1, 25));
       }},
      {"ListEntriesPage search \"ex\" (two characters)",
       [](auto& state, App& app) {
         for (auto _ : state) check(state, app.ListEntriesPage("", "ex", "", "", 1, 25));
       }},
      {"ListEntriesPage one month",
       [](auto& state, App& app) {
         for (auto _ : state)
           check(state, app.ListEntriesPage("", "", "2021-03-01T00:00:00+01:00",
                                            "2021-04-01T00:00:00+02:00", 1, 25));
       }},
      {"GetReportEntries one month",
       [](auto& state, App& app) {
         for (auto _ : state)
           check(state, app.GetReportEntries("", "2021-03-01T00:00:00+01:00",
                                             "2021-04-01T00:00:00+02:00"));
       }},
      {"GetReportEntries all time",
       [](auto& state, App& app) {
         for (auto _ : state) check(state, app.GetReportEntries("", "", ""));
       }},
      // A week and a day in the middle of the data, about 190 entries a week at 1M.
      {"GetWeekTimesheet",
       [](auto& state, App& app) {
         const std::string week = timestamp(localDayStart(*parseRFC3339("2021-03-08T12:00:00Z")));
         for (auto _ : state) check(state, app.GetWeekTimesheet(week));
       }},
      {"GetDayTimeline",
       [](auto& state, App& app) {
         const Instant day = localDayStart(*parseRFC3339("2021-03-10T12:00:00Z"));
         const std::string from = timestamp(day), to = timestamp(nextLocalDayStart(day));
         for (auto _ : state) check(state, app.GetDayTimeline(from, to));
       }},
      {"GetChartSeries 14 days by day",
       [](auto& state, App& app) {
         for (auto _ : state)
           check(state, app.GetChartSeries("2025-06-17T00:00:00+02:00",
                                           "2025-07-01T00:00:00+02:00", "day"));
       }},
      {"GetChartSeries a year by week",
       [](auto& state, App& app) {
         for (auto _ : state)
           check(state, app.GetChartSeries("2024-07-01T00:00:00+02:00",
                                           "2025-06-30T00:00:00+02:00", "week"));
       }},
      {"GetChartSeries all time by week",
       [](auto& state, App& app) {
         for (auto _ : state) check(state, app.GetChartSeries("", "", "week"));
       }},
      {"StartTimer+StopTimer",
       [](auto& state, App& app) {
         if (auto t = app.GetActiveTimer(); t && *t) check(state, app.StopTimer(""));
         for (auto _ : state) {
           check(state, app.StartTimer(current.someProject, "Benchmark timer"));
           check(state, app.StopTimer(""));
         }
       }},
      {"SaveEntry",
       [](auto& state, App& app) {
         Entry e;
         e.projectId = current.someProject;
         e.description = "Benchmark entry";
         e.startedAt = "2024-05-02T09:00:00Z";
         e.endedAt = "2024-05-02T10:30:00Z";
         e.rateCents = 7500;
         for (auto _ : state) check(state, app.SaveEntry(e));
       }},
      // An edit reads the entry's image before and after the write and records the change.
      {"SaveEntry edit",
       [](auto& state, App& app) {
         Entry e;
         e.projectId = current.someProject;
         e.description = "Benchmark edit";
         e.startedAt = "2024-05-03T09:00:00Z";
         e.endedAt = "2024-05-03T10:30:00Z";
         e.rateCents = 7500;
         auto made = app.SaveEntry(e);
         check(state, made);
         if (!made) return;
         e.id = made->id;
         int64_t i = 0;
         for (auto _ : state) {
           e.description = fmt::format("Benchmark edit {}", ++i);  // a real change each time
           check(state, app.SaveEntry(e));
         }
       }},
  };
  for (const auto& [name, body] : cases) {
    benchmark::RegisterBenchmark(
        fmt::format("{}/{}/{}", name, label(n), fast ? "fast" : "plain").c_str(),
        [n, fast, body](benchmark::State& state) { body(state, use(n, fast)); })
        ->Unit(benchmark::kMillisecond);
  }
  // A manual snapshot copies the whole file: a few iterations are enough.
  benchmark::RegisterBenchmark(
      fmt::format("CreateBackup/{}/{}", label(n), fast ? "fast" : "plain").c_str(),
      [n, fast](benchmark::State& state) {
        App& app = use(n, fast);
        for (auto _ : state) {
          auto path = app.CreateBackup();
          check(state, path);
          state.PauseTiming();
          if (path) fs::remove(*path);
          state.ResumeTiming();
        }
      })
      ->Unit(benchmark::kMillisecond)
      ->Iterations(3);
}

bench::FixedDialogs dialogs;

// Restore and import refuse while a timer exists; the generated files hold a running one.
void stopTimer(benchmark::State& state, App& app) {
  if (auto t = app.GetActiveTimer(); t && *t) check(state, app.StopTimer(""));
}

void removeBackups(App& app) {
  std::error_code ec;
  fs::remove_all(stateOf(app).backupDirectory(), ec);
}

// The whole-file operations, each with its safety copy: a few iterations are enough. Each
// writes back the data it read, so the open file stays equal for the cases after them.
void registerTransferCases(int64_t n, bool fast) {
  const std::vector<std::pair<std::string, Case>> cases = {
      {"ExportPortable",
       [](auto& state, App& app) {
         dialogs.path = (dataDir / "run" / "export.json").string();
         app.attachDesktop(&dialogs);
         for (auto _ : state) check(state, app.ExportPortable());
         app.attachDesktop(nullptr);
       }},
      {"ExportCSV",
       [](auto& state, App& app) {
         dialogs.path = (dataDir / "run" / "entries.csv").string();
         app.attachDesktop(&dialogs);
         for (auto _ : state) check(state, app.ExportCSV());
         app.attachDesktop(nullptr);
       }},
      {"ConfirmPortableImport",
       [](auto& state, App& app) {
         stopTimer(state, app);
         dialogs.path = (dataDir / "run" / "export.json").string();
         app.attachDesktop(&dialogs);
         check(state, app.ExportPortable());
         app.attachDesktop(nullptr);
         state.counters["document MiB"] = double(fs::file_size(dialogs.path)) / (1 << 20);
         // The preview checks the file as a stream; the confirmation reads it again, in the
         // timing, and writes it.
         for (auto _ : state) {
           state.PauseTiming();
           app.attachDesktop(&dialogs);
           check(state, app.PreviewPortableImport());
           app.attachDesktop(nullptr);
           state.ResumeTiming();
           check(state, app.ConfirmPortableImport());
           state.PauseTiming();
           removeBackups(app);
           state.ResumeTiming();
         }
       }},
      // What the record of changes adds to an import of the file's entries: every entry
      // recorded as imported with its image, in one transaction that is then rolled back.
      {"Capture of every entry as imported",
       [](auto& state, App& app) {
         for (auto _ : state) {
           auto s = stateOf(app).conn();
           auto tx = s->begin();
           check(state, tx);
           if (!tx) return;
           auto images = store::entryImages(*s, "");
           check(state, images);
           auto writer = store::ChangeWriter::open(*s, stateOf(app).now());
           check(state, writer);
           if (!images || !writer) return;
           for (const auto& [id, image] : *images)
             check(state, writer->recordEntry(*s, id, store::change::kImported,
                                              store::change::kByImport, std::nullopt));
           check(state, writer->finish(*s));
           state.counters["changes"] = double(images->size());
         }  // the transaction rolls back
       }},
      {"RestoreBackup",
       [](auto& state, App& app) {
         stopTimer(state, app);
         auto made = app.CreateBackup();
         check(state, made);
         if (!made) return;
         const std::string id = fs::path(*made).filename();
         const fs::path kept = dataDir / "run" / id;
         fs::copy_file(*made, kept, fs::copy_options::overwrite_existing);
         for (auto _ : state) {
           check(state, app.RestoreBackup(id));
           state.PauseTiming();
           removeBackups(app);
           fs::create_directories(stateOf(app).backupDirectory());
           fs::copy_file(kept, fs::path(stateOf(app).backupDirectory()) / id);
           state.ResumeTiming();
         }
         removeBackups(app);
       }},
  };
  for (const auto& [name, body] : cases) {
    benchmark::RegisterBenchmark(
        fmt::format("{}/{}/{}", name, label(n), fast ? "fast" : "plain").c_str(),
        [n, fast, body](benchmark::State& state) { body(state, use(n, fast)); })
        ->Unit(benchmark::kMillisecond)
        ->Iterations(3);
  }
}

// The window's first page right after a start on which the day's automatic copy is due:
// the service opens a fresh copy of the file with no backups, its schedule starts, and 0.1 s
// later, while a copy started at once still holds the one connection, the page's calls are
// timed. The desktop app's delay of the first run lets them go first. Manual time: only the
// calls count.
void registerStartCases(int64_t n) {
  for (auto delay : {std::chrono::milliseconds(0), std::chrono::milliseconds(3000)}) {
    std::string name = delay.count() == 0
                           ? "First page 0.1 s after the start, day's copy at once"
                           : "First page 0.1 s after the start, day's copy after 3 s";
    benchmark::RegisterBenchmark(fmt::format("{}/{}/fast", name, label(n)).c_str(),
                                 [n, delay](benchmark::State& state) {
                                   if (current.app) (void)stateOf(*current.app).close();
                                   current.app.reset();
                                   const fs::path folder = dataDir / "start";
                                   const fs::path file = folder / "start.sqlite";
                                   for (auto _ : state) {
                                     fs::remove_all(folder);
                                     fs::create_directories(folder);
                                     fs::copy_file(keptFile(n, true), file);
                                     setStorageSpeedups(true);
                                     auto opened = NewApp(file.string(), quietLogger());
                                     if (!opened) die(opened.error().message);
                                     App& app = **opened;
                                     app.delayFirstBackup(delay);
                                     std::stop_source shell;
                                     (void)app.ServiceStartup(shell.get_token());
                                     std::this_thread::sleep_for(std::chrono::milliseconds(100));
                                     auto t0 = std::chrono::steady_clock::now();
                                     check(state, app.GetActiveTimer());
                                     check(state, app.GetSettings());
                                     check(state, app.ListProjects(true));
                                     check(state, app.ListEntriesPage("", "", "", "", 1, 25));
                                     state.SetIterationTime(secondsSince(t0));
                                     if (auto r = stateOf(app).close(); !r) die(r.error().message);
                                   }
                                   fs::remove_all(folder);
                                 })
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->Iterations(3);
  }
}

// The console output as usual, and at the end one table of medians: fast and plain side by
// side with their ratio.
class TableReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const auto& run : runs) {
      if (run.error_occurred) continue;
      const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
      const bool single = run.run_type == Run::RT_Iteration && run.repetitions <= 1;
      if (!median && !single) continue;
      std::string name = run.run_name.function_name;  // "case/size/mode"
      auto mode = name.substr(name.rfind('/') + 1);
      name = name.substr(0, name.rfind('/'));
      auto size = name.substr(name.rfind('/') + 1);
      name = name.substr(0, name.rfind('/'));
      double scale = 1.0 / benchmark::GetTimeUnitMultiplier(run.time_unit) * 1000.0;
      auto& cell = cells_[{name, size}];
      if (order_.empty() ||
          std::find(order_.begin(), order_.end(), std::make_pair(name, size)) == order_.end())
        order_.emplace_back(name, size);
      (mode == "fast" ? cell.fast : cell.plain) = {run.GetAdjustedRealTime() * scale,
                                                   run.GetAdjustedCPUTime() * scale};
    }
  }

  void Finalize() override {
    ConsoleReporter::Finalize();
    auto& out = GetOutputStream();
    out << "\nMedians in ms (wall / CPU of the calling thread); plain = the bare schema without"
           " the extra indexes and tuning.\n\n";
    out << "| call | entries | fast wall | fast CPU | plain wall | plain CPU | plain/fast (wall) "
           "|\n";
    out << "|---|---:|---:|---:|---:|---:|---:|\n";
    auto ms = [](double v) { return v < 0 ? std::string("–") : fmt::format("{:.3f}", v); };
    for (const auto& key : order_) {
      const auto& c = cells_[key];
      std::string ratio = c.fast.wall > 0 && c.plain.wall > 0
                              ? fmt::format("{:.1f}×", c.plain.wall / c.fast.wall)
                              : "–";
      out << fmt::format("| {} | {} | {} | {} | {} | {} | {} |\n", key.first, key.second,
                         ms(c.fast.wall), ms(c.fast.cpu), ms(c.plain.wall), ms(c.plain.cpu), ratio);
    }
    out.flush();
  }

 private:
  struct Time {
    double wall = -1, cpu = -1;
  };
  struct Cell {
    Time fast, plain;
  };
  std::map<std::pair<std::string, std::string>, Cell> cells_;
  std::vector<std::pair<std::string, std::string>> order_;
};

}  // namespace

int main(int argc, char** argv) {
  std::vector<int64_t> sizes = {10000, 100000, 1000000};
  std::vector<char*> rest;
  for (int i = 0; i < argc; ++i) {
    std::string_view arg = argv[i];
    if (arg.starts_with("--sizes=")) {
      sizes.clear();
      std::string list(arg.substr(8));
      size_t pos = 0;
      while (pos <= list.size()) {
        auto comma = list.find(',', pos);
        if (comma == std::string::npos) comma = list.size();
        if (comma > pos) sizes.push_back(std::stoll(list.substr(pos, comma - pos)));
        pos = comma + 1;
      }
    } else if (arg.starts_with("--data=")) {
      dataDir = std::string(arg.substr(7));
    } else {
      rest.push_back(argv[i]);
    }
  }
  int restCount = static_cast<int>(rest.size());
  benchmark::Initialize(&restCount, rest.data());
  if (benchmark::ReportUnrecognizedArguments(restCount, rest.data())) return 1;
  fs::create_directories(dataDir);
  for (int64_t n : sizes) prepareFiles(n);
  for (int64_t n : sizes) {
    registerCases(n, true);
    registerCases(n, false);
    registerTransferCases(n, true);
    registerTransferCases(n, false);
    registerStartCases(n);
  }
  TableReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  if (current.app) (void)stateOf(*current.app).close();
  current.app.reset();
  benchmark::Shutdown();
  return 0;
}
