// Report building without a database: the PDF of 10,000 entries, the largest report under the
// 32 MiB cap with its memory peak, the CSV writing of 100,000 entries, and the rows of 100,000
// entries with and without a rounding rule.
//
//   hourbeacon_report_bench [Google Benchmark flags]      (bench/run_report.sh runs it)

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spng.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "core/rounding.hpp"
#include "report/csv.hpp"
#include "report/layout.hpp"
#include "report/options.hpp"

using namespace hb;

namespace {

// Eight descriptions cycled by entry index: short and long text, Greek and Cyrillic letters, an
// empty one, and one with quotes and a line break, so every report and CSV case below meets each
// of these shapes.
const char* const kDescriptions[] = {
    "Homepage redesign: hero section and navigation",
    "Client call about the spring campaign",
    "Bug fixing in the checkout flow, payment provider timeouts and retry logic",
    "Code review",
    "Προσχέδιο για τον πελάτη",
    "Подготовка отчёта для клиента",
    "",
    "Invoice #4242 follow-up, \"urgent\", see notes\nsecond line",
};

// Builds n entries that go back in time from one fixed instant, three hours apart, spread over 200
// projects; the same n always gives the same entries.
std::vector<Entry> makeEntries(int n) {
  std::vector<Entry> out;
  out.reserve(n);
  const Instant newest = *parseRFC3339("2025-06-30T17:00:00Z");
  for (int i = 0; i < n; ++i) {
    Entry e;
    e.id = "e" + std::to_string(i);
    // The suffix is always twelve digits for project numbers 0 to 199: i = 205 gives project 5 and
    // the suffix 100000000005.
    e.projectId = "3f1c2a9e-8d4b-4c6a-9e2f-" + std::to_string(100000000000 + i % 200);
    e.projectName = "Project " + std::to_string(i % 200);
    e.description = kDescriptions[i % std::size(kDescriptions)];
    const Instant start = newest - std::chrono::hours(3 * i);
    // Durations run from 1800 to 10799 seconds (i = 1 gives 1837, i = 244 gives 1800 + 9028 % 9000
    // = 1828), so an entry never reaches the next start 10800 seconds later.
    const Instant end = start + std::chrono::seconds(1800 + (i * 37) % 9000);
    e.startedAt = timestamp(start);
    e.endedAt = timestamp(end);
    e.durationSeconds = wholeSeconds(start, end);
    // The rate cycles through seven values from 5000 to 12500 cents in steps of 1250: i = 3 gives
    // 8750.
    e.rateCents = 5000 + (i % 7) * 1250;
    e.valueCents = valueCents(e.durationSeconds, e.rateCents);
    out.push_back(std::move(e));
  }
  return out;
}

// Encodes a 600 × 240 image of one opaque colour as PNG in memory and returns its bytes; the pixel
// buffer is 600 × 240 × 4 = 576,000 bytes.
std::string logoPNG() {
  spng_ctx* ctx = spng_ctx_new(SPNG_CTX_ENCODER);
  spng_set_option(ctx, SPNG_ENCODE_TO_BUFFER, 1);
  spng_ihdr ihdr{};
  ihdr.width = 600;
  ihdr.height = 240;
  ihdr.bit_depth = 8;
  ihdr.color_type = SPNG_COLOR_TYPE_TRUECOLOR_ALPHA;
  spng_set_ihdr(ctx, &ihdr);
  std::vector<unsigned char> px(600 * 240 * 4);
  for (size_t i = 0; i < px.size(); i += 4) px[i] = 30, px[i + 1] = 85, px[i + 2] = 160, px[i + 3] = 255;
  spng_encode_image(ctx, px.data(), px.size(), SPNG_FMT_PNG, SPNG_ENCODE_FINALIZE);
  size_t len = 0;
  int err = 0;
  void* buf = spng_get_png_buffer(ctx, &len, &err);
  std::string out(static_cast<const char*>(buf), len);
  // The encoder's buffer belongs to the caller, so it is copied into the string before it is
  // freed.
  free(buf);
  spng_ctx_free(ctx);
  return out;
}

// The returned content only points at `entries`, so the caller's vector must outlive it; the fixed
// `now` keeps the output independent of the clock.
ReportContent content(const std::vector<Entry>& entries) {
  ReportOptions o;
  o.Title = "Website relaunch";
  o.BrandName = "Northwind Design Studio";
  o.PreparedBy = "Ann Lee";
  o.PaymentDetails = "Bank: Example Bank\nIBAN DE00 1234 5678 9012 3456 78";
  o.PaymentURL = "https://pay.example.com/inv/42";
  o.LogoBase64 = base64Encode(logoPNG());
  ReportContent c;
  c.entries = &entries;
  c.title = o.Title;
  c.options = *validateReportOptions(o);
  c.now = *parseRFC3339("2025-07-01T09:00:00Z");
  return c;
}

// Builds the PDF each iteration; the first failure marks the case with its message and ends it.
// The counter gives the last PDF's size in MB of 10^6 bytes.
void BM_ReportPDF(benchmark::State& state) {
  const auto entries = makeEntries(static_cast<int>(state.range(0)));
  const ReportContent c = content(entries);
  size_t bytes = 0;
  for (auto _ : state) {
    auto pdf = buildCustomizedReportPDF(c);
    if (!pdf) {
      state.SkipWithError(pdf.error().message.c_str());
      return;
    }
    bytes = pdf->size();
    benchmark::DoNotOptimize(pdf->data());
  }
  state.counters["pdf_MB"] = static_cast<double>(bytes) / 1e6;
}
BENCHMARK(BM_ReportPDF)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();

// The largest report under the cap, built in a child process so that its peak resident size
// is its own: the counters give the PDF's size and how much the build added to the peak.
void BM_LargestReportPDF(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  for (auto _ : state) {
    int fds[2];
    if (pipe(fds) != 0) return state.SkipWithError("pipe");
    // The child builds the report and writes three doubles down the pipe: the PDF size, or -1 on
    // failure, the growth of its peak in bytes, and its CPU seconds.
    const pid_t pid = fork();
    if (pid == 0) {
      close(fds[0]);
      const auto entries = makeEntries(n);
      const ReportContent c = content(entries);
      rusage before{};
      getrusage(RUSAGE_SELF, &before);
      auto pdf = buildCustomizedReportPDF(c);
      rusage after{};
      getrusage(RUSAGE_SELF, &after);
      auto cpu = [](const rusage& r) {
        return static_cast<double>(r.ru_utime.tv_sec + r.ru_stime.tv_sec) +
               static_cast<double>(r.ru_utime.tv_usec + r.ru_stime.tv_usec) / 1e6;
      };
      // ru_maxrss counts KiB here, so a rise from 100,000 to 150,000 KiB gives 51,200,000 bytes,
      // reported as 51.2 peak_added_MB.
      double result[3] = {pdf ? static_cast<double>(pdf->size()) : -1.0,
                          (after.ru_maxrss - before.ru_maxrss) * 1024.0, cpu(after) - cpu(before)};
      (void)!write(fds[1], result, sizeof result);
      // _exit ends the child without running the exit handlers and stdio flushing inherited from
      // the parent.
      _exit(0);
    }
    // The parent closes its write end, then waits on the read until the child writes its three
    // values.
    close(fds[1]);
    double result[3] = {0, 0, 0};
    (void)!read(fds[0], result, sizeof result);
    close(fds[0]);
    waitpid(pid, nullptr, 0);
    if (result[0] < 0) return state.SkipWithError("build failed (over the cap?)");
    state.counters["pdf_MB"] = result[0] / 1e6;
    state.counters["peak_added_MB"] = result[1] / 1e6;
    state.counters["peak_per_pdf_byte"] = result[1] / result[0];
    state.counters["build_cpu_s"] = result[2];
  }
}
// One iteration per size, each in a fresh child, with 100,000 and 450,000 entries.
BENCHMARK(BM_LargestReportPDF)->Arg(100000)->Arg(450000)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// Each iteration truncates and rewrites one per-process temporary file; the writer stops at the
// first failing step, and the file's final size gives csv_MB before it is removed.
void BM_ExportCSVWriting(benchmark::State& state) {
  const auto entries = makeEntries(static_cast<int>(state.range(0)));
  const std::string path =
      (std::filesystem::temp_directory_path() / ("hourbeacon-bench-" + std::to_string(getpid()) + ".csv"))
          .string();
  for (auto _ : state) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    EntryCSVWriter writer(fd);
    Status st = writer.header();
    for (size_t i = 0; st && i < entries.size(); ++i) st = writer.entry(entries[i]);
    if (st) st = writer.flush();
    ::close(fd);
    if (!st) return state.SkipWithError(st.error().message.c_str());
  }
  state.counters["csv_MB"] = static_cast<double>(std::filesystem::file_size(path)) / 1e6;
  std::filesystem::remove(path);
}
BENCHMARK(BM_ExportCSVWriting)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();

// A report's rows after the selection: the billing under a rule and the CSV text of 100,000
// entries. Arg 1 is the rule: 0 none (the plain report), 1 up to 15 minutes for each entry,
// 2 to the nearest 6 minutes for each project's day. Rounding must stay within 1.5 times the
// plain report's time.
void BM_ReportRowsWithRounding(benchmark::State& state) {
  // Arg 0 is the entry count; any rule number other than 1 or 2 keeps the default rules.
  const auto entries = makeEntries(static_cast<int>(state.range(0)));
  RoundingRules rules;
  if (state.range(1) == 1) rules.defaultRule = RoundingRule{"up", 15, "entry"};
  if (state.range(1) == 2) rules.defaultRule = RoundingRule{"nearest", 6, "day"};
  const RuleBook book(rules);
  size_t bytes = 0;
  for (auto _ : state) {
    auto billing = billEntries(entries, book);
    if (!billing) return state.SkipWithError(billing.error().message.c_str());
    // The CSV text is built from the entries together with the billing just computed under the
    // rule.
    const std::string csv = entriesCSV(entries, &*billing);
    bytes = csv.size();
    benchmark::DoNotOptimize(csv.data());
  }
  state.counters["csv_MB"] = static_cast<double>(bytes) / 1e6;
}
BENCHMARK(BM_ReportRowsWithRounding)
    ->Args({100000, 0})
    ->Args({100000, 1})
    ->Args({100000, 2})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

// Supplies a main that reads Google Benchmark's flags and runs every case registered above.
BENCHMARK_MAIN();
