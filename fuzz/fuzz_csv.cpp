// The CSV export's cells: the formula guard puts one apostrophe before exactly the texts a
// spreadsheet would run, and every written field reads back as the text it was given.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "report/csv.hpp"

namespace {

[[noreturn]] void failed(const char* what, std::string_view input) {
  std::fprintf(stderr, "%s: %.*s\n", what, int(input.size()), input.data());
  std::abort();
}

bool runsAsFormula(std::string_view text) {
  size_t i = text.find_first_not_of(" \t\r\n");
  return i != std::string_view::npos &&
         (text[i] == '=' || text[i] == '+' || text[i] == '-' || text[i] == '@');
}

// One field as a reader of the dialect takes it: quoted with inner quotes doubled, or as is.
bool readField(std::string_view field, std::string& out) {
  out.clear();
  if (field.empty() || field.front() != '"') {
    if (field.find_first_of(",\"\r\n") != std::string_view::npos) return false;
    out.assign(field);
    return true;
  }
  if (field.size() < 2 || field.back() != '"') return false;
  for (size_t i = 1; i + 1 < field.size(); ++i) {
    if (field[i] == '"') {
      if (i + 2 >= field.size() || field[i + 1] != '"') return false;
      ++i;
    }
    out += field[i];
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  std::string guarded = hb::safeCSV(input);
  if (runsAsFormula(input) ? guarded != "'" + std::string(input) : guarded != input)
    failed("formula guard", input);

  std::string field;
  hb::appendCSVField(field, guarded);
  std::string read;
  if (!readField(field, read) || read != guarded) failed("field does not read back", input);
  if (!guarded.empty() && (field.front() == '"') != hb::csvNeedsQuotes(guarded))
    failed("quoting disagrees with csvNeedsQuotes", input);

  hb::Entry e;
  e.description = std::string(input);
  std::string file = hb::entriesCSV({e});
  if (file.empty() || file.back() != '\n') failed("a file without a final line feed", input);
  return 0;
}
