/*
 * Turns entries into CSV records. safeCSV prefixes formula-like text, appendCSVField quotes where
 * csvNeedsQuotes says so, and appendEntry joins one entry's fields. EntryCSVWriter streams records
 * through a fixed buffer onto a descriptor, while entriesCSV builds the same text in memory.
 */
#include "report/csv.hpp"

#include <cerrno>
#include <cstring>
#include <unistd.h>

#include "core/money.hpp"
#include "core/utf8.hpp"

namespace hb {

std::string safeCSV(std::string_view text) {
  size_t i = 0;
  while (i < text.size() &&
         (text[i] == ' ' || text[i] == '\t' || text[i] == '\r' || text[i] == '\n'))
    ++i;
  // Leading whitespace is only skipped for the test and is kept in the result: " =1" becomes "'
  // =1".
  if (i < text.size() &&
      (text[i] == '=' || text[i] == '+' || text[i] == '-' || text[i] == '@')) {
    std::string out;
    out.reserve(text.size() + 1);
    out += '\'';
    out += text;
    return out;
  }
  return std::string(text);
}

int writeFully(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      // An interrupted call is retried; a partial write advances by the n bytes written.
      if (errno == EINTR) continue;
      return errno;
    }
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return 0;
}

bool csvNeedsQuotes(std::string_view field) {
  if (field.empty()) return false;
  // "\." alone is the end-of-data marker of some database loaders.
  if (field == "\\.") return true;
  if (field.find_first_of(",\"\r\n") != std::string_view::npos) return true;
  const Utf8Char first = decodeUtf8(field, 0);
  // A field whose first character decodes to a Unicode space is quoted; an invalid first byte is
  // not.
  return first.valid && isUnicodeSpace(first.cp);
}

void appendCSVField(std::string& out, std::string_view field) {
  if (!csvNeedsQuotes(field)) {
    out += field;
    return;
  }
  out += '"';
  for (char c : field) {
    // Inner quotes are doubled: a"b becomes "a""b".
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
}

namespace {

void appendEntry(std::string& line, const Entry& e) {
  appendCSVField(line, e.projectId);
  line += ',';
  // Only the name and the description go through safeCSV; ids and timestamps are written as they
  // are.
  appendCSVField(line, safeCSV(e.projectName));
  line += ',';
  appendCSVField(line, safeCSV(e.description));
  line += ',';
  appendCSVField(line, e.startedAt);
  line += ',';
  appendCSVField(line, e.endedAt);
  line += ',';
  line += std::to_string(e.durationSeconds);
  line += ',';
  line += std::to_string(e.rateCents);
  // The currency column is always the literal USD.
  line += ",USD,";
  line += std::to_string(e.valueCents);
}

void appendBilled(std::string& line, const BilledFigures& b) {
  line += ',';
  line += std::to_string(b.seconds);
  line += ',';
  line += std::to_string(b.cents);
}

constexpr std::string_view kHeader =
    "project_id,project_name,description,started_at_utc,ended_at_utc,duration_seconds,"
    "rate_cents_per_hour,currency,value_cents";
constexpr std::string_view kBilledHeader = ",billed_duration_seconds,billed_value_cents";

}  // namespace

Status EntryCSVWriter::header(bool billed) {
  line_.assign(kHeader);
  if (billed) line_ += kBilledHeader;
  line_ += '\n';
  return record(line_);
}

Status EntryCSVWriter::entry(const Entry& e) {
  line_.clear();
  appendEntry(line_, e);
  line_ += '\n';
  return record(line_);
}

Status EntryCSVWriter::entry(const Entry& e, const BilledFigures& billed) {
  line_.clear();
  appendEntry(line_, e);
  appendBilled(line_, billed);
  line_ += '\n';
  return record(line_);
}

Status EntryCSVWriter::record(const std::string& line) {
  std::string_view rest = line;
  while (!rest.empty()) {
    // A line longer than the room left is split across flushes. With 4000 bytes buffered, a
    // 200-byte line puts 96 bytes in, flushes, and leaves 104 buffered until the next record or
    // flush.
    const size_t room = kBufferSize - buffer_.size();
    const size_t take = std::min(room, rest.size());
    buffer_.append(rest.substr(0, take));
    rest.remove_prefix(take);
    if (buffer_.size() == kBufferSize) {
      if (auto st = flush(); !st) return st;
    }
  }
  return {};
}

Status EntryCSVWriter::flush() {
  if (buffer_.empty()) return {};
  if (int err = writeFully(fd_, buffer_); err != 0) {
    // A failed write ends the export; nothing of the buffer is tried again.
    buffer_.clear();
    return fail(ErrorKind::Internal, std::string("write: ") + std::strerror(err));
  }
  buffer_.clear();
  return {};
}

std::string entriesCSV(const std::vector<Entry>& entries, const Billing* billing) {
  // The billed columns appear only with a non-null billing whose anyRounded is set; rows is then
  // indexed by entry position.
  const bool billed = billing && billing->anyRounded;
  std::string out(kHeader);
  if (billed) out += kBilledHeader;
  out += '\n';
  for (size_t i = 0; i < entries.size(); ++i) {
    appendEntry(out, entries[i]);
    if (billed) appendBilled(out, billing->rows[i]);
    out += '\n';
  }
  return out;
}

}  // namespace hb
