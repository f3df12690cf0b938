// Time of an import from another tracker through the service: writes a CSV of the asked
// number of lines in a common column set (date, start, end, project, description, rate; 200
// projects), then times the dry run (read, check, set against the stored data) and the
// confirmation (safety copy, projects and entries in one transaction), in wall and CPU time.
// With a number of stored lines, a file of that many earlier entries is imported first
// (untimed), so that the timed import adds to stored data.
//   hourbeacon_tracker_import_bench [lines, default 100000] [folder] [stored lines, default 0]

#include <fmt/format.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/app.hpp"
#include "bench_support.hpp"

namespace fs = std::filesystem;
using namespace hb;

namespace {

// Four entries a day from the first day of the year on, each an hour and a quarter.
void writeCsv(const std::string& path, int64_t lines, int year) {
  std::ofstream out(path, std::ios::binary);
  out << "Date,Start time,End time,Project,Description,Rate\n";
  for (int64_t i = 0; i < lines; ++i) {
    const int64_t day = i / 4;
    const int hour = 8 + static_cast<int>(i % 4) * 2;
    const auto date = std::chrono::year_month_day(
        std::chrono::sys_days(std::chrono::year(year) / 1 / 1) + std::chrono::days(day));
    out << fmt::format("{:04}-{:02}-{:02},{:02}:00,{:02}:15,Client {:03},Work item {},{}\n",
                       static_cast<int>(date.year()), static_cast<unsigned>(date.month()),
                       static_cast<unsigned>(date.day()), hour, hour + 1, i % 200, i,
                       50 + i % 50);
  }
}

double cpuMs() {
  timespec ts{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
  const int64_t lines = argc > 1 ? std::stoll(argv[1]) : 100000;
  const fs::path dir = argc > 2 && argv[2][0] ? fs::path(argv[2])
                                              : fs::path(HOURBEACON_BENCH_DATA) / "tracker-import";
  const int64_t storedLines = argc > 3 ? std::stoll(argv[3]) : 0;
  fs::remove_all(dir);
  fs::create_directories(dir);
  const std::string csv = (dir / "entries.csv").string();
  const std::string earlier = (dir / "earlier.csv").string();
  writeCsv(csv, lines, 2015);
  if (storedLines > 0) writeCsv(earlier, storedLines, 1900);
  auto app = NewApp((dir / "tockly.sqlite").string(), AppOptions{.logger = bench::quietLogger()});
  if (!app) bench::die(argv[0], app.error().message);
  bench::FixedDialogs dialogs;
  (*app)->attachDesktop(&dialogs);
  if (storedLines > 0) {
    dialogs.path = earlier;
    if (auto r = (*app)->PreviewTrackerImport("Europe/Berlin"); !r) bench::die(argv[0], r.error().message);
    if (auto r = (*app)->ConfirmTrackerImport(); !r) bench::die(argv[0], r.error().message);
  }
  dialogs.path = csv;

  const auto t0 = std::chrono::steady_clock::now();
  const double c0 = cpuMs();
  auto preview = (*app)->PreviewTrackerImport("Europe/Berlin");
  const auto t1 = std::chrono::steady_clock::now();
  const double c1 = cpuMs();
  if (!preview) bench::die(argv[0], preview.error().message);
  auto done = (*app)->ConfirmTrackerImport();
  const auto t2 = std::chrono::steady_clock::now();
  const double c2 = cpuMs();
  if (!done) bench::die(argv[0], done.error().message);
  const auto ms = [](auto d) { return std::chrono::duration<double, std::milli>(d).count(); };
  std::printf("lines=%lld stored=%lld entries=%lld newProjects=%lld problems=%lld\n",
              static_cast<long long>(lines), static_cast<long long>(storedLines),
              static_cast<long long>(preview->entries),
              static_cast<long long>(preview->newProjects),
              static_cast<long long>(preview->problemCount));
  std::printf("dry run: %.0f ms (CPU %.0f ms)\nconfirm: %.0f ms (CPU %.0f ms)\n", ms(t1 - t0),
              c1 - c0, ms(t2 - t1), c2 - c1);
  return 0;
}
