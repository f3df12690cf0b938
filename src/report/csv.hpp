#pragma once
// The CSV files both exports write: UTF-8 without a byte-order mark, comma separated, every
// record ended by one line feed, and a guard that keeps spreadsheets from reading a cell as a
// formula.

#include <string>
#include <string_view>
#include <vector>

#include "core/error.hpp"
#include "core/records.hpp"
#include "core/rounding.hpp"

namespace hb {

// Puts one apostrophe in front of a text that, after leading spaces, tabs, CR and LF, begins
// with "=", "+", "-" or "@"; any other text comes back unchanged.
std::string safeCSV(std::string_view text);

// Writes every byte to a descriptor, again after an interrupted call; 0, or the errno of the
// failed write (the bytes before it are written).
int writeFully(int fd, std::string_view bytes);

// Whether a field must be written inside double quotes.
bool csvNeedsQuotes(std::string_view field);

// Appends one field in the export's dialect (quoted only where needed, inner quotes doubled).
void appendCSVField(std::string& out, std::string_view field);

// The header and entry records through a 4096-byte buffer onto an open file descriptor. The first
// failed write ends it with the system's error text; what was written stays in the file.
// When a rounding rule applies to any entry, every record ends in two more columns,
// billed_duration_seconds and billed_value_cents; otherwise the file is the plain one.
class EntryCSVWriter {
 public:
  explicit EntryCSVWriter(int fd) : fd_(fd) { buffer_.reserve(kBufferSize); }
  Status header(bool billed = false);
  Status entry(const Entry& e);
  Status entry(const Entry& e, const BilledFigures& billed);
  // Writes what the buffer still holds.
  Status flush();

  static constexpr size_t kBufferSize = 4096;

 private:
  Status record(const std::string& line);
  int fd_;
  std::string buffer_;
  std::string line_;
};

// The whole file's text for a list of entries (header included), as the writer produces it.
// With a billing whose rules round, the billed columns too (one billing row per entry).
std::string entriesCSV(const std::vector<Entry>& entries, const Billing* billing = nullptr);

}  // namespace hb
