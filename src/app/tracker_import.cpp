/*
 * Turns a Timewarrior JSON export or a CSV file into ImportedEntry values and line-numbered
 * problems, then sets them against stored data. readTrackerFile strips a UTF-8 byte order mark,
 * refuses NUL bytes, and sends text whose first non-space byte is '[' to the JSON reader. Other
 * text is split into CSV records with a guessed separator: a header matching kOwnHeader with no
 * user mapping goes to readOwnCsv, anything else gets roles from synonyms or the user's mapping
 * and goes to readColumnsCsv. Every reader ends each entry in keep, which trims and checks it;
 * planTrackerImport then drops duplicates by entryKey and lists the projects not yet stored.
 */
#include "app/tracker_import.hpp"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>

#include "core/limits.hpp"
#include "core/money.hpp"
#include "core/utf8.hpp"

namespace hb {

namespace {

// The cap for another tracker's entry length, used both by entryProblem and for a CSV duration
// cell.
constexpr int64_t kDaySeconds = 24 * 3600;

// Byte by byte through std::tolower; serves header matching, the own-header check and projectKey.
std::string lowerAscii(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// A header cell as the synonyms below spell it: lower case, words split by single spaces,
// a trailing note in brackets dropped ("Duration (h)" is "duration").
std::string headerWords(std::string_view cell) {
  std::string s = lowerAscii(trimSpace(cell));
  // The bracket is cut only when '(' is not the first character, so a cell of just "(h)" stays
  // whole; "duration (h)" becomes "duration " and the trailing space goes below.
  if (auto open = s.find('('); open != std::string::npos && open > 0) s.resize(open);
  std::string out;
  for (char c : s) {
    // Runs of separators become one space and leading ones vanish because out is still empty:
    // "Start__Time" gives "start time", "end-date" gives "end date".
    if (c == '_' || c == '-' || c == '.' || c == ' ' || c == '\t') {
      if (!out.empty() && out.back() != ' ') out += ' ';
    } else {
      out += c;
    }
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

// One header spelling (as headerWords writes it) and the role from kColumnRoles it stands for.
struct Synonym {
  std::string_view words;
  std::string_view role;
};
// recognise takes the first entry here whose words match and whose role is still free, so the
// order decides ties; "time" alone counts as a duration.
constexpr std::array kSynonyms = {
    Synonym{"date", "date"},           Synonym{"day", "date"},
    Synonym{"start date", "date"},     Synonym{"work date", "date"},
    Synonym{"start", "start"},         Synonym{"start time", "start"},
    Synonym{"started", "start"},       Synonym{"started at", "start"},
    Synonym{"begin", "start"},         Synonym{"from", "start"},
    Synonym{"time from", "start"},     Synonym{"start datetime", "start"},
    Synonym{"end", "end"},             Synonym{"end time", "end"},
    Synonym{"stop", "end"},            Synonym{"stop time", "end"},
    Synonym{"ended", "end"},           Synonym{"ended at", "end"},
    Synonym{"finish", "end"},          Synonym{"to", "end"},
    Synonym{"time to", "end"},         Synonym{"end datetime", "end"},
    Synonym{"end date", "endDate"},    Synonym{"stop date", "endDate"},
    Synonym{"duration", "duration"},   Synonym{"hours", "duration"},
    Synonym{"time spent", "duration"}, Synonym{"length", "duration"},
    Synonym{"time", "duration"},       Synonym{"project", "project"},
    Synonym{"project name", "project"}, Synonym{"client", "client"},
    Synonym{"customer", "client"},     Synonym{"client name", "client"},
    Synonym{"description", "description"}, Synonym{"note", "description"},
    Synonym{"notes", "description"},   Synonym{"comment", "description"},
    Synonym{"task", "description"},    Synonym{"activity", "description"},
    Synonym{"tags", "tags"},           Synonym{"tag", "tags"},
    Synonym{"labels", "tags"},         Synonym{"rate", "rate"},
    Synonym{"hourly rate", "rate"},    Synonym{"billable rate", "rate"},
    Synonym{"rate per hour", "rate"},  Synonym{"amount", "amount"},
    Synonym{"billable amount", "amount"}, Synonym{"value", "amount"},
    Synonym{"billable", "billable"},   Synonym{"is billable", "billable"},
};

// The header this app's export writes, compared lower-cased with the first nine header cells;
// readOwnCsv reads fields 1 to 4 and 6 by position and ignores the rest.
constexpr std::array<std::string_view, 9> kOwnHeader = {
    "project_id",          "project_name", "description", "started_at_utc", "ended_at_utc",
    "duration_seconds",    "rate_cents_per_hour", "currency", "value_cents"};

// An empty role leaves the column out, so it is always accepted.
bool knownRole(std::string_view role) {
  return role.empty() || std::find(std::begin(kColumnRoles), std::end(kColumnRoles), role) !=
                             std::end(kColumnRoles);
}

void problem(TrackerParse& out, int64_t line, std::string reason) {
  out.problems.push_back({line, std::move(reason)});
}

// The first line of a text (for the separator), up to 64 KiB.
std::string_view firstLine(std::string_view text) {
  // Quotes are tracked so a line break inside a quoted header cell does not end the line; at most
  // 65536 bytes are looked at.
  bool quoted = false;
  const size_t end = std::min<size_t>(text.size(), 1 << 16);
  for (size_t i = 0; i < end; ++i) {
    if (text[i] == '"') quoted = !quoted;
    else if (!quoted && (text[i] == '\n' || text[i] == '\r')) return text.substr(0, i);
  }
  return text.substr(0, end);
}

// A cell this app's own export guarded against spreadsheets, as it was before the guard.
std::string unguarded(std::string_view cell) {
  // The apostrophe is dropped only when the first non-space character after it is = + - or @:
  // "'=1" becomes "=1", "' =x" becomes " =x", and "'abc" keeps its apostrophe.
  if (cell.size() >= 2 && cell[0] == '\'') {
    size_t i = 1;
    while (i < cell.size() &&
           (cell[i] == ' ' || cell[i] == '\t' || cell[i] == '\r' || cell[i] == '\n'))
      ++i;
    if (i < cell.size() && (cell[i] == '=' || cell[i] == '+' || cell[i] == '-' || cell[i] == '@'))
      return std::string(cell.substr(1));
  }
  return std::string(cell);
}

// A cell quoted in a problem message: trimmed, cut to 40 bytes, with repairUtf8 mending a
// character split by the cut, and an ellipsis added.
std::string shown(std::string_view cell) {
  std::string s(trimSpace(cell));
  if (s.size() > 40) {
    s.resize(40);
    s = repairUtf8(s) + "…";
  }
  return s;
}

// The checks every entry passes whatever its layout; a reason, or "" when it can be imported.
// Entries of this app's own export were accepted by it once, however long; another tracker's
// entry over a day is taken for a misread file.
std::string entryProblem(const ImportedEntry& e, bool dayLimit) {
  // The checks run in this order and only the first failing one is reported.
  if (e.projectName.empty()) return "The project is empty.";
  if (e.projectName.size() > limits::kMaxName)
    return "The project name is longer than 120 characters.";
  if (e.description.size() > limits::kMaxDescription)
    return "The description is longer than 2,000 characters.";
  if (e.end < e.start) return "The end is before the start.";
  if (e.end == e.start) return "The entry has no length.";
  // The range is checked before the day limit, so an instant out of range is reported as such
  // whatever the length.
  if (e.start < firstInstant() || e.end >= endOfInstants()) return kInstantRangeMessage;
  // dayLimit is false only for this app's own export.
  if (dayLimit && wholeSeconds(e.start, e.end) > kDaySeconds)
    return "The entry is longer than 24 hours.";
  // An end that endSortingAfter would move, given the start as stored text, is refused with this
  // message.
  if (endSortingAfter(timestamp(e.start), e.end) != e.end)
    return "The end is less than a second after the start.";
  // No rate skips the check; an explicit rate of 0 is checked like any other.
  if (e.rateCents && !rateWithinLimit(*e.rateCents)) return kRateTooHighMessage;
  return {};
}

// Trimming comes first, so a project of only spaces is refused as empty and the stored names carry
// no outer spaces.
void keep(TrackerParse& out, ImportedEntry e, bool dayLimit = true) {
  e.projectName = std::string(trimSpace(e.projectName));
  e.description = std::string(trimSpace(e.description));
  if (auto why = entryProblem(e, dayLimit); !why.empty()) {
    problem(out, e.line, std::move(why));
    return;
  }
  out.entries.push_back(std::move(e));
}

// ---- Timewarrior's JSON export

// The line on which each element of the top-level array begins.
std::vector<int64_t> elementLines(std::string_view text) {
  std::vector<int64_t> lines;
  int64_t line = 1;
  int depth = 0;
  bool inString = false, escaped = false, awaiting = true;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    // Counted before the string test so a line break anywhere moves the count.
    if (c == '\n') ++line;
    if (inString) {
      if (escaped) escaped = false;
      else if (c == '\\') escaped = true;
      else if (c == '"') inString = false;
      continue;
    }
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n') continue;
    if (depth == 1 && awaiting && c != ']') {
      lines.push_back(line);
      awaiting = false;
    }
    if (c == '"') inString = true;
    else if (c == '[' || c == '{') ++depth;
    else if (c == ']' || c == '}') --depth;
    else if (c == ',' && depth == 1) awaiting = true;
  }
  return lines;
}

void readTimewarrior(std::string_view text, TrackerParse& out) {
  out.layout = kLayoutTimewarrior;
  nlohmann::json doc;
  try {
    doc = nlohmann::json::parse(text);
  } catch (const nlohmann::json::parse_error& e) {
    // The parse error's byte offset gives the reported line: one more than the line breaks before
    // it.
    const auto upTo = text.substr(0, std::min<size_t>(e.byte, text.size()));
    problem(out, 1 + std::count(upTo.begin(), upTo.end(), '\n'),
            "The file is not valid JSON, so nothing in it can be read.");
    return;
  }
  if (!doc.is_array()) {
    problem(out, 1, "The file holds no list of intervals.");
    return;
  }
  const auto lines = elementLines(text);
  for (size_t i = 0; i < doc.size(); ++i) {
    const auto& v = doc[i];
    const int64_t line = i < lines.size() ? lines[i] : 0;
    if (!v.is_object()) {
      problem(out, line, "This interval is not an object.");
      continue;
    }
    // Only string values count; a missing key or a number gives nullopt.
    const auto text = [&](const char* key) -> std::optional<std::string> {
      auto it = v.find(key);
      if (it == v.end() || !it->is_string()) return std::nullopt;
      return it->get<std::string>();
    };
    auto startText = text("start");
    auto start = startText ? readCompactUTC(*startText) : std::nullopt;
    if (!start) {
      problem(out, line, "The start time can't be read.");
      continue;
    }
    auto endText = text("end");
    // A missing end means a still-open interval, reported apart from an end that can't be read.
    if (!endText) {
      problem(out, line, "This interval is still open, so it is skipped.");
      continue;
    }
    auto end = readCompactUTC(*endText);
    if (!end) {
      problem(out, line, "The end time can't be read.");
      continue;
    }
    std::vector<std::string> tags;
    if (auto it = v.find("tags"); it != v.end() && it->is_array())
      for (const auto& t : *it)
        if (t.is_string()) tags.push_back(t.get<std::string>());
    if (tags.empty()) {
      problem(out, line, "This interval has no tag to name its project.");
      continue;
    }
    ImportedEntry e;
    e.line = line;
    // The first tag names the project; without a non-blank annotation the other tags, joined by
    // single spaces, become the description: ["Acme","call","design"] gives project "Acme",
    // description "call design".
    e.projectName = tags[0];
    if (auto note = text("annotation"); note && !trimSpace(*note).empty()) {
      e.description = *note;
    } else {
      for (size_t t = 1; t < tags.size(); ++t) {
        if (t > 1) e.description += ' ';
        e.description += tags[t];
      }
    }
    e.start = *start;
    e.end = *end;
    keep(out, std::move(e));
  }
}

// ---- CSV

// The column of each role, -1 where none holds it.
struct Roles {
  // Role name to column index, as built by rolesOf.
  std::unordered_map<std::string, int> column;
  int at(std::string_view role) const {
    auto it = column.find(std::string(role));
    return it == column.end() ? -1 : it->second;
  }
};

// emplace keeps the first column when a user's mapping gives one role to two columns.
Roles rolesOf(const std::vector<std::string>& mapping) {
  Roles r;
  for (size_t i = 0; i < mapping.size(); ++i)
    if (!mapping[i].empty()) r.column.emplace(mapping[i], static_cast<int>(i));
  return r;
}

// Each header cell gets at most one role and each role at most one column, the leftmost matching
// one; a second "Start" or a "Begin" after it gets "".
std::vector<std::string> recognise(const std::vector<std::string>& header) {
  std::vector<std::string> mapping(header.size());
  std::unordered_set<std::string_view> taken;
  for (size_t i = 0; i < header.size(); ++i) {
    const std::string words = headerWords(header[i]);
    for (const auto& s : kSynonyms) {
      if (s.words == words && !taken.contains(s.role)) {
        mapping[i] = std::string(s.role);
        taken.insert(s.role);
        break;
      }
    }
  }
  return mapping;
}

// The least a column layout needs: a project, a start, and an end or a duration.
bool usable(const Roles& r) {
  return r.at("start") >= 0 && (r.at("end") >= 0 || r.at("duration") >= 0) &&
         r.at("project") >= 0;
}

// An unmapped role (-1) or a short record reads as an empty cell.
std::string_view cellAt(const CsvRecord& rec, int column) {
  if (column < 0 || static_cast<size_t>(column) >= rec.fields.size()) return {};
  return rec.fields[static_cast<size_t>(column)];
}

bool blank(const CsvRecord& rec) {
  return std::all_of(rec.fields.begin(), rec.fields.end(),
                     [](const std::string& f) { return trimSpace(f).empty(); });
}

// Record 0 is the header. More than nine fields are allowed, fewer are not, and the entries skip
// the 24-hour limit.
void readOwnCsv(const std::vector<CsvRecord>& records, TrackerParse& out) {
  for (size_t r = 1; r < records.size(); ++r) {
    const CsvRecord& rec = records[r];
    if (blank(rec)) continue;
    if (rec.fields.size() < kOwnHeader.size()) {
      problem(out, rec.line,
              fmt::format("This line has {} fields; the header has {}.", rec.fields.size(),
                          kOwnHeader.size()));
      continue;
    }
    // Both are parsed first, so when both fail only the start is reported.
    auto start = parseRFC3339(rec.fields[3]);
    auto end = parseRFC3339(rec.fields[4]);
    if (!start) {
      problem(out, rec.line, fmt::format("The start “{}” can't be read.", shown(rec.fields[3])));
      continue;
    }
    if (!end) {
      problem(out, rec.line, fmt::format("The end “{}” can't be read.", shown(rec.fields[4])));
      continue;
    }
    ImportedEntry e;
    e.line = rec.line;
    e.projectName = unguarded(rec.fields[1]);
    e.description = unguarded(rec.fields[2]);
    e.start = *start;
    e.end = *end;
    auto rate = rec.fields[6];
    int64_t cents = 0;
    const auto [p, ec] = std::from_chars(rate.data(), rate.data() + rate.size(), cents);
    // The whole cell must be a non-negative integer: "1500" is read, "15.00" stops at '.' and "-5"
    // or an empty cell fails.
    if (ec != std::errc() || p != rate.data() + rate.size() || cents < 0) {
      problem(out, rec.line, fmt::format("The rate “{}” can't be read.", shown(rate)));
      continue;
    }
    e.rateCents = cents;
    keep(out, std::move(e), false);
  }
}

// A start or end: a whole date-time in its own cell, or a clock time on the date column's day.
std::optional<Instant> instantOf(std::string_view cell, std::string_view dateCell, DateOrder order,
                                 const LocalZone& zone) {
  // A full date-time in the cell wins; otherwise a clock time is put on the date cell's day, so
  // without a date column a bare clock time can't be read.
  if (auto at = readDateTime(cell, order, zone)) return at;
  auto clock = readClock(cell);
  if (!clock) return std::nullopt;
  auto date = readDate(dateCell, order, nullptr);
  if (!date) return std::nullopt;
  return zone.instant(*date, *clock);
}

void readColumnsCsv(const std::vector<CsvRecord>& records, const Roles& roles, DateOrder order,
                    const LocalZone& zone, TrackerParse& out) {
  const int cDate = roles.at("date"), cStart = roles.at("start"), cEnd = roles.at("end"),
            cEndDate = roles.at("endDate"), cDuration = roles.at("duration"),
            cProject = roles.at("project"), cDescription = roles.at("description"),
            cTags = roles.at("tags"), cRate = roles.at("rate"), cAmount = roles.at("amount"),
            cBillable = roles.at("billable");
  // Unlike the own export, every data record must have exactly the header's number of fields.
  const size_t width = records.empty() ? 0 : records[0].fields.size();
  for (size_t r = 1; r < records.size(); ++r) {
    const CsvRecord& rec = records[r];
    if (blank(rec)) continue;
    if (rec.fields.size() != width) {
      problem(out, rec.line,
              fmt::format("This line has {} fields; the header has {}.", rec.fields.size(), width));
      continue;
    }
    if (!std::all_of(rec.fields.begin(), rec.fields.end(),
                     [](const std::string& f) { return isValidUtf8(f); })) {
      problem(out, rec.line, "This line is not UTF-8 text.");
      continue;
    }
    const std::string_view date = cellAt(rec, cDate);
    const std::string_view startCell = cellAt(rec, cStart);
    auto start = instantOf(startCell, date, order, zone);
    if (!start) {
      // With a blank start cell the date cell is quoted, since that is what the user filled in.
      problem(out, rec.line, fmt::format("The start “{}” can't be read as a date and time.",
                                         shown(trimSpace(startCell).empty() ? date : startCell)));
      continue;
    }
    std::optional<Instant> end;
    const std::string_view endCell = cellAt(rec, cEnd);
    // The end column is used only when mapped and not blank; otherwise the duration must give the
    // end.
    if (cEnd >= 0 && !trimSpace(endCell).empty()) {
      // With no end-date column the end shares the start's date, so 23:00 to 01:00 gives an end
      // before the start, refused in keep.
      end = instantOf(endCell, cEndDate >= 0 ? cellAt(rec, cEndDate) : date, order, zone);
      if (!end) {
        problem(out, rec.line,
                fmt::format("The end “{}” can't be read as a date and time.", shown(endCell)));
        continue;
      }
    } else {
      const std::string_view d = cellAt(rec, cDuration);
      auto secs = readDurationSeconds(d);
      // The duration was read above but is judged only after the blank check, so a blank cell is
      // reported as missing rather than unreadable.
      if (cDuration < 0 || trimSpace(d).empty()) {
        problem(out, rec.line, "The entry has neither an end nor a duration.");
        continue;
      }
      if (!secs) {
        problem(out, rec.line, fmt::format("The duration “{}” can't be read.", shown(d)));
        continue;
      }
      if (*secs < 0) {
        problem(out, rec.line, "The duration is negative.");
        continue;
      }
      if (*secs > kDaySeconds) {
        problem(out, rec.line, "The entry is longer than 24 hours.");
        continue;
      }
      // The end is the start plus the duration.
      end = *start + std::chrono::seconds(*secs);
    }
    ImportedEntry e;
    e.line = rec.line;
    e.projectName = std::string(cellAt(rec, cProject));
    e.description = std::string(cellAt(rec, cDescription));
    // The raw tags cell stands in for a blank description.
    if (trimSpace(e.description).empty()) e.description = std::string(cellAt(rec, cTags));
    e.start = *start;
    e.end = *end;
    // A "no" sets the rate to 0; since the optional then holds a value, the rate and amount
    // columns below are ignored.
    if (cBillable >= 0) {
      auto billable = readYesNo(cellAt(rec, cBillable));
      if (!billable) {
        problem(out, rec.line,
                fmt::format("“{}” can't be read as billable or not.",
                            shown(cellAt(rec, cBillable))));
        continue;
      }
      if (!*billable) e.rateCents = 0;
    }
    // The rate column wins over the amount; the amount is used only when the rate cell is absent
    // or blank.
    if (!e.rateCents && cRate >= 0 && !trimSpace(cellAt(rec, cRate)).empty()) {
      e.rateCents = readMoneyCents(cellAt(rec, cRate));
      if (!e.rateCents) {
        problem(out, rec.line,
                fmt::format("The rate “{}” can't be read.", shown(cellAt(rec, cRate))));
        continue;
      }
    } else if (!e.rateCents && cAmount >= 0 && !trimSpace(cellAt(rec, cAmount)).empty()) {
      auto amount = readMoneyCents(cellAt(rec, cAmount));
      if (!amount) {
        problem(out, rec.line,
                fmt::format("The amount “{}” can't be read.", shown(cellAt(rec, cAmount))));
        continue;
      }
      // The hourly rate that gives the amount for the entry's length, to the nearest cent.
      const int64_t secs = wholeSeconds(e.start, e.end);
      // Rounded by adding half the divisor: 5000 cents over 5400 s gives (18000000 + 2700) / 5400
      // = 3333 cents an hour. A zero length leaves no rate, and keep refuses that entry anyway.
      if (secs > 0) e.rateCents = (*amount * 3600 + secs / 2) / secs;
    }
    keep(out, std::move(e));
  }
}

// Every data row of every date-bearing column feeds the hint. The ambiguity flag is set even when
// the user chose an order; without a choice, an order is returned only when the evidence points
// one way.
DateOrder chooseOrder(const std::vector<CsvRecord>& records, const Roles& roles,
                      DateOrder chosen, TrackerParse& out) {
  DateOrderHint hint;
  for (const char* role : {"date", "start", "end", "endDate"}) {
    const int c = roles.at(role);
    if (c < 0) continue;
    for (size_t r = 1; r < records.size(); ++r) noteDateOrder(cellAt(records[r], c), hint);
  }
  // Numeric dates that fit both orders, or whose parts contradict each other, are the
  // user's to decide.
  out.dateOrderAmbiguous =
      hint.numericSeen && (hint.dayFirstSeen == hint.monthFirstSeen);
  if (chosen != DateOrder::Unset) return chosen;
  if (hint.dayFirstSeen && !hint.monthFirstSeen) return DateOrder::DayFirst;
  if (hint.monthFirstSeen && !hint.dayFirstSeen) return DateOrder::MonthFirst;
  return DateOrder::Unset;
}

}  // namespace

// Counts are taken outside quotes on the first line only. Tab needs more than commas and at least
// as many as semicolons, semicolon needs more than commas, and ties go to the comma: "a;b;c,d"
// gives ';'.
char detectSeparator(std::string_view text) {
  const std::string_view line = firstLine(text);
  size_t counts[3] = {0, 0, 0};
  bool quoted = false;
  for (char c : line) {
    if (c == '"') quoted = !quoted;
    if (quoted) continue;
    if (c == ',') ++counts[0];
    else if (c == ';') ++counts[1];
    else if (c == '\t') ++counts[2];
  }
  if (counts[2] > counts[0] && counts[2] >= counts[1]) return '\t';
  if (counts[1] > counts[0]) return ';';
  return ',';
}

// Each record keeps the line it starts on. Empty text gives no records; a last record with no line
// break is still read; an empty line gives one empty field, which the readers skip as blank.
CsvText readCsvRecords(std::string_view text, char separator) {
  CsvText out;
  int64_t line = 1;
  size_t i = 0;
  const size_t n = text.size();
  while (i < n) {
    CsvRecord rec;
    rec.line = line;
    std::string field;
    bool ended = false;
    while (!ended) {
      if (i < n && text[i] == '"') {
        // A quoted field: up to the closing quote, doubled quotes standing for one.
        const int64_t opened = line;
        ++i;
        for (;;) {
          if (i >= n) {
            // The unfinished record is dropped and reading stops; the records before it stay.
            out.openQuote = ImportProblem{opened, "A quoted field is never closed."};
            return out;
          }
          const size_t q = text.find('"', i);
          const size_t upto = q == std::string_view::npos ? n : q;
          for (size_t k = i; k < upto; ++k)
            if (text[k] == '\n' || (text[k] == '\r' && (k + 1 >= n || text[k + 1] != '\n'))) ++line;
          field.append(text.substr(i, upto - i));
          i = upto;
          // No closing quote: i is now at the end and the next pass reports the open quote.
          if (i >= n) continue;
          // A doubled quote is one literal quote and the field goes on.
          if (i + 1 < n && text[i + 1] == '"') {
            field += '"';
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        // Anything between the closing quote and the separator is kept as written.
        while (i < n && text[i] != separator && text[i] != '\n' && text[i] != '\r')
          field += text[i++];
      } else {
        // An unquoted field runs to the separator or line end; quotes inside it are kept as
        // written.
        size_t k = i;
        while (k < n && text[k] != separator && text[k] != '\n' && text[k] != '\r') ++k;
        field.assign(text.substr(i, k - i));
        i = k;
      }
      rec.fields.push_back(std::move(field));
      field.clear();
      // A separator starts the next field of the same record; one at the very end of the text adds
      // a last empty field.
      if (i < n && text[i] == separator) {
        ++i;
        continue;
      }
      // The end of the record: CRLF, LF, CR or the end of the text.
      if (i < n && text[i] == '\r') {
        ++i;
        if (i < n && text[i] == '\n') ++i;
        ++line;
      } else if (i < n && text[i] == '\n') {
        ++i;
        ++line;
      }
      ended = true;
    }
    out.records.push_back(std::move(rec));
  }
  return out;
}

// Only ASCII letters fold, so "Café" and "CAFÉ" are different projects.
std::string projectKey(std::string_view name) { return lowerAscii(name); }

// Built the same way as the stored keys in StoredForImport.entryKeys, so an entry already stored
// matches one read from the file.
std::string entryKey(std::string_view projectName, Instant start, Instant end) {
  std::string key = projectKey(projectName);
  key += '\n';
  key += timestamp(start);
  key += '\n';
  key += timestamp(end);
  return key;
}

Result<TrackerParse> readTrackerFile(std::string_view bytes, const TrackerReadOptions& options) {
  // Choices are checked before the file, so a bad mapping or zone fails the call instead of
  // becoming a problem line.
  for (const auto& role : options.mapping)
    if (!knownRole(role))
      return fail(ErrorKind::Invalid, "mapping", "Choose what each column holds from the list.");
  auto zone = HB_TRY(LocalZone::named(options.timeZone));
  TrackerParse out;
  out.timeZone = zone.name();
  out.dateOrder = options.dateOrder;
  if (static_cast<int64_t>(bytes.size()) > kTrackerImportMaxBytes) {
    problem(out, 0, "This file is larger than 256 MiB.");
    return out;
  }
  // The UTF-8 byte order mark is dropped so it can't spoil the first header cell or hide a leading
  // '['.
  if (bytes.starts_with("\xEF\xBB\xBF")) bytes.remove_prefix(3);
  if (bytes.find('\0') != std::string_view::npos) {
    problem(out, 0, "This is not a text file.");
    return out;
  }
  const size_t first = bytes.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) {
    problem(out, 0, "The file is empty.");
    return out;
  }
  // A '[' after leading whitespace means JSON; everything else is read as CSV.
  if (bytes[first] == '[') {
    readTimewarrior(bytes, out);
    return out;
  }
  CsvText csv = readCsvRecords(bytes, detectSeparator(bytes));
  if (csv.records.empty()) {
    problem(out, 0, "The file is empty.");
    return out;
  }
  for (const auto& cell : csv.records[0].fields) out.columns.push_back(std::string(trimSpace(cell)));
  std::vector<std::string> lowered;
  for (const auto& c : out.columns) lowered.push_back(lowerAscii(c));
  // The own layout is taken only without a user mapping; with one, even an own export goes through
  // the column reader.
  const bool own = options.mapping.empty() && lowered.size() >= kOwnHeader.size() &&
                   std::equal(kOwnHeader.begin(), kOwnHeader.end(), lowered.begin());
  if (own) {
    out.layout = kLayoutHourbeacon;
    readOwnCsv(csv.records, out);
  } else {
    // A user mapping must give exactly one role per header cell.
    if (!options.mapping.empty() && options.mapping.size() != out.columns.size())
      return fail(ErrorKind::Invalid, "mapping", "Choose what each column holds from the list.");
    out.mapping = options.mapping.empty() ? recognise(out.columns) : options.mapping;
    const Roles roles = rolesOf(out.mapping);
    if (!usable(roles)) {
      out.layout = kLayoutUnrecognised;
      problem(out, 1,
              "The columns are not recognised. Choose the columns that hold the project, the "
              "start, and the end or the duration.");
    } else {
      out.layout = kLayoutColumns;
      const DateOrder order = chooseOrder(csv.records, roles, options.dateOrder, out);
      // The order is reported only when it was found and not ambiguous; a user's choice was set
      // above.
      if (options.dateOrder == DateOrder::Unset && !out.dateOrderAmbiguous) out.dateOrder = order;
      readColumnsCsv(csv.records, roles, order, zone, out);
    }
  }
  // The unclosed quote is reported after every problem from the records read before it.
  if (csv.openQuote) problem(out, csv.openQuote->line, csv.openQuote->reason);
  return out;
}

// An entry is a duplicate when its key is stored or appeared earlier in the file. A project is new
// when its key is not stored, and it is listed once, spelled as in its first entry.
ImportPlan planTrackerImport(const TrackerParse& parse, const StoredForImport& stored) {
  ImportPlan plan;
  std::unordered_set<std::string> seenKeys;
  std::unordered_set<std::string> newKeys;
  seenKeys.reserve(parse.entries.size());
  for (const auto& e : parse.entries) {
    std::string key = entryKey(e.projectName, e.start, e.end);
    // Short-circuit: a stored duplicate is counted without entering seenKeys.
    if (stored.entryKeys.contains(key) || !seenKeys.insert(std::move(key)).second) {
      ++plan.duplicates;
      continue;
    }
    std::string pk = projectKey(e.projectName);
    if (!stored.projects.contains(pk) && newKeys.insert(std::move(pk)).second)
      plan.newProjects.push_back(e.projectName);
    plan.entries.push_back(e);
  }
  return plan;
}

}  // namespace hb
