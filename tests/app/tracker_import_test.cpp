// Reading other trackers' files without the service: cells (durations, dates in either order,
// local times in a named zone), the CSV records, each fixture's layout, entries and problem
// lines, and the plan against stored data (duplicates and new projects).

#include <fstream>
#include <sstream>

#include "app/tracker_import.hpp"
#include "support/support.hpp"

namespace hb::test {
namespace {

// Reads a fixture's bytes whole, in binary mode so byte-order marks and carriage returns reach the
// reader as written. A missing file yields an empty string, which the fixture loop rejects before
// parsing.
std::string fixture(const std::string& name) {
  std::ifstream in(std::string(HOURBEACON_SOURCE_DIR) + "/tests/fixtures/import/" + name,
                   std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

TEST(TrackerValues, DurationsReadAsTheWeekPageReadsThem) {
  struct Case {
    const char* text;
    std::optional<int64_t> seconds;
  };
  // Each case pins one reading rule. A bare number is hours, so "3" is 3 × 3600 = 10800, and a
  // decimal comma counts as a point, so "1,5" gives 5400. Surrounding spaces are trimmed, and a
  // leading minus keeps its sign for the caller to report. Minutes or seconds past 59 ("1:75",
  // "1:30:75"), a second decimal point or an unknown unit give no value.
  const Case cases[] = {
      {"1:30", 5400},     {"1:30:00", 5400}, {"0:00:45", 45},     {"1.5", 5400},
      {"1,5", 5400},      {".25", 900},      {"90m", 5400},       {"90 min", 5400},
      {"2h", 7200},       {"1h30m", 5400},   {"1h 30m", 5400},    {"3", 10800},
      {" 1:05 ", 3900},   {"-1:00", -3600},  {"-90m", -5400},     {"1:75", std::nullopt},
      {"soon", std::nullopt}, {"", std::nullopt}, {"1:30:75", std::nullopt},
      {"1.5.2", std::nullopt}, {"90x", std::nullopt},
  };
  for (const auto& c : cases) {
    // The trace names the failing text, since every case fails on the same loop line.
    SCOPED_TRACE(c.text);
    EXPECT_EQ(readDurationSeconds(c.text), c.seconds);
  }
}

TEST(TrackerValues, DateTimesReadWithTheirOffsetOrInTheChosenZone) {
  struct Case {
    const char* zone;
    const char* text;
    DateOrder order;
    const char* utc;  // "" when it does not read
  };
  // Offsets first: "-0230" is 2.5 hours behind UTC, so 09:00 is 11:30Z. Without an offset the zone
  // decides. Berlin is UTC+1 on 10 March and UTC+2 in July. New York entered daylight time on 9
  // March, so 09:00 is 13:00Z on the 10th but 14:00Z on the 7th. Berlin's skipped 02:30 becomes
  // 03:30 summer time, 01:30Z. The repeated 02:30 in October takes its summer-time instance,
  // 00:30Z.
  const Case cases[] = {
      {"Europe/Berlin", "2025-03-10T09:00:00+01:00", DateOrder::Unset, "2025-03-10T08:00:00Z"},
      {"Asia/Tokyo", "2025-03-10T09:00:00-0230", DateOrder::Unset, "2025-03-10T11:30:00Z"},
      {"Asia/Tokyo", "2025-03-10T09:00:00Z", DateOrder::Unset, "2025-03-10T09:00:00Z"},
      {"Europe/Berlin", "2025-03-10 09:00", DateOrder::Unset, "2025-03-10T08:00:00Z"},
      {"Europe/Berlin", "2025-07-10 09:00:30", DateOrder::Unset, "2025-07-10T07:00:30Z"},
      {"America/New_York", "2025-03-10 09:00", DateOrder::Unset, "2025-03-10T13:00:00Z"},
      {"America/New_York", "2025-03-07 09:00", DateOrder::Unset, "2025-03-07T14:00:00Z"},
      // The hour the clocks skip reads an hour on; the repeated hour as its first time.
      {"Europe/Berlin", "2025-03-30 02:30", DateOrder::Unset, "2025-03-30T01:30:00Z"},
      {"Europe/Berlin", "2025-10-26 02:30", DateOrder::Unset, "2025-10-26T00:30:00Z"},
      {"UTC", "03/04/2025 1:15 PM", DateOrder::DayFirst, "2025-04-03T13:15:00Z"},
      {"UTC", "03/04/2025 1:15 PM", DateOrder::MonthFirst, "2025-03-04T13:15:00Z"},
      {"UTC", "25.12.2025 12:00 AM", DateOrder::DayFirst, "2025-12-25T00:00:00Z"},
      {"UTC", "25/12/2025 10:00", DateOrder::MonthFirst, ""},
      {"UTC", "2025-02-29 10:00", DateOrder::Unset, ""},
      {"UTC", "2025-03-10 24:00", DateOrder::Unset, ""},
      {"UTC", "2025-03-10", DateOrder::Unset, ""},
      {"UTC", "13:00 PM", DateOrder::Unset, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.zone) + " " + c.text);
    auto zone = must(LocalZone::named(c.zone));
    // "03/04/2025" is 3 April with DayFirst and 4 March with MonthFirst, and "12 AM" is midnight.
    // "25/12" has no month 25, so MonthFirst refuses it rather than swapping the fields.
    auto got = readDateTime(c.text, c.order, zone);
    if (std::string_view(c.utc).empty()) {
      // The streamed timestamp is built only when the check fails, that is only when a value came
      // back, so dereferencing got there never touches an empty optional.
      EXPECT_FALSE(got.has_value()) << timestamp(*got);
    } else {
      // ASSERT returns from the whole test, so later cases are not run; it keeps the next line
      // from dereferencing an empty optional.
      ASSERT_TRUE(got.has_value());
      EXPECT_EQ(timestamp(*got), c.utc);
    }
  }
}

TEST(TrackerValues, ZonesAreNamedOrTheComputersOwn) {
  // An unknown name is an error carrying the text the page shows, not a zone.
  EXPECT_EQ(errorOf(LocalZone::named("Mars/Olympus")), "Choose a time zone from the list.");
  // The tests run with TZ=Europe/Berlin.
  EXPECT_EQ(must(LocalZone::named("")).name(), "Europe/Berlin");
  // A named zone keeps its own name instead of taking the machine's.
  EXPECT_EQ(must(LocalZone::named("Asia/Kolkata")).name(), "Asia/Kolkata");
}

TEST(TrackerValues, MoneyAndYesNoCells) {
  EXPECT_EQ(readMoneyCents("80"), 8000);
  EXPECT_EQ(readMoneyCents("$1,234.50"), 123450);
  EXPECT_EQ(readMoneyCents("50,5 €"), 5050);
  // "1.234" reads as 1234 whole units, 123400 cents, so a dot followed by three digits is taken as
  // grouping. In "50,5 €" the comma is the decimal mark. Negative amounts and formula-like cells
  // give no value.
  EXPECT_EQ(readMoneyCents("1.234"), 123400);
  EXPECT_EQ(readMoneyCents("-5"), std::nullopt);
  EXPECT_EQ(readMoneyCents("=1+2"), std::nullopt);
  EXPECT_EQ(readYesNo("Yes"), true);
  // Case does not matter; a word outside yes and no gives no value rather than false.
  EXPECT_EQ(readYesNo("FALSE"), false);
  EXPECT_EQ(readYesNo("maybe"), std::nullopt);
}

TEST(TrackerCsv, RecordsKeepQuotesSeparatorsAndLineNumbers) {
  const std::string text =
      "a,b\r\n\"x, \"\"y\"\"\",2\n\"multi\nline\",3\r4,\"5\"\r\n";
  const CsvText csv = readCsvRecords(text, ',');
  ASSERT_FALSE(csv.openQuote.has_value());
  ASSERT_EQ(csv.records.size(), 4u);
  EXPECT_EQ(csv.records[1].fields, (std::vector<std::string>{"x, \"y\"", "2"}));
  EXPECT_EQ(csv.records[1].line, 2);
  EXPECT_EQ(csv.records[2].fields, (std::vector<std::string>{"multi\nline", "3"}));
  EXPECT_EQ(csv.records[2].line, 3);
  EXPECT_EQ(csv.records[3].fields, (std::vector<std::string>{"4", "5"}));
  EXPECT_EQ(csv.records[3].line, 5);

  const CsvText open = readCsvRecords("a,b\n1,2\n3,\"never\n4,5\n", ',');
  ASSERT_TRUE(open.openQuote.has_value());
  EXPECT_EQ(open.openQuote->line, 3);
  EXPECT_EQ(open.records.size(), 2u);

  // Separators are chosen by count. Two semicolons beat the one quoted comma, tabs win a tab-only
  // line, and "a,b;c,d" has two commas to one semicolon.
  EXPECT_EQ(detectSeparator("a;b;\"c,d\"\n"), ';');
  EXPECT_EQ(detectSeparator("a\tb\tc"), '\t');
  EXPECT_EQ(detectSeparator("a,b;c,d"), ',');
}

// One fixture's expected result, kept as strings so a failure prints the whole differing list;
// ambiguous is the expected dateOrderAmbiguous flag.
struct Expected {
  const char* file;
  const char* layout;
  // Each entry as "project|description|start|end|rate" (rate "-" when none).
  std::vector<std::string> entries;
  std::vector<std::string> problems;  // "line: reason"
  bool ambiguous = false;
};

// A missing rate prints "-", keeping it apart from a rate of 0 such as the Beta row of
// date_start_end.csv.
std::string entryText(const ImportedEntry& e) {
  return fmt::format("{}|{}|{}|{}|{}", e.projectName, e.description, timestamp(e.start),
                     timestamp(e.end), e.rateCents ? std::to_string(*e.rateCents) : "-");
}

TEST(TrackerFiles, EachFixtureGivesItsEntriesAndProblemLines) {
  // Problem lines are file lines, and 0 stands for the whole file, as for binary.csv, which also
  // reports an empty layout. Bad rows are reported and skipped while the rest still read. The two
  // identical Acme rows in duplicates_and_bad_dates.csv both come back because duplicates are
  // dropped only when planning.
  const std::vector<Expected> cases = {
      {"timewarrior.json",
       kLayoutTimewarrior,
       {"Acme|design review|2025-03-10T08:00:00Z|2025-03-10T09:30:00Z|-",
        "Acme|Call with the client|2025-03-10T10:00:00Z|2025-03-10T11:00:00Z|-"},
       {"4: This interval is still open, so it is skipped.",
        "5: This interval has no tag to name its project."}},
      {"date_start_end.csv",
       kLayoutColumns,
       {"Acme|Design|2025-03-10T09:00:00Z|2025-03-10T10:30:00Z|8000",
        "Beta|Review|2025-03-10T11:00:00Z|2025-03-10T12:00:00Z|0"},
       {"4: The end is before the start."}},
      {"start_duration_semicolon.csv",
       kLayoutColumns,
       {"Acme|Planning|2025-03-10T08:00:00Z|2025-03-10T09:30:00Z|-",
        "Acme|Notes|2025-03-10T10:00:00Z|2025-03-10T11:30:00Z|-"},
       {"4: The entry is longer than 24 hours.", "5: The duration is negative.",
        "6: The duration “soon” can't be read."}},
      {"tab_separated.tsv",
       kLayoutColumns,
       {"Acme|Tabbed|2025-03-10T09:00:00Z|2025-03-10T10:00:00Z|-"},
       {}},
      {"bom_mixed_endings.csv",
       kLayoutColumns,
       {"Acme||2025-03-10T09:00:00Z|2025-03-10T10:00:00Z|-",
        "Beta||2025-03-10T10:00:00Z|2025-03-10T11:00:00Z|-",
        "Gamma||2025-03-10T11:00:00Z|2025-03-10T12:00:00Z|-"},
       {}},
      {"day_first_dates.csv",
       kLayoutColumns,
       {"Acme||2025-03-25T09:00:00Z|2025-03-25T10:00:00Z|-",
        "Acme||2025-04-05T09:00:00Z|2025-04-05T10:00:00Z|-"},
       {}},
      {"month_first_dates.csv",
       kLayoutColumns,
       {"Acme||2025-03-25T09:00:00Z|2025-03-25T10:00:00Z|-",
        "Acme||2025-04-05T13:00:00Z|2025-04-05T14:30:00Z|-"},
       {}},
      {"ambiguous_dates.csv",
       kLayoutColumns,
       {"Acme||2025-04-03T09:00:00Z|2025-04-03T10:00:00Z|-",
        "Acme||2025-06-05T09:00:00Z|2025-06-05T10:00:00Z|-"},
       {},
       true},
      {"open_quote.csv",
       kLayoutColumns,
       {},
       {"2: A quoted field is never closed."}},
      // Formula-like cells are text: kept as written, never evaluated.
      {"formula_cells.csv",
       kLayoutColumns,
       {"=HYPERLINK(\"x\")|+SUM(A1)|2025-03-10T09:00:00Z|2025-03-10T10:00:00Z|-",
        "@Acme|-minus|2025-03-10T11:00:00Z|2025-03-10T12:00:00Z|-"},
       {}},
      {"unrecognised.csv",
       kLayoutUnrecognised,
       {},
       {"1: The columns are not recognised. Choose the columns that hold the project, the "
        "start, and the end or the duration."}},
      {"duplicates_and_bad_dates.csv",
       kLayoutColumns,
       {"Acme||2025-03-10T09:00:00Z|2025-03-10T10:00:00Z|-",
        "Acme||2025-03-10T09:00:00Z|2025-03-10T10:00:00Z|-"},
       {"4: The start “never” can't be read as a date and time."}},
      {"binary.csv", "", {}, {"0: This is not a text file."}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string bytes = fixture(c.file);
    // Stops a missing fixture from being judged as an empty file.
    ASSERT_FALSE(bytes.empty());
    // Local times are read in UTC here so that the expected instants are the written ones.
    auto parse = must(readTrackerFile(bytes, {"UTC", DateOrder::Unset, {}}));
    EXPECT_EQ(parse.layout, c.layout);
    std::vector<std::string> entries, problems;
    for (const auto& e : parse.entries) entries.push_back(entryText(e));
    for (const auto& p : parse.problems) problems.push_back(fmt::format("{}: {}", p.line, p.reason));
    EXPECT_EQ(entries, c.entries);
    EXPECT_EQ(problems, c.problems);
    // With Unset order in UTC, ambiguous_dates.csv still yields entries, on 3 April and 5 June,
    // and raises the flag.
    EXPECT_EQ(parse.dateOrderAmbiguous, c.ambiguous);
  }
}

TEST(TrackerFiles, TheChosenZoneAndDateOrderAreApplied) {
  const std::string bytes = fixture("ambiguous_dates.csv");
  auto dayFirst = must(readTrackerFile(bytes, {"Europe/Berlin", DateOrder::DayFirst, {}}));
  auto monthFirst = must(readTrackerFile(bytes, {"America/New_York", DateOrder::MonthFirst, {}}));
  ASSERT_EQ(dayFirst.entries.size(), 2u);
  ASSERT_EQ(monthFirst.entries.size(), 2u);
  // The first time in the file is 09:00, as the UTC run shows. On 3 April Berlin is on summer
  // time, UTC+2, which gives 07:00Z. Month first in New York, 4 March is UTC−5, giving 14:00Z, and
  // 6 May is UTC−4, giving 13:00Z.
  EXPECT_EQ(timestamp(dayFirst.entries[0].start), "2025-04-03T07:00:00Z");
  EXPECT_EQ(dayFirst.dateOrder, DateOrder::DayFirst);
  EXPECT_EQ(timestamp(monthFirst.entries[0].start), "2025-03-04T14:00:00Z");
  EXPECT_EQ(timestamp(monthFirst.entries[1].start), "2025-05-06T13:00:00Z");
  // The flag describes the file, so it stays set even after an order is chosen.
  EXPECT_TRUE(monthFirst.dateOrderAmbiguous);
  // A file whose dates tell their order has it judged, and no choice is asked for.
  auto told = must(readTrackerFile(fixture("day_first_dates.csv"), {"UTC", DateOrder::Unset, {}}));
  EXPECT_EQ(told.dateOrder, DateOrder::DayFirst);
  EXPECT_FALSE(told.dateOrderAmbiguous);
}

TEST(TrackerFiles, AMappingChosenByTheUserReadsUnrecognisedColumns) {
  const std::string bytes = fixture("unrecognised.csv");
  // One role per column in file order: Who is the project, When the start and Howlong the
  // duration. A 09:00 start plus one hour gives the 10:00 end, and columns echoes the header
  // names.
  auto parse = must(readTrackerFile(bytes, {"UTC", DateOrder::Unset, {"project", "start", "duration"}}));
  EXPECT_EQ(parse.layout, kLayoutColumns);
  ASSERT_EQ(parse.entries.size(), 1u);
  EXPECT_EQ(entryText(parse.entries[0]), "Acme||2025-03-10T09:00:00Z|2025-03-10T10:00:00Z|-");
  EXPECT_EQ(parse.columns, (std::vector<std::string>{"Who", "When", "Howlong"}));
  // A mapping shorter than the columns, or naming a role outside the list, is refused whole rather
  // than partly applied.
  EXPECT_EQ(errorOf(readTrackerFile(bytes, {"UTC", DateOrder::Unset, {"project", "start"}})),
            "Choose what each column holds from the list.");
  EXPECT_EQ(errorOf(readTrackerFile(bytes, {"UTC", DateOrder::Unset, {"project", "when", "x"}})),
            "Choose what each column holds from the list.");
  // The recognised header answers the roles it read, for the page to show.
  auto recognised = must(readTrackerFile(fixture("date_start_end.csv"), {"UTC", DateOrder::Unset, {}}));
  // Nine roles come back, one per header column in file order.
  EXPECT_EQ(recognised.mapping,
            (std::vector<std::string>{"date", "start", "end", "project", "client", "description",
                                      "tags", "billable", "rate"}));
}

TEST(TrackerFiles, TooLargeAndEmptyFilesAreOneProblemOfTheWholeFile) {
  // One byte past the limit; the result is a parse, not an error, holding one line-0 problem whose
  // message spells the limit as 256 MiB.
  const std::string big(static_cast<size_t>(kTrackerImportMaxBytes) + 1, 'a');
  auto parse = must(readTrackerFile(big, {"UTC", DateOrder::Unset, {}}));
  EXPECT_TRUE(parse.entries.empty());
  ASSERT_EQ(parse.problems.size(), 1u);
  EXPECT_EQ(parse.problems[0].line, 0);
  EXPECT_EQ(parse.problems[0].reason, "This file is larger than 256 MiB.");
  // A byte-order mark followed only by whitespace and a line end counts as empty.
  auto empty = must(readTrackerFile("\xEF\xBB\xBF \r\n", {"UTC", DateOrder::Unset, {}}));
  ASSERT_EQ(empty.problems.size(), 1u);
  EXPECT_EQ(empty.problems[0].reason, "The file is empty.");
  // Unfinished JSON gives a single problem for the whole file.
  auto broken = must(readTrackerFile("[\n{\"start\":\n", {"UTC", DateOrder::Unset, {}}));
  ASSERT_EQ(broken.problems.size(), 1u);
  EXPECT_EQ(broken.problems[0].reason, "The file is not valid JSON, so nothing in it can be read.");
}

TEST(TrackerPlan, DuplicatesAreSkippedAndNewProjectsCountedOnceIgnoringCase) {
  TrackerParse parse;
  const auto add = [&](const char* project, const char* start, const char* end) {
    ImportedEntry e;
    e.projectName = project;
    e.start = at(start);
    e.end = at(end);
    parse.entries.push_back(e);
  };
  // Trace: the stored key starts at 10:00+01:00, which is 09:00Z, under a lowercase name. This row
  // matches it by instant and case-free name, making the first duplicate.
  add("Acme", "2025-03-10T09:00:00Z", "2025-03-10T10:00:00Z");   // stored already
  add("ACME", "2025-03-10T10:00:00Z", "2025-03-10T11:00:00Z");   // new, stored project
  // Repeats the ACME row by instants and case-free name, making the second duplicate; ACME itself
  // maps to the stored Acme, so it adds no project.
  add("acme", "2025-03-10T10:00:00Z", "2025-03-10T11:00:00Z");   // repeated in the file
  add("Beta", "2025-03-10T10:00:00Z", "2025-03-10T11:00:00Z");   // new project
  // Beta and BETA are one new project, listed in the spelling seen first.
  add("BETA", "2025-03-10T12:00:00Z", "2025-03-10T13:00:00Z");   // same new project
  // Only the end differs, so this row stays. Four entries remain in file order: ACME, Beta, BETA
  // and this one, ending 10:30.
  add("Acme", "2025-03-10T09:00:00Z", "2025-03-10T10:30:00Z");   // another end: not a duplicate
  StoredForImport stored;
  Project acme;
  acme.id = "a";
  acme.name = "Acme";
  stored.projects.emplace(projectKey("Acme"), acme);
  stored.entryKeys.insert(entryKey("acme", at("2025-03-10T10:00:00+01:00"), at("2025-03-10T10:00:00Z")));
  const ImportPlan plan = planTrackerImport(parse, stored);
  EXPECT_EQ(plan.duplicates, 2);
  EXPECT_EQ(plan.newProjects, (std::vector<std::string>{"Beta"}));
  ASSERT_EQ(plan.entries.size(), 4u);
  EXPECT_EQ(plan.entries[0].projectName, "ACME");
  EXPECT_EQ(timestamp(plan.entries[3].end), "2025-03-10T10:30:00Z");
}

TEST(TrackerPlan, TenThousandNewProjectsArePlannedOnce) {
  std::string csv = "Project,Start,End\n";
  for (int i = 0; i < 10000; ++i)
    csv += fmt::format("Client project {},2025-03-10 09:00,2025-03-10 10:00\n", i);
  auto parse = must(readTrackerFile(csv, {"UTC", DateOrder::Unset, {}}));
  // An empty StoredForImport makes every distinct name new, so ten thousand names come back once
  // each in file order.
  const ImportPlan plan = planTrackerImport(parse, {});
  EXPECT_EQ(plan.newProjects.size(), 10000u);
  EXPECT_EQ(plan.entries.size(), 10000u);
  EXPECT_EQ(plan.newProjects[9999], "Client project 9999");
}

}  // namespace
}  // namespace hb::test
