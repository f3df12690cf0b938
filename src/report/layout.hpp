#pragma once
// The PDF report: header with optional logo, brand, title and author line, the period, three
// summary boxes, the entry table over as many A4 pages as needed, and the payment block; a
// report of several pages shows "Page N of M" at the foot of each.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.hpp"
#include "core/records.hpp"
#include "core/rounding.hpp"
#include "core/time.hpp"
#include "core/money.hpp"
#include "report/options.hpp"
#include "report/pdf_writer.hpp"

namespace hb {

// What a report is made of once the options are checked and the entries selected.
struct ReportContent {
  const std::vector<Entry>* entries = nullptr;
  std::string title;  // already defaulted: the user's, the project's name or "Time report"
  ValidatedReportOptions options;
  std::string startAt, endAt;
  Instant now;  // the "Prepared" date
  // Set when a rounding rule applies to an entry: the table and the summary then show worked
  // and billed figures side by side, and the note naming the rules stands under the table.
  const Billing* billing = nullptr;
  std::string roundingNote;
};

// The PDF's bytes, or "prepare report logo: …", "build report: …", "write report: …", a time
// stamp that doesn't parse, or "This report is too large to preview." above 32 MiB.
Result<std::string> buildCustomizedReportPDF(const ReportContent& content);

// "All time", "Selected dates", or the first and the last day of the period in local time.
std::string reportPeriod(std::string_view startAt, std::string_view endAt);
// "%dh %02dm" and "$%d.%02d".
std::string pdfDuration(Int128 seconds);
std::string pdfMoney(Int128 cents);
// "Mar 7, 2025" and "Mar 7" in local time.
std::string pdfDate(Instant t);
std::string pdfDay(Instant t);
// One line of text that fits the width in the writer's current font.
std::string pdfFit(PdfWriter& pdf, std::string_view text, double width);
// One summary box (label over value) at the current position; ends at its top right corner.
void writeSummaryCell(PdfWriter& pdf, std::string_view label, std::string_view value, double width);

// The font built into the binary, registered as "Tockly".
std::string_view reportFontData();

}  // namespace hb
