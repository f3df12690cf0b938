/*
 * Lays out the PDF time report through a PdfWriter and returns its bytes. buildCustomizedReportPDF
 * runs layOutReport twice: first on a measuring writer that only counts pages, then on a drawing
 * writer whose footers show "Page N of M" with that count. The logo is prepared on the first run
 * and reused on the second through the shared optional. Each run draws, down the page, the header,
 * the period line, a row of summary boxes, the entry table (restarting with its header on every
 * new page) and the optional payment block. The duration, money and date formatters serve both the
 * table and the summary.
 */
#include "report/layout.hpp"
#include "core/utf8.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <optional>

extern "C" const char hb_report_font_begin[];
extern "C" const char hb_report_font_end[];

namespace hb {

namespace {

// Page geometry in millimetres: 14 + 182 + 14 makes the 210 mm width of A4, and every table and
// summary row is sized to fill the 182.
constexpr double kMargin = 14;
constexpr double kContentWidth = 182;
constexpr double kRowHeight = 8;
constexpr double kLastRowTop = 276;
// Where the automatic break falls: setAutoPageBreak(true, 16) on a 297 mm page breaks at 297 - 16
// = 281, so the row check in layOutReport tests against the same line.
constexpr double kPageBottom = 281;
constexpr double kFooterTop = 284;  // below the page break, 8 mm above the paper's edge

constexpr RGB kMuted{95, 101, 116};
constexpr RGB kDark{24, 27, 38};
constexpr RGB kHeaderText{73, 80, 94};
constexpr RGB kRowText{30, 33, 44};
constexpr RGB kLink{30, 85, 160};
constexpr RGB kBoxFill{245, 246, 249};
constexpr RGB kHeaderFill{238, 240, 245};
constexpr RGB kLine{220, 223, 230};

// Indexed by std::tm::tm_mon, which runs 0 to 11.
constexpr std::array<const char*, 12> kMonths = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                 "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

struct Column {
  const char* header;
  double width;
};
// Plain table widths: 25 + 82 + 22 + 25 + 28 = 182; a row's cells are drawn left to right in this
// order.
constexpr std::array<Column, 5> kColumns = {
    {{"DATE", 25}, {"DESCRIPTION", 82}, {"DURATION", 22}, {"RATE", 25}, {"AMOUNT", 28}}};
// With billing: worked and billed time, then the rate, worked and billed amount. The
// description gives up the room; the widths still add up to the content width.
// The rate keeps room for the highest one, "$100000.00/hr".
constexpr std::array<Column, 7> kBilledColumns = {{{"DATE", 17},
                                                   {"DESCRIPTION", 44},
                                                   {"WORKED", 18},
                                                   {"BILLED", 18},
                                                   {"RATE", 27},
                                                   {"AMOUNT", 27},
                                                   {"BILLED AMOUNT", 31}}};

template <size_t N>
constexpr double widthOf(const std::array<Column, N>& columns) {
  double sum = 0;
  for (const Column& c : columns) sum += c.width;
  return sum;
}
// A width change that no longer fills the content width fails to compile instead of misaligning
// the table.
static_assert(widthOf(kColumns) == 182 && widthOf(kBilledColumns) == 182);

void textColor(PdfWriter& pdf, RGB c) {
  pdf.setTextColor(c.r, c.g, c.b);
}

// Leaves the row colour and the 9-point font set, so rows drawn after it, including those after a
// page break, need not set them again.
void tableHeader(PdfWriter& pdf, bool billed) {
  pdf.setFillColor(kHeaderFill.r, kHeaderFill.g, kHeaderFill.b);
  textColor(pdf, kHeaderText);
  pdf.setFont("Tockly", "", 8);
  if (billed)
    for (const Column& c : kBilledColumns) pdf.cell(c.width, kRowHeight, c.header, "B", 0, 'L', true);
  else
    for (const Column& c : kColumns) pdf.cell(c.width, kRowHeight, c.header, "B", 0, 'L', true);
  pdf.ln(kRowHeight);
  textColor(pdf, kRowText);
  pdf.setFont("Tockly", "", 9);
}

}  // namespace

std::string_view reportFontData() {
  return {hb_report_font_begin, static_cast<size_t>(hb_report_font_end - hb_report_font_begin)};
}

// Whole hours, then the remaining minutes padded to two digits; leftover seconds are dropped. 3725
// s gives 3725 / 3600 = 1 and 125 / 60 = 2, so "1h 02m".
std::string pdfDuration(Int128 seconds) {
  return fmt::format("{}h {:02}m", seconds / 3600, static_cast<int>((seconds % 3600) / 60));
}

// Dollars by integer division, cents as the two-digit remainder taken without its sign: 12345
// gives "$123.45".
std::string pdfMoney(Int128 cents) {
  const int rest = static_cast<int>(cents % 100);
  return fmt::format("${}.{:02}", cents / 100, rest < 0 ? -rest : rest);
}

std::string pdfDate(Instant t) {
  const std::tm tm = localTime(t);
  return fmt::format("{} {}, {}", kMonths[tm.tm_mon], tm.tm_mday, tm.tm_year + 1900);
}

std::string pdfDay(Instant t) {
  const std::tm tm = localTime(t);
  return fmt::format("{} {}", kMonths[tm.tm_mon], tm.tm_mday);
}

// If either bound fails to parse as RFC 3339, the period gets only the generic label.
std::string reportPeriod(std::string_view startAt, std::string_view endAt) {
  if (startAt.empty() && endAt.empty()) return "All time";
  auto start = parseRFC3339(startAt);
  auto end = parseRFC3339(endAt);
  if (!start || !end) return "Selected dates";
  // The end is exclusive: the last day shown is the one of its previous second.
  return pdfDate(*start) + " - " + pdfDate(*end - std::chrono::seconds(1));
}

// splitText wraps the text to the width in the current font; when it wraps to more than one line,
// only the trimmed first line is kept, followed by "...".
std::string pdfFit(PdfWriter& pdf, std::string_view text, double width) {
  if (trimSpace(text).empty()) return "-";
  std::vector<std::string> lines = pdf.splitText(text, width);
  if (lines.empty()) return "-";
  if (lines.size() == 1) return lines.front();
  return std::string(trimSpace(lines.front())) + "...";
}

void writeSummaryCell(PdfWriter& pdf, std::string_view label, std::string_view value,
                      double width) {
  // The start is saved because each cell moves the position. The label cell (5 high, open at the
  // bottom) and the value cell below it (9 high, open at the top) form one 14-high box. The
  // position then returns to the box's top right, so the next box sits beside it.
  const double x0 = pdf.getX(), y0 = pdf.getY();
  pdf.setFillColor(kBoxFill.r, kBoxFill.g, kBoxFill.b);
  pdf.setDrawColor(kLine.r, kLine.g, kLine.b);
  pdf.setFont("Tockly", "", 8);
  textColor(pdf, kMuted);
  pdf.cell(width, 5, label, "LTR", 0, 'L', true);
  pdf.setXY(x0, y0 + 5);
  pdf.setFont("Tockly", "", 13);
  textColor(pdf, kDark);
  pdf.cell(width, 9, value, "LBR", 0, 'L', true);
  pdf.setXY(x0 + width, y0);
}

namespace {

// "Page N of M" at the foot of every page of a report of several pages, in the period line's
// colour, right-aligned in the content width below the page break.
void pageFooter(PdfWriter& pdf, int page, int pages) {
  // No footer for a one-page report, nor on any page of the measuring run, where pages is still 0.
  if (pages < 2) return;
  pdf.setFont("Tockly", "", 8);
  textColor(pdf, kMuted);
  pdf.setXY(kMargin, kFooterTop);
  pdf.cell(kContentWidth, 5, fmt::format("Page {} of {}", page, pages), "", 0, 'R');
}

// One row of the table with billing; ends at the start of the next row.
void billedRow(PdfWriter& pdf, const Entry& e, Instant start, const BilledFigures& b) {
  // Same row as the plain table, with the billed time and amount from b placed beside the worked
  // ones.
  const auto& c = kBilledColumns;
  pdf.cell(c[0].width, kRowHeight, pdfDay(start), "B", 0, 'L');
  pdf.cell(c[1].width, kRowHeight,
           pdf.measuring() ? std::string() : pdfFit(pdf, e.description, c[1].width - 2), "B", 0,
           'L');
  pdf.cell(c[2].width, kRowHeight, pdfDuration(e.durationSeconds), "B", 0, 'L');
  pdf.cell(c[3].width, kRowHeight, pdfDuration(b.seconds), "B", 0, 'L');
  pdf.cell(c[4].width, kRowHeight, pdfMoney(e.rateCents) + "/hr", "B", 0, 'L');
  pdf.cell(c[5].width, kRowHeight, pdfMoney(e.valueCents), "B", 0, 'L');
  pdf.cell(c[6].width, kRowHeight, pdfMoney(b.cents), "B", 0, 'L');
  pdf.ln(kRowHeight);
}

// One run of the layout. A measuring writer learns the number of pages, which the footers of
// the drawn document then show; the logo is prepared once, on the first run.
Result<std::string> layOutReport(PdfWriter& pdf, const ReportContent& content,
                                 std::optional<PreparedLogo>& preparedLogo, int& pages) {
  // Static, so the reference below stays valid when content.entries is null; the report then has
  // no rows and zero totals.
  static const std::vector<Entry> kNone;
  const std::vector<Entry>& entries = content.entries ? *content.entries : kNone;
  const ReportOptions& o = content.options.options;

  const Billing* billing = content.billing;
  // Rows are paired with entries by index, so billing is used only when it has exactly one row per
  // entry; otherwise the plain layout is drawn.
  const bool billed = billing && billing->rows.size() == entries.size();

  // In 128 bits: the entries of a report may hold more than 64 bits of cents together.
  Int128 seconds = 0, cents = 0, billedSeconds = 0, billedCents = 0;
  for (const Entry& e : entries) {
    seconds += e.durationSeconds;
    cents += e.valueCents;
  }
  if (billed)
    for (const BilledFigures& b : billing->rows) {
      billedSeconds += b.seconds;
      billedCents += b.cents;
    }

  // Copied into the footer lambda: 0 on the measuring run, the measured total on the drawing run.
  const int knownPages = pages;
  pdf.setFooter([&pdf, knownPages](int page) { pageFooter(pdf, page, knownPages); });
  pdf.setMargins(kMargin, kMargin, kMargin);
  pdf.setAutoPageBreak(true, 16);
  // Registered before any setFont call names "Tockly".
  pdf.addFont("Tockly", reportFontData());
  pdf.setTitle(content.title);
  pdf.setAuthor(!o.PreparedBy.empty() ? o.PreparedBy
                : !o.BrandName.empty() ? o.BrandName
                                       : "HourBeacon");
  pdf.addPage();

  double textX = kMargin, textWidth = kContentWidth;
  const bool hasLogo = content.options.logo.has_value();
  if (hasLogo) {
    // Prepared once per build: the drawing run finds it already set by the measuring run.
    if (!preparedLogo) {
      auto prepared = prepareReportLogo(*content.options.logo);
      if (!prepared) return wrap("prepare report logo", prepared.error());
      preparedLogo = std::move(*prepared);
    }
    const PreparedLogo* logo = &*preparedLogo;
    // Fits the logo into a 32 by 26 box and keeps its proportions: a 400 by 100 logo gives
    // min(0.08, 0.26) = 0.08, so it is drawn 32 by 8.
    const double factor = std::min(32.0 / logo->info.width, 26.0 / logo->info.height);
    pdf.registerImage("report-logo", logo->info.format, logo->bytes);
    pdf.image("report-logo", kMargin, kMargin, logo->info.width * factor,
              logo->info.height * factor);
    // The header text starts 8 past the logo box (14 + 32 + 8 = 54) and ends at the content's
    // right edge (54 + 142 = 196 = 14 + 182).
    textX = 54;
    textWidth = 142;
  }

  // With the raised left margin, multiCell wraps later lines back to textX instead of under the
  // logo; the margin is restored once the header is done.
  pdf.setLeftMargin(textX);
  pdf.setX(textX);
  if (!o.BrandName.empty()) {
    pdf.setFont("Tockly", "", 10);
    textColor(pdf, kMuted);
    pdf.multiCell(textWidth, 5, o.BrandName, "", 'L');
  }
  pdf.setFont("Tockly", "", 19);
  textColor(pdf, kDark);
  pdf.multiCell(textWidth, 9, content.title, "", 'L');
  if (!o.PreparedBy.empty()) {
    pdf.setFont("Tockly", "", 9);
    textColor(pdf, kMuted);
    pdf.multiCell(textWidth, 5, "Prepared by " + o.PreparedBy, "", 'L');
  }
  pdf.setLeftMargin(kMargin);
  // The logo reaches down to at most 14 + 26 = 40, so a short header is pushed below it.
  if (hasLogo && pdf.getY() < 42) pdf.setY(42);
  pdf.ln(3);

  pdf.setFont("Tockly", "", 9);
  textColor(pdf, kMuted);
  pdf.cell(kContentWidth, 6,
           reportPeriod(content.startAt, content.endAt) + "  |  Prepared " + pdfDate(content.now),
           "", 1, 'L');
  pdf.ln(5);

  // In both cases the box widths add up to 182: 36 + 36 + 37 + 37 + 36, and 60 + 61 + 61.
  if (billed) {
    writeSummaryCell(pdf, "TIME TRACKED", pdfDuration(seconds), 36);
    writeSummaryCell(pdf, "TIME BILLED", pdfDuration(billedSeconds), 36);
    writeSummaryCell(pdf, "EARNINGS (USD)", pdfMoney(cents), 37);
    writeSummaryCell(pdf, "BILLED (USD)", pdfMoney(billedCents), 37);
    writeSummaryCell(pdf, "ENTRIES", std::to_string(entries.size()), 36);
  } else {
    writeSummaryCell(pdf, "TIME TRACKED", pdfDuration(seconds), 60);
    writeSummaryCell(pdf, "EARNINGS (USD)", pdfMoney(cents), 61);
    writeSummaryCell(pdf, "ENTRIES", std::to_string(entries.size()), 61);
  }
  // The last box left the position at the top of its row; this moves past the 14-high boxes.
  pdf.ln(14);

  tableHeader(pdf, billed);
  for (size_t i = 0; i < entries.size(); ++i) {
    const Entry& e = entries[i];
    // A row that would not end above the page break would be split by the automatic break:
    // its first cell alone on a new page without the table header. It starts the new page
    // itself instead, so every page of rows begins with the header.
    if (pdf.getY() > kLastRowTop || pdf.getY() + kRowHeight > kPageBottom) {
      pdf.addPage();
      tableHeader(pdf, billed);
    }
    // A start time that does not parse ends the build with its error. The measuring run meets it
    // first, so no drawing run follows.
    const Instant start = HB_TRY(parseStoredTime(e.startedAt));
    if (billed) {
      billedRow(pdf, e, start, billing->rows[i]);
      continue;
    }
    pdf.cell(kColumns[0].width, kRowHeight, pdfDay(start), "B", 0, 'L');
    // Measuring needs the rows' places only, not their fitted texts.
    pdf.cell(kColumns[1].width, kRowHeight,
             pdf.measuring() ? std::string() : pdfFit(pdf, e.description, kColumns[1].width - 2),
             "B", 0, 'L');
    pdf.cell(kColumns[2].width, kRowHeight, pdfDuration(e.durationSeconds), "B", 0, 'L');
    pdf.cell(kColumns[3].width, kRowHeight, pdfMoney(e.rateCents) + "/hr", "B", 0, 'L');
    pdf.cell(kColumns[4].width, kRowHeight, pdfMoney(e.valueCents), "B", 0, 'L');
    pdf.ln(kRowHeight);
  }

  if (billed && !content.roundingNote.empty()) {
    pdf.ln(3);
    pdf.setFont("Tockly", "", 8);
    textColor(pdf, kMuted);
    pdf.multiCell(kContentWidth, 4.5, content.roundingNote, "", 'L');
  }

  if (!o.PaymentDetails.empty() || !o.PaymentURL.empty()) {
    pdf.setFont("Tockly", "", 10);
    // Estimated in the 10-point font set just before: a fixed 18, plus 5 per details line and 6
    // per link line. With 3 detail lines and a one-line label at y = 250, 250 + 39 = 289 passes
    // 281, so the whole block starts a new page instead of being split.
    double estimate = 18 + 5.0 * pdf.splitText(o.PaymentDetails, kContentWidth).size();
    if (!o.PaymentURL.empty())
      estimate += 6.0 * pdf.splitText(o.PaymentLabel, kContentWidth).size();
    if (pdf.getY() + estimate > kPageBottom)
      pdf.addPage();
    else
      pdf.ln(8);
    textColor(pdf, kDark);
    pdf.cell(kContentWidth, 7, "Payment information", "", 1, 'L');
    if (!o.PaymentDetails.empty()) {
      textColor(pdf, kMuted);
      pdf.multiCell(kContentWidth, 5, o.PaymentDetails, "", 'L');
    }
    if (!o.PaymentURL.empty()) {
      textColor(pdf, kLink);
      pdf.setFont("Tockly", "U", 10);
      // Each wrapped line of the label is its own cell, and each cell carries the link.
      for (const std::string& line : pdf.splitText(o.PaymentLabel, kContentWidth))
        pdf.cell(kContentWidth, 6, line, "", 1, 'L', false, o.PaymentURL);
    }
  }

  // An error the writer collected anywhere in the layout stops the build before pages are counted
  // or bytes written.
  if (auto err = pdf.error()) return wrap("build report", *err);
  if (pdf.measuring()) {
    // The measuring run only reports its page count; the caller ignores its empty string.
    pages = pdf.pageCount();
    return std::string();
  }
  auto bytes = pdf.output();
  if (!bytes) return wrap("write report", bytes.error());
  if (bytes->size() > kMaxPDFBytes)
    return fail(ErrorKind::Invalid, "This report is too large to preview.");
  return std::move(*bytes);
}

}  // namespace

Result<std::string> buildCustomizedReportPDF(const ReportContent& content) {
  // Shared by both runs: the measuring run fills them and the drawing run reads them.
  std::optional<PreparedLogo> logo;
  int pages = 0;
  PdfWriter measure(PdfWriter::Mode::Measure);
  HB_TRY(layOutReport(measure, content, logo, pages));
  PdfWriter pdf;
  return layOutReport(pdf, content, logo, pages);
}

}  // namespace hb
