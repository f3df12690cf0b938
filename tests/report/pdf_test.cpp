// The PDF report read back with poppler: positions in millimetres from the top-left corner,
// texts, pages, fonts, metadata and the payment link.

#include <sys/stat.h>

#include <cmath>
#include <fstream>
#include <regex>
#include <thread>

#include "report/layout.hpp"
#include "report/options.hpp"
#include "report/report_fonts.hpp"
#include "report/report_support.hpp"
#include "support/support.hpp"
#include "core/quoting.hpp"

namespace hb::test {
namespace {

constexpr double kTolerance = 0.35;

ReportOptions header(std::string title, std::string brand = "", std::string preparedBy = "") {
  ReportOptions o;
  o.Title = std::move(title);
  o.BrandName = std::move(brand);
  o.PreparedBy = std::move(preparedBy);
  return o;
}  // mm: poppler's boxes come from rounded font metrics

class ReportPDF : public ServiceTest {
 protected:
  void SetUp() override {
    ServiceTest::SetUp();
    app->attachDesktop(&desktop);
    clock.set("2025-04-02T10:00:00Z");
  }

  // Builds a report and reads it back.
  PdfFile build(const ReportOptions& options, const std::string& projectId = "",
                const std::string& startAt = "", const std::string& endAt = "") {
    auto bytes = must(stateOf(*app).buildCustomizedReportPDF(projectId, startAt, endAt, options));
    return PdfFile(dir.file("report-" + std::to_string(++built_) + ".pdf"), bytes);
  }

  // n entries of 1h 30m at $60/hr, a day apart and an hour after each other, newest first.
  void addEntries(const std::string& projectId, int n, const std::string& description = "Work") {
    for (int i = 0; i < n; ++i) {
      const int day = 1 + i % 28;
      const std::string start = fmt::format("2025-03-{:02}T{:02}:00:00Z", day, 8 + i / 28 % 12);
      const std::string end = fmt::format("2025-03-{:02}T{:02}:30:00Z", day, 9 + i / 28 % 12);
      makeEntry(projectId, start, end, 6000, description);
    }
  }

  // Words of the DATE column (x at the left margin plus the cell margin) on a page.
  std::vector<PdfWord> rowDates(const PdfFile& pdf, int page) {
    std::vector<PdfWord> out;
    static const std::regex month("(Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec)");
    for (const PdfWord& w : pdf.words())
      if (w.page == page && std::abs(w.xMin - 15) < kTolerance && std::regex_match(w.text, month))
        out.push_back(w);
    return out;
  }

  RecordingDesktop desktop;
  int built_ = 0;
};

TEST_F(ReportPDF, HeaderOfBrandTitleAndAuthorPutsTheFirstRowAt69AndATitleAloneAt59) {
  auto p = makeProject("Website");
  addEntries(p.id, 2);
  ReportOptions full;
  full.BrandName = "Acme Studio";
  full.Title = "March invoice";
  full.PreparedBy = "Ann Lee";
  auto pdf = build(full, p.id);
  EXPECT_NEAR(cellTop(pdf.word("Acme"), 10, 5), 14, kTolerance);
  EXPECT_NEAR(cellTop(pdf.word("March"), 19, 9), 19, kTolerance);
  EXPECT_NEAR(cellTop(pdf.word("Prepared"), 9, 5), 28, kTolerance);
  EXPECT_NEAR(cellTop(pdf.word("DATE"), 8, 8), 61, kTolerance);
  auto rows = rowDates(pdf, 1);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_NEAR(cellTop(rows[0], 9, 8), 69, kTolerance);
  EXPECT_NEAR(cellTop(rows[1], 9, 8), 77, kTolerance);

  ReportOptions titleOnly;
  titleOnly.Title = "March";
  auto plain = build(titleOnly, p.id);
  auto plainRows = rowDates(plain, 1);
  ASSERT_EQ(plainRows.size(), 2u);
  EXPECT_NEAR(cellTop(plainRows[0], 9, 8), 59, kTolerance);
}

TEST_F(ReportPDF, RowsContinueOnNewPagesUnderARepeatedHeader) {
  auto p = makeProject("Website");
  addEntries(p.id, 60);
  auto pdf = build({}, p.id);
  EXPECT_EQ(pdf.pages(), 3);
  // Page 1: rows from 59 every 8 mm while a row ends above the page break at 281 (the one at
  // 275 would not, and starts the next page with the header instead).
  auto first = rowDates(pdf, 1);
  ASSERT_EQ(first.size(), 27u);
  for (size_t i = 0; i < first.size(); ++i)
    EXPECT_NEAR(cellTop(first[i], 9, 8), 59 + 8.0 * i, kTolerance) << i;
  // Page 2: the header row at the top margin, rows from 22.
  EXPECT_NEAR(cellTop(pdf.word("DATE", 2), 8, 8), 14, kTolerance);
  auto second = rowDates(pdf, 2);
  ASSERT_EQ(second.size(), 32u);
  EXPECT_NEAR(cellTop(second.front(), 9, 8), 22, kTolerance);
  EXPECT_NEAR(cellTop(second.back(), 9, 8), 270, kTolerance);
  EXPECT_EQ(rowDates(pdf, 3).size(), 0u + 60 - 27 - 32);
  EXPECT_NEAR(cellTop(pdf.word("DATE", 3), 8, 8), 14, kTolerance);

  // With brand, title and author the rows start at 69 and the last one on the page is at 269.
  auto branded = build(header("T", "B", "P"), p.id);
  auto rows = rowDates(branded, 1);
  ASSERT_EQ(rows.size(), 26u);
  EXPECT_NEAR(cellTop(rows.back(), 9, 8), 269, kTolerance);
  EXPECT_NEAR(cellTop(rowDates(branded, 2).front(), 9, 8), 22, kTolerance);
}

TEST_F(ReportPDF, LogoIsScaledIntoItsBoxAndPushesThePeriodLineTo45) {
  const struct {
    int w, h;
    double drawnW, drawnH;
  } cases[] = {{1000, 200, 32, 6.4}, {100, 400, 6.5, 26}, {10, 10, 26, 26}};
  for (const auto& c : cases) {
    for (const std::string& bytes : {makePNG(c.w, c.h), makeJPEG(c.w, c.h)}) {
      ReportOptions o;
      o.Title = "Logo";
      o.LogoBase64 = base64Encode(bytes);
      auto pdf = build(o);
      // pdfimages lists each image with its size on the page in points... and its position is
      // not listed, so the drawn size comes from the page's image list in inches (x-ppi).
      const std::string list = run("pdfimages -list " + pdf.path());
      std::smatch m;
      static const std::regex row(R"(\n\s*1\s+0\s+image\s+(\d+)\s+(\d+)\s+\S+\s+\d+\s+\d+\s+\S+\s+\S+\s+\d+\s+\d+\s+(\d+)\s+(\d+))");
      ASSERT_TRUE(std::regex_search(list, m, row)) << list;
      EXPECT_EQ(std::stoi(m[1]), c.w);
      EXPECT_EQ(std::stoi(m[2]), c.h);
      const double wmm = c.w / std::stod(m[3]) * 25.4;
      const double hmm = c.h / std::stod(m[4]) * 25.4;
      EXPECT_NEAR(wmm, c.drawnW, 0.05 * c.drawnW) << c.w << "x" << c.h;
      EXPECT_NEAR(hmm, c.drawnH, 0.05 * c.drawnH) << c.w << "x" << c.h;
      // The header text column starts right of the logo box.
      EXPECT_NEAR(pdf.word("Logo").xMin, 55, kTolerance);
      EXPECT_NEAR(cellTop(pdf.word("All"), 9, 6), 45, kTolerance);
    }
  }
}

TEST_F(ReportPDF, SummaryTableTextsAndDocumentProperties) {
  auto p = makeProject("Website");
  // Clipped at the period's start: shows the period's first day.
  makeEntry(p.id, "2025-02-28T22:00:00Z", "2025-03-01T01:00:00Z", 0, "");
  makeEntry(p.id, "2025-03-07T09:00:00Z", "2025-03-07T10:05:00Z", 9000,
            "A long description that goes on well past the width of its column in the table "
            "and more");
  makeEntry(p.id, "2025-03-08T09:00:00Z", "2025-03-08T09:30:00Z", 9000, "first line\nsecond");
  ReportOptions o;
  o.PreparedBy = "Ann Lee";
  o.BrandName = "Acme";
  // Local midnights in Berlin (UTC+1): 1 March to 1 April 2025.
  auto pdf = build(o, p.id, "2025-02-28T23:00:00Z", "2025-03-31T22:00:00Z");
  const std::string text = pdf.pageText(1);
  EXPECT_NE(text.find("Acme Website Prepared by Ann Lee"), std::string::npos) << text;
  EXPECT_NE(text.find("Mar 1, 2025 - Mar 31, 2025 | Prepared Apr 2, 2025"), std::string::npos)
      << text;
  EXPECT_NE(text.find("TIME TRACKED EARNINGS (USD) ENTRIES 3h 35m $142.50 3"), std::string::npos)
      << text;
  EXPECT_NE(text.find("DATE DESCRIPTION DURATION RATE AMOUNT"), std::string::npos) << text;
  EXPECT_NE(text.find("Mar 8 first line... 0h 30m $90.00/hr $45.00"), std::string::npos) << text;
  EXPECT_NE(text.find("Mar 7 A long description that goes on well past the... 1h 05m "
                      "$90.00/hr $97.50"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("Mar 1 - 2h 00m $0.00/hr $0.00"), std::string::npos) << text;

  auto info = pdf.info();
  EXPECT_EQ(info["Title"], "Website");
  EXPECT_EQ(info["Author"], "Ann Lee");
  EXPECT_EQ(info["Page size"].substr(0, 19), "595.276 x 841.89 pt");
  const std::string fonts = pdf.fonts();
  EXPECT_NE(fonts.find("DejaVuSans"), std::string::npos) << fonts;
  EXPECT_TRUE(std::regex_search(fonts, std::regex(R"(\+DejaVuSans\s+CID TrueType\s+Identity-H\s+yes\s+yes)"))) << fonts;
}

TEST_F(ReportPDF, DefaultTitleAuthorAndEmptySelection) {
  auto p = makeProject("Website");
  const struct {
    ReportOptions options;
    std::string projectId, title, author;
  } cases[] = {
      {{}, "", "Time report", "HourBeacon"},
      {{}, p.id, "Website", "HourBeacon"},
      {header("   ", "Acme"), p.id, "Website", "Acme"},
      {header("Ελληνικά и кириллица", "", "Zoë"), "", "Ελληνικά и кириллица", "Zoë"},
  };
  for (const auto& c : cases) {
    auto pdf = build(c.options, c.projectId);
    auto info = pdf.info();
    EXPECT_EQ(info["Title"], c.title);
    EXPECT_EQ(info["Author"], c.author);
    EXPECT_NE(pdf.pageText(1).find(c.title), std::string::npos) << pdf.pageText(1);
    EXPECT_NE(pdf.pageText(1).find("0h 00m $0.00 0 DATE DESCRIPTION DURATION RATE AMOUNT"),
              std::string::npos)
        << pdf.pageText(1);
  }
  EXPECT_EQ(errorOf(stateOf(*app).buildCustomizedReportPDF("no-such-id", "", "", {})),
            "Project not found.");
  EXPECT_EQ(errorOf(app->PreviewPDF("", "2025-03-01T00:00:00Z", "")), "Choose a valid date range.");
  ReportOptions bad;
  bad.PaymentURL = "ftp://x";
  EXPECT_EQ(errorOf(app->PreviewCustomizedPDF("no-such-id", "", "", bad)),
            "Enter a valid http:// or https:// payment link (up to 2048 characters).");
}

TEST_F(ReportPDF, PaymentBlockWithAClickableLinkMovesWholeToANewPage) {
  auto p = makeProject("Website");
  ReportOptions o;
  o.PaymentDetails = "Bank: Example Bank\nIBAN DE00 1234 5678\nReference: March";
  o.PaymentURL = "https://pay.example.com/inv/42";

  // Few rows: the block follows the table on the first page.
  addEntries(p.id, 3);
  auto near = build(o, p.id);
  EXPECT_EQ(near.pages(), 1);
  const PdfWord heading = near.word("Payment");
  EXPECT_NEAR(cellTop(heading, 10, 7), 59 + 3 * 8 + 8, kTolerance);
  EXPECT_NEAR(cellTop(near.word("Bank:"), 10, 5), 59 + 3 * 8 + 8 + 7, kTolerance);
  EXPECT_NEAR(cellTop(near.word("Pay"), 10, 6), 59 + 3 * 8 + 8 + 7 + 15, kTolerance);
  const std::string annots = run("pdfinfo -url " + near.path());
  EXPECT_NE(annots.find("https://pay.example.com/inv/42"), std::string::npos) << annots;
  // The clickable area is the link's cell: 182 × 6 mm at x 14 (read from the annotation's
  // rectangle, in points from the bottom-left corner, which cairo rounds to whole points).
  std::ifstream in(near.path(), std::ios::binary);
  const std::string raw((std::istreambuf_iterator<char>(in)), {});
  std::smatch rect;
  ASSERT_TRUE(std::regex_search(raw, rect, std::regex(R"(/Rect \[ ?([\d.]+) ([\d.]+) ([\d.]+) ([\d.]+) ?\])")));
  constexpr double pt = 72 / 25.4;
  const double linkTop = 59 + 3 * 8 + 8 + 7 + 15;
  EXPECT_NEAR(std::stod(rect[1]), 14 * pt, 1.0);
  EXPECT_NEAR(std::stod(rect[3]), 196 * pt, 1.0);
  EXPECT_NEAR(std::stod(rect[2]), (297 - linkTop - 6) * pt, 1.0);
  EXPECT_NEAR(std::stod(rect[4]), (297 - linkTop) * pt, 1.0);

  // 26 rows end at y 267: 267 + 18 + 15 + 6 > 281, so the whole block starts a new page.
  addEntries(p.id, 23);
  auto moved = build(o, p.id);
  EXPECT_EQ(moved.pages(), 2);
  EXPECT_NEAR(cellTop(moved.word("Payment", 2), 10, 7), 14, kTolerance);
  EXPECT_NEAR(cellTop(moved.word("Pay", 2), 10, 6), 14 + 7 + 15, kTolerance);
  EXPECT_EQ(moved.pageText(2),
            "Payment information Bank: Example Bank IBAN DE00 1234 5678 Reference: March "
            "Pay online Page 2 of 2");
}

// Every script users type is drawn with real glyphs: the built-in face where it has them,
// an installed font for the rest, right-to-left text in its order, and read back in the order
// it was typed. A text as the project (the default title) and as a description cut to its
// column; the same text several times as a title that wraps over lines.
TEST_F(ReportPDF, EveryScriptIsDrawnWithAFontThatHasItAndReadsBackInItsOrder) {
  const struct {
    const char* script;
    std::string text;
    const char* font;  // the face pdffonts lists for it
  } cases[] = {
      {"Arabic", "مرحبا بالعالم", "DejaVuSans"},
      {"Hebrew", "שלום עולם", "DejaVuSans"},
      {"Japanese", "こんにちは世界", "NotoSansCJK"},
      {"Chinese", "你好世界", "NotoSansCJK"},
      {"Korean", "안녕하세요 세계", "NotoSansCJK"},
      {"Hindi", "नमस्ते दुनिया", "NotoSansDevanagari"},
      {"Thai", "สวัสดีชาวโลก", "NotoSansThai"},
      {"emoji", "Party 😀 time", "DejaVuSans"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.script);
    auto p = makeProject(c.text);
    std::string longText = c.text;
    for (int i = 0; i < 7; ++i) longText += " " + c.text;  // wider than a title line
    makeEntry(p.id, "2025-03-07T09:00:00Z", "2025-03-07T10:00:00Z", 6000, longText);
    const std::regex font(std::string(R"(\+)") + c.font + R"(\S*\s.*\byes\s+yes\s+yes)");

    auto byProject = build({}, p.id);
    EXPECT_TRUE(std::regex_search(byProject.fonts(), font)) << byProject.fonts();
    const std::string text = byProject.text();
    EXPECT_TRUE(text.starts_with(c.text + " All time")) << text;
    // The description's first line, cut with dots (a reader puts them on either side of a
    // right-to-left line).
    const size_t row = text.find("Mar 7 ");
    ASSERT_NE(row, std::string::npos) << text;
    EXPECT_NE(text.find(c.text + " " + c.text, row), std::string::npos) << text;
    EXPECT_NE(text.find("...", row), std::string::npos) << text;

    ReportOptions o;
    o.Title = longText;
    o.PreparedBy = c.text;
    auto titled = build(o, p.id);
    EXPECT_TRUE(std::regex_search(titled.fonts(), font)) << titled.fonts();
    // The title over two lines, each in its order, and the name after "Prepared by" (a reader
    // may put a right-to-left name on that line before the words of the other direction).
    const std::string titleText = titled.text();
    EXPECT_TRUE(titleText.starts_with(c.text + " " + c.text)) << titleText;
    const std::string header = titleText.substr(0, titleText.find(" All time"));
    EXPECT_NE(header.find("Prepared by"), std::string::npos) << titleText;
    size_t count = 0;
    for (size_t at = header.find(c.text); at != std::string::npos; at = header.find(c.text, at + 1))
      ++count;
    EXPECT_EQ(count, 9u) << titleText;
    EXPECT_GE(titled.word("Prepared").yMin - titled.words().front().yMin, 2 * 9 - kTolerance);
  }
}

// A report of several pages numbers them at the foot, right-aligned in the content width
// below the page break; a report of one page has no number.
TEST_F(ReportPDF, PagesOfALongReportAreNumberedAtTheirFoot) {
  auto p = makeProject("Website");
  addEntries(p.id, 60);
  auto pdf = build({}, p.id);
  ASSERT_EQ(pdf.pages(), 3);
  for (int page = 1; page <= 3; ++page) {
    SCOPED_TRACE(page);
    // Below the page break: 8 pt in a cell 5 mm high from y 284, ending at the cell margin
    // of x 196.
    std::vector<PdfWord> foot;
    for (const PdfWord& w : pdf.words())
      if (w.page == page && w.yMin > 281) foot.push_back(w);
    std::string footText;
    for (const PdfWord& w : foot) footText += (footText.empty() ? "" : " ") + w.text;
    EXPECT_EQ(footText, fmt::format("Page {} of 3", page));
    ASSERT_FALSE(foot.empty());
    EXPECT_NEAR(cellTop(foot.front(), 8, 5), 284, kTolerance);
    EXPECT_NEAR(foot.back().xMax, 195, kTolerance);
    // The rows above keep their places: the last one ends above the page break.
    EXPECT_LT(cellTop(rowDates(pdf, page).back(), 9, 8) + 8, 281 + kTolerance);
  }

  auto single = build({}, p.id, "2025-03-01T00:00:00Z", "2025-03-03T00:00:00Z");
  EXPECT_EQ(single.pages(), 1);
  EXPECT_EQ(single.pageText(1).find("Page"), std::string::npos) << single.pageText(1);
}

TEST_F(ReportPDF, LayoutFormats) {
  EXPECT_EQ(pdfDuration(0), "0h 00m");
  EXPECT_EQ(pdfDuration(3900), "1h 05m");
  EXPECT_EQ(pdfDuration(27 * 3600 + 30 * 60 + 59), "27h 30m");
  EXPECT_EQ(pdfMoney(0), "$0.00");
  EXPECT_EQ(pdfMoney(9500), "$95.00");
  EXPECT_EQ(pdfMoney(175750), "$1757.50");
  EXPECT_EQ(pdfMoney(7), "$0.07");
  // The report's totals: 10,600 entries of the whole calendar at the highest rate are more
  // cents than 64 bits hold.
  EXPECT_EQ(pdfMoney(Int128(10600) * 876494159997222), "$92908380959705532.00");
  EXPECT_EQ(pdfDuration(Int128(10600) * 315537897599), "929083809597h 03m");
  EXPECT_EQ(reportPeriod("", ""), "All time");
  EXPECT_EQ(reportPeriod("2025-03-01T00:00:00Z", ""), "Selected dates");
  EXPECT_EQ(reportPeriod("yesterday", "2025-03-01T00:00:00Z"), "Selected dates");
  // Berlin midnights, end exclusive.
  EXPECT_EQ(reportPeriod("2025-02-28T23:00:00Z", "2025-03-31T22:00:00Z"),
            "Mar 1, 2025 - Mar 31, 2025");
}

TEST(PdfFit, CutsToOneLineOfTheColumn) {
  PdfWriter pdf;
  pdf.addFont("Tockly", reportFontData());
  pdf.setFont("Tockly", "", 9);
  const std::string longText(200, 'x');
  const struct {
    std::string in, out;
  } cases[] = {
      {"", "-"},
      {" \t\n ", "-"},
      {"Short", "Short"},
      {" kept as is ", " kept as is "},
      {"first\nsecond", "first..."},
      {" first \n second", "first..."},
  };
  for (const auto& c : cases) EXPECT_EQ(pdfFit(pdf, c.in, 80), c.out) << quote(c.in);
  const std::string cut = pdfFit(pdf, longText, 80);
  ASSERT_TRUE(cut.ends_with("..."));
  const std::string kept = cut.substr(0, cut.size() - 3);
  EXPECT_EQ(kept, std::string(kept.size(), 'x'));
  EXPECT_LE(pdf.stringWidth(kept), 78);
  EXPECT_GT(pdf.stringWidth(kept + "x"), 78);
}

TEST(PdfWriterSplit, BreaksAtSpacesAndInsideLongWords) {
  PdfWriter pdf;
  pdf.addFont("Tockly", reportFontData());
  pdf.setFont("Tockly", "", 10);
  const double w = pdf.stringWidth("aaaa bbbb") + 2 + 0.01;  // fits exactly, cell margins included
  EXPECT_EQ(pdf.splitText("aaaa bbbb", w), (std::vector<std::string>{"aaaa bbbb"}));
  EXPECT_EQ(pdf.splitText("aaaa bbbb cc", w), (std::vector<std::string>{"aaaa bbbb", "cc"}));
  // A word wider than the line: as many characters as fit, then the rest.
  const std::string word(40, 'm');
  auto parts = pdf.splitText(word, w);
  ASSERT_GT(parts.size(), 1u);
  std::string joined;
  for (size_t i = 0; i < parts.size(); ++i) {
    joined += parts[i];
    EXPECT_LE(pdf.stringWidth(parts[i]), w - 2);
    if (i + 1 < parts.size()) {
      EXPECT_GT(pdf.stringWidth(parts[i] + "m"), w - 2);
    }
  }
  EXPECT_EQ(joined, word);
  EXPECT_EQ(pdf.splitText("one\n\ntwo\n", w), (std::vector<std::string>{"one", "", "two"}));
  EXPECT_TRUE(pdf.splitText("", w).empty());
}

// A word wider than the line is broken between whole characters as users see them: a letter
// keeps its marks and an emoji sequence stays whole, in every script.
TEST(PdfWriterSplit, LongWordsBreakBetweenGraphemeClusters) {
  PdfWriter pdf;
  pdf.addFont("Tockly", reportFontData());
  pdf.setFont("Tockly", "", 10);
  const struct {
    const char* script;
    std::string word;
    std::vector<std::string> marks;  // characters a line must not start with
  } cases[] = {
      {"Hindi", "नमस्तेदुनियानमस्तेदुनियानमस्तेदुनिया", {"\u094D", "\u0947", "\u093E", "\u093F", "\u0941"}},
      {"Thai", "สวัสดีชาวโลกสวัสดีชาวโลกสวัสดีชาวโลก", {"\u0E31", "\u0E35", "\u0E35", "\u0E34"}},
      {"Arabic", "مرحبابالعالممرحبابالعالممرحبابالعالم", {}},
      {"emoji", "👩‍💻👩‍💻👩‍💻👩‍💻👩‍💻👩‍💻👩‍💻👩‍💻👩‍💻👩‍💻", {"\u200D", "💻"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.script);
    const double w = pdf.stringWidth(c.word) / 3 + 2;
    auto parts = pdf.splitText(c.word, w);
    ASSERT_GE(parts.size(), 3u);
    std::string joined;
    for (const std::string& part : parts) {
      joined += part;
      EXPECT_FALSE(part.empty());
      for (const std::string& mark : c.marks) EXPECT_FALSE(part.starts_with(mark)) << part;
    }
    EXPECT_EQ(joined, c.word);
  }
}

// The built-in face answers to its private family name, and only it: an installed copy of the
// same font keeps its own name, so reports look alike on every machine.
TEST(ReportFonts, TheBuiltInFaceIsTheOnlyOneUnderItsFamilyName) {
  const ReportFontConfig fonts = must(reportFontConfig(reportFontData()));
  EXPECT_EQ(must(reportFontConfig(reportFontData())).family, fonts.family);  // registered once
  FcPattern* pattern = FcPatternCreate();
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(fonts.family.c_str()));
  FcObjectSet* objects = FcObjectSetBuild(FC_FILE, FC_FAMILY, nullptr);
  FcFontSet* found = FcFontList(fonts.config, pattern, objects);
  ASSERT_NE(found, nullptr);
  ASSERT_EQ(found->nfont, 1);
  FcChar8* file = nullptr;
  ASSERT_EQ(FcPatternGetString(found->fonts[0], FC_FILE, 0, &file), FcResultMatch);
  EXPECT_TRUE(std::string(reinterpret_cast<const char*>(file)).starts_with("/proc/self/fd/"));
  std::ifstream in(reinterpret_cast<const char*>(file), std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), {});
  EXPECT_TRUE(bytes == reportFontData());
  FcFontSetDestroy(found);
  FcObjectSetDestroy(objects);
  FcPatternDestroy(pattern);
}

TEST(ReportPDFThreads, ReportsBuiltAtTheSameTimeAreWholeAndAlike) {
  std::vector<Entry> entries(40);
  for (size_t i = 0; i < entries.size(); ++i)
    entries[i] = {"e", "p", "P", "Παράδειγμα " + std::to_string(i), "2025-03-07T09:00:00Z",
                  "2025-03-07T10:00:00Z", 3600, 6000, 6000};
  ReportContent c;
  c.entries = &entries;
  c.title = "Parallel";
  c.options.logo = makePNG(40, 20);
  c.now = *parseRFC3339("2025-04-02T10:00:00Z");
  const std::string expected = must(buildCustomizedReportPDF(c));
  std::vector<std::string> got(4);
  {
    std::vector<std::jthread> threads;
    for (auto& out : got)
      threads.emplace_back([&] {
        for (int k = 0; k < 5; ++k) out = buildCustomizedReportPDF(c).value_or("failed");
      });
  }
  // The same input gives the same document, apart from its creation date and file id.
  auto strip = [](std::string pdf) {
    pdf = std::regex_replace(pdf, std::regex(R"(/CreationDate \([^)]*\))"), "");
    return std::regex_replace(pdf, std::regex(R"(/ID \[[^\]]*\])"), "");
  };
  for (const auto& pdf : got) EXPECT_EQ(strip(pdf), strip(expected));
}

TEST(ReportPDFText, AStrayByteInAStoredTextShowsAsAReplacementCharacter) {
  std::vector<Entry> entries = {{"e", "p", "P", "caf\xe9 au lait", "2025-03-07T09:00:00Z",
                                 "2025-03-07T10:00:00Z", 3600, 6000, 6000}};
  ReportContent c;
  c.entries = &entries;
  c.title = "Bytes \xff\xfe";
  c.now = *parseRFC3339("2025-04-02T10:00:00Z");
  TempDir dir;
  PdfFile pdf(dir.file("bytes.pdf"), must(buildCustomizedReportPDF(c)));
  const std::string text = pdf.pageText(1);
  EXPECT_NE(text.find("Bytes \uFFFD\uFFFD"), std::string::npos) << text;
  EXPECT_NE(text.find("caf\uFFFD au lait"), std::string::npos) << text;
  EXPECT_EQ(pdf.info()["Title"], "Bytes \uFFFD\uFFFD");
}

class SavingPDF : public ReportPDF {};

TEST_F(SavingPDF, RefusesWhatIsNotAPreviewedPDFBeforeAskingForAPath) {
  const std::string again = "The report could not be saved. Create a new preview and try again.";
  const struct {
    const char* name;
    std::string text;
    std::string error;
  } cases[] = {
      {"empty", "", again},
      {"not base64", "%PDF-1.5 plain", again},
      {"too short", base64Encode("%PDF"), again},
      {"not a PDF", base64Encode("<html>%PDF-1.5</html>"), again},
      {"over the limit", std::string(kMaxPDFBase64 + 1, 'A'), "This report is too large to save."},
  };
  for (const auto& c : cases) EXPECT_EQ(errorOf(app->SavePDF(c.text)), c.error) << c.name;
  EXPECT_TRUE(desktop.calls().empty());
}

TEST_F(SavingPDF, WritesThePreviewOwnerOnlyAndCancelWritesNothing) {
  const std::string preview = must(app->PreviewPDF("", "", ""));
  const std::string path = dir.file("saved.pdf");
  std::ofstream(path) << "an older file";
  chmod(path.c_str(), 0644);
  desktop.dialogAnswers = {path};
  EXPECT_EQ(must(app->SavePDF(preview)), path);
  EXPECT_EQ(desktop.lastSave.title, "Save report");
  EXPECT_EQ(desktop.lastSave.defaultName, "tockly-report.pdf");
  EXPECT_EQ(desktop.lastSave.filter.patterns, std::vector<std::string>{"*.pdf"});
  std::ifstream in(path, std::ios::binary);
  const std::string written((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(written, *base64Decode(preview));
  struct stat st{};
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  for (const std::string answer : {"", "error:cancelled by user"}) {
    desktop.dialogAnswers = {answer};
    EXPECT_EQ(must(app->SavePDF(preview)), "");
  }
  desktop.dialogAnswers = {dir.file("no/such/dir/report.pdf")};
  EXPECT_EQ(errorOf(app->SavePDF(preview)), "save report: create " +
                                                dir.file("no/such/dir/report.pdf") +
                                                ": No such file or directory");
  // The written file cannot replace a folder: the write fails and leaves nothing behind.
  std::filesystem::create_directory(dir.file("folder.pdf"));
  desktop.dialogAnswers = {dir.file("folder.pdf")};
  EXPECT_EQ(errorOf(app->SavePDF(preview)),
            "save report: rename " + dir.file("folder.pdf") + ": Is a directory");
  for (const auto& f : std::filesystem::directory_iterator(dir.path()))
    EXPECT_FALSE(f.path().filename().string().starts_with("folder.pdf.")) << f.path();
}

}  // namespace
}  // namespace hb::test
