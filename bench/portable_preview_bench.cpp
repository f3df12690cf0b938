// Time and memory of previewing a large portable document through the service: writes a
// valid document of the asked size in the export's form (or reuses the one written before),
// previews it, and prints the wall time and the process's peak resident memory before and
// after. The document is written as a stream, so the program itself holds none of it.
//   hourbeacon_portable_preview_bench [MiB, default 1023] [folder]
// bench/run_portable_preview.sh builds and runs it under /usr/bin/time -v.

#include <fmt/format.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/app.hpp"
#include "app/state_door.hpp"
#include "bench_support.hpp"

namespace fs = std::filesystem;
using namespace hb;

namespace {

constexpr int kProjects = 20;


double peakMiB() {
  rusage u{};
  ::getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_maxrss) / 1024;  // KiB on Linux
}

// Entries as ExportPortable writes them, until the document is about `bytes` long.
int64_t writeDocument(const std::string& path, uint64_t bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << "{\n  \"format\": \"tockly-tracker\",\n  \"version\": 1,\n"
         "  \"exportedAt\": \"2025-06-30T17:00:00Z\",\n"
         "  \"settings\": {\n    \"currency\": \"USD\",\n    \"globalRateCents\": 7500\n  },\n"
         "  \"projects\": [";
  for (int p = 0; p < kProjects; ++p)
    out << (p ? "," : "")
        << fmt::format(
               "\n    {{\n      \"id\": \"00000000-0000-4000-8000-{:012}\",\n      \"name\": "
               "\"Project {}\",\n      \"description\": \"\",\n      \"rateCents\": null,\n"
               "      \"archived\": false,\n      \"createdAt\": \"2020-01-01T00:00:00Z\",\n"
               "      \"hours\": 0.0,\n      \"valueCents\": 0\n    }}",
               p, p);
  out << "\n  ],\n  \"entries\": [";
  int64_t n = 0;
  const uint64_t tail = 8;
  while (static_cast<uint64_t>(out.tellp()) + 512 + tail < bytes) {
    const int64_t hour = n % 8000000;
    const int day = static_cast<int>(hour / 24 % 28) + 1;
    const int month = static_cast<int>(hour / 672 % 12) + 1;
    const int year = 2000 + static_cast<int>(hour / 8064 % 900);
    out << (n ? "," : "")
        << fmt::format(
               "\n    {{\n      \"id\": \"{:08x}-0000-4000-8000-{:012}\",\n      \"projectId\": "
               "\"00000000-0000-4000-8000-{:012}\",\n      \"projectName\": \"Project {}\",\n"
               "      \"description\": \"Work item {} of the benchmark\",\n"
               "      \"startedAt\": \"{:04}-{:02}-{:02}T{:02}:00:00Z\",\n"
               "      \"endedAt\": \"{:04}-{:02}-{:02}T{:02}:30:00Z\",\n"
               "      \"durationSeconds\": 1800,\n      \"rateCents\": 7500,\n"
               "      \"valueCents\": 3750\n    }}",
               static_cast<uint32_t>(n >> 20), n, n % kProjects, n % kProjects, n, year, month,
               day, hour % 24, year, month, day, hour % 24);
    ++n;
  }
  out << "\n  ]\n}";
  return n;
}

}  // namespace

int main(int argc, char** argv) {
  const uint64_t mib = argc > 1 ? std::stoull(argv[1]) : 1023;
  const fs::path dir = argc > 2 ? fs::path(argv[2]) : fs::path(HOURBEACON_BENCH_DATA) / "preview";
  fs::create_directories(dir);
  const std::string doc = (dir / fmt::format("portable-{}MiB.json", mib)).string();
  const std::string countFile = doc + ".entries";
  int64_t entries = 0;
  if (fs::exists(doc) && fs::exists(countFile)) {
    std::ifstream(countFile) >> entries;
  } else {
    entries = writeDocument(doc, mib << 20);
    std::ofstream(countFile) << entries;
  }
  fs::remove(dir / "tockly.sqlite");
  auto app = NewApp((dir / "tockly.sqlite").string(), AppOptions{.logger = bench::quietLogger()});
  if (!app) bench::die(argv[0], app.error().message);
  bench::FixedDialogs dialogs;
  dialogs.path = doc;
  (*app)->attachDesktop(&dialogs);

  const double before = peakMiB();
  const auto start = std::chrono::steady_clock::now();
  auto preview = (*app)->PreviewPortableImport();
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (!preview) bench::die(argv[0], preview.error().message);
  if (preview->entryCount != entries)
    bench::die(argv[0],
               fmt::format("{} entries previewed, {} written", preview->entryCount, entries));
  fmt::print("document_MiB={:.1f} entries={} preview_s={:.2f} peak_before_MiB={:.1f} "
             "peak_after_MiB={:.1f}\n",
             static_cast<double>(fs::file_size(doc)) / (1 << 20), entries, seconds, before,
             peakMiB());
  return 0;
}
