#pragma once
// Reading another tracker's export (or this app's own CSV) into entries, without touching the
// service: the layout is recognised from the file's first bytes and its header, every record
// is read or refused with its line number and a reason, and nothing is written. The service
// keeps the outcome as a pending import until the user confirms it.

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "app/tracker_values.hpp"
#include "core/error.hpp"
#include "core/records.hpp"
#include "core/time.hpp"
#include "core/transfer_records.hpp"

namespace hb {

// The largest file an import reads.
inline constexpr int64_t kTrackerImportMaxBytes = int64_t{256} << 20;

// Layout names the preview answers.
inline constexpr const char* kLayoutHourbeacon = "hourbeacon-csv";
inline constexpr const char* kLayoutTimewarrior = "timewarrior-json";
inline constexpr const char* kLayoutColumns = "csv-columns";
inline constexpr const char* kLayoutUnrecognised = "unrecognised";

// What each column of a CSV holds; "" leaves a column out.
inline constexpr std::string_view kColumnRoles[] = {
    "date", "start", "end", "endDate", "duration", "project", "client",
    "description", "tags", "rate", "amount", "billable"};

// The user's choices for reading a file.
struct TrackerReadOptions {
  std::string timeZone;  // IANA name; "" is the computer's
  DateOrder dateOrder = DateOrder::Unset;
  std::vector<std::string> mapping;  // a role per column; empty to recognise the header
};

// One entry read from the file, before it meets the stored data.
struct ImportedEntry {
  int64_t line = 0;
  std::string projectName;
  std::string description;
  Instant start;
  Instant end;
  std::optional<int64_t> rateCents;  // none: the project's or the global rate
};

struct TrackerParse {
  std::string layout;
  std::string timeZone;                // the zone's name as the zone database spells it
  std::vector<std::string> columns;    // a CSV's header cells
  std::vector<std::string> mapping;    // the role read from each column
  bool dateOrderAmbiguous = false;     // numeric dates that fit both orders
  DateOrder dateOrder = DateOrder::Unset;
  std::vector<ImportedEntry> entries;
  std::vector<ImportProblem> problems;  // in line order
};

// Reads a whole file. Fails only for choices that cannot be used (an unknown time zone, a
// role that is not one of kColumnRoles); everything wrong with the file is a problem line
// (line 0: the file as a whole).
Result<TrackerParse> readTrackerFile(std::string_view bytes, const TrackerReadOptions& options);

// The CSV records of a text with their first lines: RFC 4180 with the given separator, any
// of CRLF, LF and CR ending a record. A quote left open is a problem at its record's line and
// ends the reading.
struct CsvRecord {
  int64_t line = 0;
  std::vector<std::string> fields;
};
struct CsvText {
  std::vector<CsvRecord> records;
  std::optional<ImportProblem> openQuote;
};
CsvText readCsvRecords(std::string_view text, char separator);
// The separator of a header line: the most frequent of ',', ';' and tab outside quotes.
char detectSeparator(std::string_view text);

// The key the projects table compares names with (ASCII letters folded).
std::string projectKey(std::string_view name);

// What a confirmed import writes: the parse set against the stored projects and entries.
struct StoredForImport {
  std::unordered_map<std::string, Project> projects;  // by projectKey
  // projectKey + "\n" + UTC start text + "\n" + UTC end text of every stored entry
  std::unordered_set<std::string> entryKeys;
  int64_t globalRateCents = 0;
};
std::string entryKey(std::string_view projectName, Instant start, Instant end);

struct ImportPlan {
  std::vector<std::string> newProjects;  // names in first-seen order
  std::vector<ImportedEntry> entries;    // without the duplicates
  int64_t duplicates = 0;
};
ImportPlan planTrackerImport(const TrackerParse& parse, const StoredForImport& stored);

}  // namespace hb
