// The bridge's cost per call, in process: the message text parsed, the method run through the
// table and the reply envelope printed ("text": the value written straight to the reply text,
// the one path every transport takes), against the bare service call on the same data. Ends
// with a table of medians and the codec's share of each call.
//
//   hourbeacon_codec_bench [--entries=10000] [--data=DIR] [Google Benchmark flags]

#include <benchmark/benchmark.h>
#include <spdlog/spdlog.h>

#include <filesystem>
#include <iostream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/state_door.hpp"
#include "bench_options.hpp"
#include "bench_support.hpp"
#include "bridge/envelope.hpp"
#include "datagen.hpp"
#include "store/database.hpp"

#ifndef HOURBEACON_BENCH_DATA
#define HOURBEACON_BENCH_DATA "bench-data"
#endif

namespace fs = std::filesystem;
using namespace hb;

namespace {

fs::path dataDir = HOURBEACON_BENCH_DATA;
int64_t entryCount = 10000;
std::unique_ptr<App> app;

[[noreturn]] void die(const std::string& what) { bench::die("hourbeacon_codec_bench", what); }
using bench::quietLogger;

// A fresh generated file each run (10k entries take a second or two): only reads run here.
void openService() {
  fs::create_directories(dataDir / "codec");
  const fs::path file = dataDir / "codec" / fmt::format("codec-{}.sqlite", entryCount);
  for (const char* suffix : {"", "-wal", "-shm"}) fs::remove(file.string() + suffix);
  auto opened = NewApp(file.string(), quietLogger());
  if (!opened) die(opened.error().message);
  app = std::move(*opened);
  datagen::Spec spec;
  spec.entries = entryCount;
  spec.projects = 200;
  spec.seed = 2025;
  spec.ties = 0.005;
  {
    auto s = stateOf(*app).conn();
    datagen::generate(s->handle(), spec);
  }
  // The first list fills the kept project totals; the cases measure the calls after it.
  if (auto r = app->ListProjects(true); !r) die(r.error().message);
}

struct Method {
  const char* label;
  const char* message;
  std::function<size_t()> service;  // the bare call; returns the number of records
};

void registerCases() {
  static const std::vector<Method> methods = {
      {"ListEntries(500)", R"({"method":"ListEntries","args":["",500]})",
       [] {
         auto r = app->ListEntries("", 500);
         if (!r) die(r.error().message);
         return r->size();
       }},
      {"ListProjects(true)", R"({"method":"ListProjects","args":[true]})",
       [] {
         auto r = app->ListProjects(true);
         if (!r) die(r.error().message);
         return r->size();
       }},
  };
  for (const auto& m : methods) {
    benchmark::RegisterBenchmark((std::string(m.label) + "/service").c_str(),
                                 [&m](benchmark::State& state) {
                                   size_t n = 0;
                                   for (auto _ : state) benchmark::DoNotOptimize(n = m.service());
                                   state.counters["records"] = static_cast<double>(n);
                                 });
    benchmark::RegisterBenchmark(
        (std::string(m.label) + "/text").c_str(), [&m](benchmark::State& state) {
          size_t bytes = 0;
          for (auto _ : state) {
            auto call = bridge::parseCall(m.message);
            if (!call) die(call.error().message);
            std::string reply = bridge::envelopeText(bridge::dispatchText(*app, *call));
            bytes = reply.size();
            benchmark::DoNotOptimize(reply.data());
          }
          state.counters["reply_KB"] = static_cast<double>(bytes) / 1024.0;
        });
  }
}

// Collects the medians and prints, per method, each form's time and its overhead over the
// bare call.
class TableReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const auto& run : runs) {
      if (run.aggregate_name != "median") continue;
      std::string name = run.run_name.function_name;
      auto slash = name.rfind('/');
      double scale = 1.0 / benchmark::GetTimeUnitMultiplier(run.time_unit) * 1000.0;
      auto& cell = cells_[name.substr(0, slash)];
      cell[name.substr(slash + 1)] = {run.GetAdjustedRealTime() * scale,
                                      run.GetAdjustedCPUTime() * scale};
      if (std::find(order_.begin(), order_.end(), name.substr(0, slash)) == order_.end())
        order_.push_back(name.substr(0, slash));
    }
  }

  void Finalize() override {
    ConsoleReporter::Finalize();
    auto& out = GetOutputStream();
    out << "\nMedians in ms (wall / CPU of the calling thread); overhead = the form's CPU time"
           " less the bare call's.\n\n";
    out << "| call | service CPU | text CPU | text overhead |\n|---|---:|---:|---:|\n";
    for (const auto& method : order_) {
      auto& c = cells_[method];
      double svc = c["service"].cpu, txt = c["text"].cpu;
      out << fmt::format("| {} | {:.3f} | {:.3f} | {:.3f} |\n", method, svc, txt, txt - svc);
    }
    out.flush();
  }

 private:
  struct Time {
    double wall = 0, cpu = 0;
  };
  std::map<std::string, std::map<std::string, Time>> cells_;
  std::vector<std::string> order_;
};

}  // namespace

int main(int argc, char** argv) {
  if (!bench::initialize(argc, argv, entryCount, dataDir)) return 1;
  openService();
  registerCases();
  TableReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  (void)stateOf(*app).close();
  app.reset();
  benchmark::Shutdown();
  return 0;
}
