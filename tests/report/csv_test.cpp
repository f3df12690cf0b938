// The CSV dialect, the formula guard and the two exports through the save dialog.

#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <fmt/format.h>

#include "report/csv.hpp"
#include "support/file_size_limit.hpp"
#include "support/support.hpp"
#include "core/quoting.hpp"

namespace hb::test {
namespace {

// Reads the whole file in binary mode, so the comparisons see every byte as written.
std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Text is guarded when its first character after leading space, tab, CR or LF starts a formula, as
// =, @, + and - do here. The apostrophe goes in front of the whole text, so " -5" becomes "' -5".
// An = sign later in the text, as in "a=b", is left alone.
TEST(SafeCSV, GuardsTextThatASpreadsheetWouldReadAsAFormula) {
  const struct {
    std::string in, out;
  } cases[] = {
      {"=SUM(A1)", "'=SUM(A1)"},
      {"@home", "'@home"},
      {"+1", "'+1"},
      {" -5", "' -5"},
      {"\t\r\n=x", "'\t\r\n=x"},
      {"a=b", "a=b"},
      {"", ""},
      {"plain", "plain"},
      // Only space, tab, CR and LF are skipped before the check.
      {"\u00a0=x", "\u00a0=x"},
  };
  // quote(c.in) prints the input escaped when a case fails, so control characters stay visible.
  for (const auto& c : cases) EXPECT_EQ(safeCSV(c.in), c.out) << quote(c.in);
}

// A field is quoted when it holds a comma, a double quote, CR or LF, when it starts with a space
// (U+3000 included), or when it is exactly "\." Inner quotes are doubled. A trailing space is not
// quoted. "-5" passes unchanged because appendCSVField applies no formula guard; that is safeCSV's
// job.
TEST(CSVField, QuotesOnlyWhereNeeded) {
  const struct {
    std::string in, out;
  } cases[] = {
      {"plain", "plain"},
      {"", ""},
      {"a,b", "\"a,b\""},
      {"say \"hi\"", "\"say \"\"hi\"\"\""},
      {"two\nlines", "\"two\nlines\""},
      {"cr\rhere", "\"cr\rhere\""},
      {" leading space", "\" leading space\""},
      {"\u3000ideographic space", "\"\u3000ideographic space\""},
      {"\\.", "\"\\.\""},
      {"\\.x", "\\.x"},
      {"trailing space ", "trailing space "},
      {"-5", "-5"},
  };
  for (const auto& c : cases) {
    std::string out;
    appendCSVField(out, c.in);
    EXPECT_EQ(out, c.out) << quote(c.in);
  }
}

// Fixture whose RecordingDesktop answers the save dialog from dialogAnswers and records its title,
// default name and filter in lastSave.
class CSVExport : public ServiceTest {
 protected:
  void SetUp() override {
    ServiceTest::SetUp();
    app->attachDesktop(&desktop);
  }
  RecordingDesktop desktop;
};

// Worked values: the 30-minute entry at 10100 cents per hour gives 1800 seconds and 10100 × 1800 /
// 3600 = 5050 cents. The entry ending at 10:00:00.5 gives 3600 whole seconds, yet its end time is
// written as stored. The March 11 entry comes first. The project name is guarded to "'@Client,
// Inc." and then quoted for its comma. The description's quotes are doubled and its newline stays
// inside the quotes.
TEST_F(CSVExport, WritesTheHeaderAndOneGuardedRecordPerEntryNewestFirst) {
  auto p = makeProject("@Client, Inc.", 10100);
  makeEntry(p.id, "2025-03-10T09:00:00Z", "2025-03-10T09:30:00Z", 10100, "=SUM(A1)");
  makeEntry(p.id, "2025-03-11T09:00:00Z", "2025-03-11T10:00:00.5Z", 7500,
            "said \"hi\"\nthen left");
  const std::string path = dir.file("out.csv");
  desktop.dialogAnswers = {path};

  EXPECT_EQ(must(app->ExportCSV()), path);

  EXPECT_EQ(desktop.lastSave.title, "Export time entries");
  EXPECT_EQ(desktop.lastSave.defaultName, "tockly-entries.csv");
  EXPECT_EQ(desktop.lastSave.filter.name, "*.csv");
  EXPECT_EQ(desktop.lastSave.filter.patterns, std::vector<std::string>{"*.csv"});
  EXPECT_EQ(readFile(path),
            "project_id,project_name,description,started_at_utc,ended_at_utc,duration_seconds,"
            "rate_cents_per_hour,currency,value_cents\n" +
                p.id + ",\"'@Client, Inc.\",\"said \"\"hi\"\"\nthen left\","
                "2025-03-11T09:00:00Z,2025-03-11T10:00:00.5Z,3600,7500,USD,7500\n" +
                p.id + ",\"'@Client, Inc.\",'=SUM(A1),"
                "2025-03-10T09:00:00Z,2025-03-10T09:30:00Z,1800,10100,USD,5050\n");
  // The written file must have mode 0600, readable and writable by its owner alone.
  struct stat st{};
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// The 09:00–11:00 entry is clipped to the period starting at 10:00, so it reports 3600 seconds and
// 7500 cents. The entry that ends on March 9 falls outside and is dropped. The old file is longer
// than the new content and has mode 0644. The result must hold none of its tail and must end with
// mode 0600, so the file is replaced, not overwritten in place.
TEST_F(CSVExport, ReportExportClipsToThePeriodAndReplacesAnExistingFile) {
  auto p = makeProject("Alpha");
  makeEntry(p.id, "2025-03-10T09:00:00Z", "2025-03-10T11:00:00Z", 7500, "overlaps");
  makeEntry(p.id, "2025-03-09T09:00:00Z", "2025-03-09T10:00:00Z", 7500, "before");
  const std::string path = dir.file("report.csv");
  std::ofstream(path) << "old content that is longer than what the export writes ......."
                         "........................................................\n"
                         "........................................................\n"
                         "........................................................\n";
  chmod(path.c_str(), 0644);
  desktop.dialogAnswers = {path};

  EXPECT_EQ(must(app->ExportReportCSV(p.id, "2025-03-10T10:00:00Z", "2025-03-11T00:00:00Z")),
            path);
  EXPECT_EQ(desktop.lastSave.defaultName, "tockly-report.csv");
  EXPECT_EQ(readFile(path),
            "project_id,project_name,description,started_at_utc,ended_at_utc,duration_seconds,"
            "rate_cents_per_hour,currency,value_cents\n" +
                p.id + ",Alpha,overlaps,2025-03-10T10:00:00Z,2025-03-10T11:00:00Z,3600,7500,USD,7500\n");
  struct stat st{};
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// With no entries, the file still gets the header line and nothing else.
TEST_F(CSVExport, NoMatchingEntriesWritesTheHeaderAlone) {
  const std::string path = dir.file("empty.csv");
  desktop.dialogAnswers = {path};
  EXPECT_EQ(must(app->ExportReportCSV("", "2025-03-10T00:00:00Z", "2025-03-11T00:00:00Z")), path);
  EXPECT_EQ(readFile(path),
            "project_id,project_name,description,started_at_utc,ended_at_utc,duration_seconds,"
            "rate_cents_per_hour,currency,value_cents\n");
}

// No answer or "cancelled by user" gives an empty path and no error. Any other "error:" answer
// becomes the error text. A period with only a start, or with its end before its start, is refused
// with the date-range message. A file in a directory that does not exist reports open's error with
// the path.
TEST_F(CSVExport, CancelOrAFailedStepWritesNothing) {
  auto p = makeProject("Alpha");
  makeEntry(p.id, "2025-03-10T09:00:00Z", "2025-03-10T11:00:00Z");
  const struct {
    std::vector<std::string> answers;
    std::string startAt, endAt;
    std::string result;  // the path, or the error after "!"
  } cases[] = {
      {{}, "", "", ""},
      {{"error:cancelled by user"}, "", "", ""},
      {{"error:the portal went away"}, "", "", "!the portal went away"},
      {{dir.file("bad-period.csv")}, "2025-03-10T00:00:00Z", "", "!Choose a valid date range."},
      {{dir.file("bad-period.csv")}, "2025-03-11T00:00:00Z", "2025-03-10T00:00:00Z",
       "!Choose a valid date range."},
      {{dir.file("missing/dir.csv")}, "", "",
       "!open " + dir.file("missing/dir.csv") + ": No such file or directory"},
  };
  for (const auto& c : cases) {
    desktop.dialogAnswers = c.answers;
    auto got = app->ExportReportCSV("", c.startAt, c.endAt);
    if (c.result.starts_with("!"))
      EXPECT_EQ(errorOf(got), c.result.substr(1));
    else
      EXPECT_EQ(must(got), c.result);
  }
  // Neither refused period created the chosen file.
  EXPECT_FALSE(std::filesystem::exists(dir.file("bad-period.csv")));
}

// Each description is 2000 double quotes, which double to 4000 and are wrapped in quotes. Forty
// entries come to about 160 KB, far past the 64 KiB file-size limit. So every export fails part
// way through writing.
TEST_F(CSVExport, AnExportThatFailsPartWayLeavesTheChosenFileAsItWas) {
  auto p = makeProject("Alpha");
  // Quotes double in the file: 40 entries come to about 160 KB of CSV, well past the limit.
  for (int i = 0; i < 40; ++i) {
    // Days cycle through 1 to 28, and hours are i % 9, a single digit, so "T0" plus that digit is
    // always a valid two-digit hour.
    const std::string day = fmt::format("2025-03-{:02}", 1 + i % 28);
    makeEntry(p.id, day + "T0" + std::to_string(i % 9) + ":00:00Z",
              day + "T0" + std::to_string(i % 9) + ":30:00Z", 7500, std::string(2000, '"'));
  }
  const std::string old = "project_id,old export\nkept,byte for byte\n" + std::string(500, 'x');
  constexpr rlim_t kLimit = 64 * 1024;
  const struct {
    const char* method;
    std::string file;
    bool existing;
  } cases[] = {
      {"ExportCSV", "entries.csv", true},
      {"ExportReportCSV", "report.csv", true},
      {"ExportCSV", "new.csv", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.method + std::string(" ") + c.file);
    const std::string path = dir.file(c.file);
    if (c.existing) {
      std::ofstream(path, std::ios::binary) << old;
      ASSERT_EQ(chmod(path.c_str(), 0644), 0);
    }
    desktop.dialogAnswers = {path};
    Result<std::string> got;
    {
      // The limit applies only inside this block, so the checks below and the later successful
      // export run without it.
      FileSizeLimit limit(kLimit);
      ASSERT_TRUE(limit.ok());
      got = std::string(c.method) == "ExportCSV" ? app->ExportCSV()
                                                  : app->ExportReportCSV("", "", "");
    }
    // Both exports report the failed write as "write: File too large".
    EXPECT_EQ(errorOf(got), "write: File too large");
    // An existing target keeps its old bytes and its 0644 mode, and a new target is not created.
    // So the export writes elsewhere and puts the file in place only after it has all been
    // written.
    if (c.existing) {
      EXPECT_EQ(readFile(path), old);
      struct stat st{};
      ASSERT_EQ(stat(path.c_str(), &st), 0);
      EXPECT_EQ(st.st_mode & 0777, 0644u);
    } else {
      EXPECT_FALSE(std::filesystem::exists(path));
    }
  }
  // No temporary is left beside the targets.
  std::vector<std::string> left;
  // Only names containing ".csv" are collected; sorting makes the comparison independent of
  // directory order.
  for (const auto& f : std::filesystem::directory_iterator(dir.path()))
    if (f.path().filename().string().find(".csv") != std::string::npos)
      left.push_back(f.path().filename().string());
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"entries.csv", "report.csv"}));

  // With room again the same export replaces the old file whole.
  desktop.dialogAnswers = {dir.file("entries.csv")};
  // Without the limit, the same export writes all 40 entries and replaces the file, which is now
  // larger than the old limit.
  ASSERT_EQ(must(app->ExportCSV()), dir.file("entries.csv"));
  EXPECT_GT(std::filesystem::file_size(dir.file("entries.csv")), kLimit);
}

TEST(EntryCSVWriter, AFailedWriteIsTheExportsError) {
  // Every write to /dev/full fails with ENOSPC.
  std::FILE* full = std::fopen("/dev/full", "w");
  ASSERT_NE(full, nullptr);
  EntryCSVWriter writer(fileno(full));
  Entry e{"id", "p", "Project", std::string(5000, 'x'), "a", "b", 1, 2, 3};
  // The header fits in the writer's buffer, so no write reaches the file yet and header()
  // succeeds.
  ASSERT_TRUE(writer.header());
  auto st = writer.entry(e);  // more than the buffer: this one reaches the file
  // The failed write's errno becomes the entry's error text, prefixed with "write: ".
  EXPECT_EQ(errorOf(st), "write: No space left on device");
  std::fclose(full);
}

}  // namespace
}  // namespace hb::test
