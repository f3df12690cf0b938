// Reports under rounding rules: the CSV and the PDF show billed figures beside the worked ones
// only when a rule applies to a shown entry, and are otherwise the files they always were.

#include <fmt/format.h>

#include <fstream>
#include <sstream>

#include "report/csv.hpp"
#include "report/layout.hpp"
#include "report/report_support.hpp"
#include "support/support.hpp"

namespace hb::test {
namespace {

std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

class RoundedReport : public ServiceTest {
 protected:
  void SetUp() override {
    ServiceTest::SetUp();
    app->attachDesktop(&desktop);
    clock.set("2025-04-02T10:00:00Z");
    alpha = makeProject("Alpha");
    beta = makeProject("Beta");
    makeEntry(alpha.id, "2025-03-10T09:00:00Z", "2025-03-10T09:20:01Z", 10100, "Design review");
    makeEntry(alpha.id, "2025-03-10T13:00:00Z", "2025-03-10T13:07:00Z", 10100, "Call");
    makeEntry(beta.id, "2025-03-11T09:00:00Z", "2025-03-11T09:44:00Z", 6000, "Fixes");
  }

  std::string exportReport(const std::string& projectId) {
    const std::string path = dir.file("report-" + std::to_string(++files_) + ".csv");
    desktop.dialogAnswers = {path};
    EXPECT_EQ(must(app->ExportReportCSV(projectId, "", "")), path);
    return slurp(path);
  }

  PdfFile pdf(const std::string& projectId) {
    auto bytes = must(stateOf(*app).buildCustomizedReportPDF(projectId, "", "", ReportOptions{}));
    return PdfFile(dir.file("report-" + std::to_string(++files_) + ".pdf"), bytes);
  }

  RecordingDesktop desktop;
  Project alpha, beta;
  int files_ = 0;
};

TEST_F(RoundedReport, CSVAddsBilledColumnsOnlyWhenARuleAppliesToAShownEntry) {
  const std::string plainAlpha = entriesCSV(must(stateOf(*app).reportEntries(alpha.id, "", "")));
  const std::string plainAll = entriesCSV(must(stateOf(*app).reportEntries("", "", "")));
  EXPECT_EQ(exportReport(alpha.id), plainAlpha);

  // A rule for Beta alone: Alpha's report is the plain file, byte for byte.
  must(app->SetRoundingRule(beta.id, RoundingRule{"up", 15, "entry"}));
  EXPECT_EQ(exportReport(alpha.id), plainAlpha);
  // The export of every entry never carries billing.
  desktop.dialogAnswers = {dir.file("all.csv")};
  must(app->ExportCSV());
  EXPECT_EQ(slurp(dir.file("all.csv")), plainAll);

  // All projects shown: Beta's rule applies, every record gets the two columns, Alpha's with
  // its worked figures.
  const auto rows = must(app->GetReportEntries("", "", ""));
  const std::string billed = exportReport("");
  std::istringstream lines(billed);
  std::string line;
  std::getline(lines, line);
  EXPECT_EQ(line,
            "project_id,project_name,description,started_at_utc,ended_at_utc,duration_seconds,"
            "rate_cents_per_hour,currency,value_cents,billed_duration_seconds,billed_value_cents");
  std::istringstream plainLines(plainAll);
  std::string plainLine;
  std::getline(plainLines, plainLine);
  for (const auto& r : rows) {
    ASSERT_TRUE(std::getline(lines, line));
    ASSERT_TRUE(std::getline(plainLines, plainLine));
    EXPECT_EQ(line, fmt::format("{},{},{}", plainLine, r.billedDurationSeconds, r.billedValueCents));
  }
  EXPECT_FALSE(std::getline(lines, line));
  // Beta's 44 minutes bill 45 at $60: $45.00; Alpha's rows bill what they worked.
  EXPECT_NE(billed.find(",2640,6000,USD,4400,2700,4500\n"), std::string::npos) << billed;
  EXPECT_NE(billed.find(",420,10100,USD,1178,420,1178\n"), std::string::npos) << billed;

  // Off again: the plain file.
  must(app->SetRoundingRule(beta.id, std::nullopt));
  EXPECT_EQ(exportReport(""), plainAll);
}

TEST_F(RoundedReport, PDFShowsWorkedAndBilledSideBySideWithTotalsOfTheRowsAndTheRuleNoted) {
  const std::string plainText = pdf("").text();
  const std::string plainAlpha = pdf(alpha.id).text();
  must(app->SetRoundingRule(alpha.id, RoundingRule{"off", 15, "entry"}));
  must(app->SetRoundingRule("", RoundingRule{"up", 15, "entry"}));
  // The default rounds, but Alpha's own rule is off: Alpha's PDF reads as before.
  EXPECT_EQ(pdf(alpha.id).text(), plainAlpha);
  EXPECT_EQ(plainAlpha.find("BILLED"), std::string::npos);

  must(app->SetRoundingRule(alpha.id, RoundingRule{"nearest", 6, "day"}));
  const auto rows = must(app->GetReportEntries("", "", ""));
  int64_t worked = 0, billed = 0, workedCents = 0, billedCents = 0;
  for (const auto& r : rows) {
    worked += r.durationSeconds;
    billed += r.billedDurationSeconds;
    workedCents += r.valueCents;
    billedCents += r.billedValueCents;
  }
  ASSERT_NE(worked, billed);
  auto file = pdf("");
  const std::string text = file.pageText(1);
  EXPECT_NE(text.find(fmt::format(
                "TIME TRACKED TIME BILLED EARNINGS (USD) BILLED (USD) ENTRIES {} {} {} {} 3",
                pdfDuration(worked), pdfDuration(billed), pdfMoney(workedCents),
                pdfMoney(billedCents))),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("DATE DESCRIPTION WORKED BILLED RATE AMOUNT BILLED AMOUNT"),
            std::string::npos)
      << text;
  // Alpha's day of 27m 01s to the nearest 6 minutes bills 30m, carried by the 13:00 call.
  EXPECT_NE(text.find("Mar 10 Call 0h 07m 0h 09m $101.00/hr $11.78 $16.81"), std::string::npos)
      << text;
  EXPECT_NE(text.find("Mar 10 Design review 0h 20m 0h 20m $101.00/hr $33.69 $33.69"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("Mar 11 Fixes 0h 44m 0h 45m $60.00/hr $44.00 $45.00"), std::string::npos)
      << text;
  // The rules in the order of their first row, newest first.
  EXPECT_NE(file.text().find("Billed time is rounded up to 15 minutes for each entry (Beta); "
                             "rounded to the nearest 6 minutes for each project’s daily total "
                             "(Alpha)."),
            std::string::npos)
      << file.text();
  // Every word of the table stays inside the content width.
  for (const PdfWord& w : file.words()) EXPECT_LE(w.xMax, 196.3) << w.text;
  EXPECT_NE(plainText, file.text());
}

}  // namespace
}  // namespace hb::test
