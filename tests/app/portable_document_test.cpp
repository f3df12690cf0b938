// The portable document on its own: its exact text, its reading (letter case, types,
// malformed and trailing text, nesting) and its rules in their order.

#include "app/portable_document.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>

#include "support/support.hpp"

namespace hb::test {
namespace {

// These are the messages the tests expect: kInvalid for text that fails to read, and the rest one
// per validation rule, in the order the rules run.
constexpr const char* kInvalid = "This file isn’t a valid backup.";
constexpr const char* kVersion = "This backup was made by an unsupported app version.";
constexpr const char* kCurrency = "This backup uses an unsupported currency.";
constexpr const char* kRate = "Backup has an invalid default rate.";
constexpr const char* kProjects = "Backup has repeated projects or missing names.";
constexpr const char* kEntries = "Backup has invalid time entries.";

// Builds a document that passes every rule, and each case below changes a field or two of a fresh
// copy. Beta sets no own rate, and both entries last from 09:00 to 10:00:00.5. Entry f copies e
// except for its id and project.
PortableData validDocument() {
  PortableData doc;
  doc.format = "tockly-tracker";
  doc.version = 1;
  doc.exportedAt = "2025-01-31T14:05:09Z";
  doc.settings = {"USD", 7500};
  Project alpha;
  alpha.id = "p1";
  alpha.name = "Alpha";
  alpha.rateCents = 9000;
  Project beta;
  beta.id = "p2";
  beta.name = "Beta";
  doc.projects = {alpha, beta};
  Entry e;
  e.id = "e1";
  e.projectId = "p1";
  e.startedAt = "2025-01-06T09:00:00Z";
  e.endedAt = "2025-01-06T10:00:00.5Z";
  e.rateCents = 9000;
  Entry f = e;
  f.id = "e2";
  f.projectId = "p2";
  doc.entries = {e, f};
  return doc;
}

// Pins the whole output: two-space indent, keys in a fixed order and no trailing newline.
TEST(PortableDocument, EncodesTheExactText) {
  PortableData doc;
  doc.format = "tockly-tracker";
  doc.version = 1;
  doc.exportedAt = "2025-01-31T14:05:09.5Z";
  doc.settings = {"USD", 7500};
  Project p;
  p.id = "p1";
  p.name = "R&D <tools>";
  // Mixes line and paragraph separators, the byte 0xff that is not valid UTF-8, and quotes. The
  // expected text escapes the separators and quotes and replaces the bad byte with U+FFFD.
  p.description = std::string("line\u2028sep\u2029bad\xff byte \"q\"");
  p.archived = true;
  p.createdAt = "2025-01-01T00:00:00Z";
  p.hours = 1.5;
  p.valueCents = 11250;
  Entry e;
  e.id = "e1";
  e.projectId = "p1";
  e.projectName = p.name;
  e.startedAt = "2025-01-06T09:00:00+01:00";
  e.endedAt = "2025-01-06T10:30:00+01:00";
  e.durationSeconds = 5400;
  e.rateCents = 7500;
  e.valueCents = 11250;
  doc.projects = {p};
  doc.entries = {e};
  const std::string want = R"({
  "format": "tockly-tracker",
  "version": 1,
  "exportedAt": "2025-01-31T14:05:09.5Z",
  "settings": {
    "currency": "USD",
    "globalRateCents": 7500
  },
  "projects": [
    {
      "id": "p1",
      "name": "R\u0026D \u003ctools\u003e",
      "description": "line\u2028sep\u2029bad)" "\xEF\xBF\xBD" R"( byte \"q\"",
      "rateCents": null,
      "archived": true,
      "createdAt": "2025-01-01T00:00:00Z",
      "hours": 1.5,
      "valueCents": 11250
    }
  ],
  "entries": [
    {
      "id": "e1",
      "projectId": "p1",
      "projectName": "R\u0026D \u003ctools\u003e",
      "description": "",
      "startedAt": "2025-01-06T09:00:00+01:00",
      "endedAt": "2025-01-06T10:30:00+01:00",
      "durationSeconds": 5400,
      "rateCents": 7500,
      "valueCents": 11250
    }
  ]
})";
  EXPECT_EQ(encodePortable(doc), want);
}

TEST(PortableDocument, EmptyListsAreWrittenAsEmptyArrays) {
  PortableData doc = validDocument();
  doc.projects.clear();
  doc.entries.clear();
  const std::string text = encodePortable(doc);
  // Empty lists take the form [] with the closing bracket on the same line.
  EXPECT_NE(text.find("\"projects\": [],\n  \"entries\": []\n}"), std::string::npos) << text;
  EXPECT_FALSE(text.ends_with("\n"));
}

TEST(PortableDocument, EncodedDocumentsDecodeToTheSameFields) {
  PortableData doc = validDocument();
  doc.projects[0].description = "<&> \u2028";
  // Decoding turns the escapes back into characters, and re-encoding gives the same text, so every
  // encoded field survives the trip.
  auto back = decodePortable(encodePortable(doc));
  ASSERT_TRUE(back) << back.error().message;
  EXPECT_EQ(encodePortable(*back), encodePortable(doc));
  EXPECT_EQ(back->projects[0].description, "<&> \u2028");
  // Beta's rate was never set, and the null written for it decodes back to no rate.
  EXPECT_EQ(back->projects[1].rateCents, std::nullopt);
}

TEST(PortableDocument, ReadsKeysInAnyLetterCaseAndTheLastOfEqualKeys) {
  // Keys match in any letter case, an unknown key with nested values is skipped, and among equal
  // keys the last wins. NAME, Name and name yield third; RATECENTS 3 then rateCents 4 yields 4.
  auto doc = decodePortable(R"({"FORMAT":"tockly-tracker","Version":1,"unknown":{"x":[1,2]},
    "SETTINGS":{"Currency":"USD","GLOBALRATECENTS":5},
    "Projects":[{"ID":"p","NAME":"first","Name":"second","name":"third","RateCents":12}],
    "entries":[{"Id":"e","ProjectId":"p","StartedAt":"2025-01-01T00:00:00Z",
                "endedat":"2025-01-01T01:00:00Z","RATECENTS":3,"rateCents":4}]})");
  ASSERT_TRUE(doc) << doc.error().message;
  EXPECT_EQ(doc->format, "tockly-tracker");
  EXPECT_EQ(doc->version, 1);
  EXPECT_EQ(doc->settings.currency, "USD");
  EXPECT_EQ(doc->settings.globalRateCents, 5);
  ASSERT_EQ(doc->projects.size(), 1u);
  EXPECT_EQ(doc->projects[0].name, "third");
  EXPECT_EQ(doc->projects[0].rateCents, 12);
  ASSERT_EQ(doc->entries.size(), 1u);
  EXPECT_EQ(doc->entries[0].endedAt, "2025-01-01T01:00:00Z");
  EXPECT_EQ(doc->entries[0].rateCents, 4);
  // The decoded document also passes the rules.
  EXPECT_TRUE(validatePortableData(*doc));
}

TEST(PortableDocument, AWrongValueIsForgottenWhenItsKeyComesAgain) {
  // The last of equal keys counts, whatever the earlier one held; a wrong last one refuses.
  const std::vector<std::pair<std::string, bool>> cases = {
      {R"({"version":"1","VERSION":1})", true},
      {R"({"version":1,"version":"1"})", false},
      {R"({"settings":[1],"settings":{"currency":"USD"}})", true},
      {R"({"settings":{"currency":5},"Settings":{"currency":"USD"}})", true},
      {R"({"projects":[5,{"name":7}],"projects":[{"id":"p"}]})", true},
      {R"({"projects":[{"id":"p"}],"projects":[{"name":7}]})", false},
      {R"({"projects":[{"name":7,"NAME":"x"}]})", true},
      {R"({"entries":[{"rateCents":"x"}],"entries":null})", true},
      {R"({"entries":{"a":1},"entries":[]})", true},
      {R"({"entries":[],"entries":{"a":1}})", false},
  };
  // Each case is judged on decoding alone, so a decoded document may still fail the rules.
  for (const auto& [text, valid] : cases) {
    SCOPED_TRACE(text);
    auto doc = decodePortable(text);
    EXPECT_EQ(doc.has_value(), valid);
  }
  // A repeated settings key replaces the whole earlier object rather than merging into it, and a
  // repeated projects key replaces the earlier list.
  auto doc = decodePortable(
      R"({"settings":{"currency":"EUR","globalRateCents":3},"settings":{"currency":"USD"},)"
      R"("projects":[{"id":"a"},{"id":"b"}],"projects":[{"id":"c"}]})");
  ASSERT_TRUE(doc);
  EXPECT_EQ(doc->settings.currency, "USD");
  EXPECT_EQ(doc->settings.globalRateCents, 0);  // the later object holds no rate
  ASSERT_EQ(doc->projects.size(), 1u);
  EXPECT_EQ(doc->projects[0].id, "c");
}

TEST(PortableDocument, AStreamDecodesAsItsText) {
  PortableData doc = validDocument();
  // 10600 × 876494159997222 = 9,290,838,095,970,553,200, which is above INT64_MAX of
  // 9,223,372,036,854,775,807. The text must therefore carry the full value as plain digits.
  doc.projects[0].valueCents = Int128(10600) * 876494159997222;  // beyond int64_t
  const std::string text = encodePortable(doc);
  EXPECT_NE(text.find("\"valueCents\": 9290838095970553200"), std::string::npos);
  std::istringstream in(text);
  auto back = decodePortable(in);
  ASSERT_TRUE(back) << back.error().message;
  EXPECT_EQ(encodePortable(*back), text);
  // Dropping the final closing brace leaves an unfinished object, which reads as not a backup.
  std::istringstream cut(text.substr(0, text.size() - 1));
  EXPECT_EQ(errorOf(decodePortable(cut)), kInvalid);
}

TEST(PortableDocument, MissingKeysAndNullLeaveFieldsEmpty) {
  // A null inside the projects list still yields a project with empty fields, while null for a
  // whole key leaves it as if absent.
  auto doc = decodePortable(
      R"({"format":null,"settings":null,"projects":[null,{"id":"p","rateCents":null}],
          "entries":null})");
  ASSERT_TRUE(doc) << doc.error().message;
  EXPECT_EQ(doc->format, "");
  EXPECT_EQ(doc->version, 0);
  EXPECT_EQ(doc->settings.currency, "");
  ASSERT_EQ(doc->projects.size(), 2u);
  EXPECT_EQ(doc->projects[0].id, "");
  EXPECT_EQ(doc->projects[1].rateCents, std::nullopt);
  // Entries given as null become an empty list, not a refusal.
  EXPECT_TRUE(doc->entries.empty());
}

TEST(PortableDocument, TheValueNullIsAnEmptyDocumentOfNoKnownVersion) {
  // A bare null, with or without white space around it, decodes to an all-empty document that only
  // the rules refuse, on its version of 0.
  for (const char* text : {"null", "  null\n"}) {
    auto doc = decodePortable(text);
    ASSERT_TRUE(doc) << text;
    EXPECT_EQ(errorOf(validatePortableData(*doc)), kVersion);
  }
}

TEST(PortableDocument, RefusesWrongTypesMalformedAndTrailingText) {
  // A hundred thousand nested arrays under an unknown key must be refused even though no known key
  // holds a wrong type.
  const std::string deep = R"({"x":)" + repeat("[", 100000) + repeat("]", 100000) + "}";
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"empty text", ""},
      {"malformed", R"({"format":})"},
      {"an array", "[]"},
      {"a text", R"("tockly-tracker")"},
      {"text after the object", R"({"version":1} x)"},
      {"a second object", R"({}{})"},
      {"version as text", R"({"version":"1"})"},
      {"version with a fraction", R"({"version":1.0})"},
      {"version with an exponent", R"({"version":1e0})"},
      {"version beyond 64 bits", R"({"version":9223372036854775808})"},
      {"settings as an array", R"({"settings":[]})"},
      {"rate as text", R"({"settings":{"globalRateCents":"5"}})"},
      {"projects as an object", R"({"projects":{}})"},
      {"a project as a number", R"({"projects":[1]})"},
      {"a name as a number", R"({"projects":[{"name":5}]})"},
      {"archived as text", R"({"projects":[{"archived":"true"}]})"},
      {"hours as text", R"({"projects":[{"hours":"1"}]})"},
      {"an own rate with a fraction", R"({"projects":[{"rateCents":1.5}]})"},
      {"an ignored duration of the wrong type", R"({"entries":[{"durationSeconds":0.5}]})"},
      {"a value of a key the record ignores, of a wrong type", R"({"entries":[{"valueCents":"x"}]})"},
      {"invalid UTF-8 in a text", "{\"format\":\"\xff\"}"},
      {"nesting far deeper than a document", deep},
  };
  for (const auto& [name, text] : cases) {
    SCOPED_TRACE(name);
    // Every way the text fails to read, including a wrong type under a key the record ignores,
    // gives the one kInvalid message.
    EXPECT_EQ(errorOf(decodePortable(text)), kInvalid);
  }
}

TEST(PortableDocument, AcceptsModestNestingUnderUnknownKeysAndSurroundingWhiteSpace) {
  // Twenty levels of nesting under an unknown key still read, with tab, newline, space and CRLF
  // around the object.
  const std::string text = "\n\t " R"({"extra":)" + repeat("[", 20) + repeat("]", 20) +
                           R"(,"format":"tockly-tracker"} )" "\r\n";
  auto doc = decodePortable(text);
  ASSERT_TRUE(doc) << doc.error().message;
  EXPECT_EQ(doc->format, "tockly-tracker");
}

TEST(PortableDocument, RulesGiveTheirMessagesInOrder) {
  // Forty euro signs make exactly the 120-byte name limit, so the cases below sit one byte on each
  // side of it.
  const std::string name120 = repeat("€", 40);  // three bytes each
  ASSERT_EQ(name120.size(), 120u);
  using Change = std::function<void(PortableData&)>;
  // The rules run in this order: format and version, currency, global rate, projects, entries. A
  // case breaking two rules expects the earlier rule's message. Rate ceilings include
  // kMaxRateCents, names and descriptions are measured in bytes, and a name of white space alone,
  // the ideographic space included, counts as blank.
  const std::vector<std::tuple<std::string, Change, std::string>> cases = {
      {"valid", [](PortableData&) {}, ""},
      {"another format", [](PortableData& d) { d.format = "other"; }, kVersion},
      {"the format in other letter case", [](PortableData& d) { d.format = "Tockly-Tracker"; },
       kVersion},
      {"version 2", [](PortableData& d) { d.version = 2; }, kVersion},
      {"version and currency both wrong: the version first",
       [](PortableData& d) {
         d.version = 0;
         d.settings.currency = "EUR";
       },
       kVersion},
      {"lower-case currency", [](PortableData& d) { d.settings.currency = "usd"; }, kCurrency},
      {"currency before the rate",
       [](PortableData& d) {
         d.settings.currency = "";
         d.settings.globalRateCents = -1;
       },
       kCurrency},
      {"negative global rate", [](PortableData& d) { d.settings.globalRateCents = -1; }, kRate},
      {"zero global rate", [](PortableData& d) { d.settings.globalRateCents = 0; }, ""},
      {"global rate at the ceiling",
       [](PortableData& d) { d.settings.globalRateCents = kMaxRateCents; }, ""},
      {"global rate above the ceiling",
       [](PortableData& d) { d.settings.globalRateCents = kMaxRateCents + 1; }, kRate},
      {"the rate before the projects",
       [](PortableData& d) {
         d.settings.globalRateCents = -1;
         // A blank project id alone would give kProjects, but the bad rate is found first.
         d.projects[0].id = "";
       },
       kRate},
      {"project without id", [](PortableData& d) { d.projects[1].id = ""; }, kProjects},
      {"name of spaces only", [](PortableData& d) { d.projects[1].name = " \t\u3000 "; }, kProjects},
      {"name of 121 bytes", [&](PortableData& d) { d.projects[1].name = name120 + "x"; }, kProjects},
      {"name of 40 three-byte characters", [&](PortableData& d) { d.projects[1].name = name120; },
       ""},
      {"name length counted untrimmed",
       [&](PortableData& d) { d.projects[1].name = " " + name120; }, kProjects},
      {"description of 2001 bytes",
       [](PortableData& d) { d.projects[0].description = std::string(2001, 'd'); }, kProjects},
      {"description of 2000 bytes",
       [](PortableData& d) { d.projects[0].description = std::string(2000, 'd'); }, ""},
      {"repeated project id", [](PortableData& d) { d.projects[1].id = "p1"; }, kProjects},
      {"negative own rate", [](PortableData& d) { d.projects[1].rateCents = -1; }, kProjects},
      {"own rate at the ceiling",
       [](PortableData& d) { d.projects[1].rateCents = kMaxRateCents; }, ""},
      {"own rate of the largest 64-bit integer",
       [](PortableData& d) { d.projects[1].rateCents = INT64_MAX; }, kProjects},
      {"names equal but for letter case (left to the database)",
       [](PortableData& d) { d.projects[1].name = "ALPHA"; }, ""},
      {"projects before the entries",
       [](PortableData& d) {
         d.projects[1].name = "";
         // A blank project name outranks the blank entry id, since projects are checked before
         // entries.
         d.entries[0].id = "";
       },
       kProjects},
      {"entry without id", [](PortableData& d) { d.entries[1].id = ""; }, kEntries},
      {"start that does not read", [](PortableData& d) { d.entries[1].startedAt = "2025-01-06"; },
       kEntries},
      {"end that does not read",
       [](PortableData& d) { d.entries[1].endedAt = "2025-01-06t10:00:00Z"; }, kEntries},
      {"end equal to the start",
       [](PortableData& d) { d.entries[1].endedAt = d.entries[1].startedAt; }, kEntries},
      {"the same instant in another zone",
       [](PortableData& d) { d.entries[1].endedAt = "2025-01-06T10:00:00+01:00"; }, kEntries},
      {"end before the start",
       [](PortableData& d) { d.entries[1].endedAt = "2025-01-06T08:59:59.999Z"; }, kEntries},
      {"times with a zone offset",
       [](PortableData& d) {
         // 11:00+02:00 is 09:00Z, so an end one nanosecond later is after the start: order is
         // judged by instant, not by text.
         d.entries[1].startedAt = "2025-01-06T11:00:00+02:00";
         d.entries[1].endedAt = "2025-01-06T09:00:00.000000001Z";
       },
       ""},
      {"entry whose project is missing", [](PortableData& d) { d.entries[1].projectId = "p9"; },
       kEntries},
      {"repeated entry id", [](PortableData& d) { d.entries[1].id = "e1"; }, kEntries},
      {"entry id equal to a project id", [](PortableData& d) { d.entries[1].id = "p1"; }, ""},
      {"negative entry rate", [](PortableData& d) { d.entries[1].rateCents = -1; }, kEntries},
      {"entry rate at the ceiling",
       [](PortableData& d) { d.entries[1].rateCents = kMaxRateCents; }, ""},
      {"entry rate above the ceiling",
       [](PortableData& d) { d.entries[1].rateCents = kMaxRateCents + 1; }, kEntries},
      {"entry rate of the largest 64-bit integer",
       [](PortableData& d) { d.entries[1].rateCents = INT64_MAX; }, kEntries},
      {"entry description of 2001 bytes",
       [](PortableData& d) { d.entries[1].description = std::string(2001, 'd'); }, kEntries},
      {"nothing else is read",
       [](PortableData& d) {
         // None of these fields is checked: export time, creation time, hours, durations and the
         // copied project name.
         d.exportedAt = "yesterday";
         d.projects[0].createdAt = "never";
         d.projects[0].hours = -3;
         d.entries[0].durationSeconds = -1;
         d.entries[0].projectName = "";
       },
       ""},
  };
  // Each case starts from a fresh valid document, so changes never leak between cases.
  for (const auto& [name, change, want] : cases) {
    SCOPED_TRACE(name);
    PortableData doc = validDocument();
    change(doc);
    auto r = validatePortableData(doc);
    // An empty string stands for success, so one comparison covers both outcomes.
    EXPECT_EQ(r ? std::string() : r.error().message, want);
    // The preview's one pass over the text, entries dropped as they are checked, agrees.
    std::istringstream in(encodePortable(doc));
    // checkPortable reads the encoded text from a stream and must reach the same verdict as
    // decoding followed by validating.
    auto checked = checkPortable(in);
    EXPECT_EQ(checked ? std::string() : checked.error().message, want);
    if (checked) {
      // On success it also reports the counts and the global rate, and these must match the
      // document's.
      EXPECT_EQ(checked->projects, static_cast<int64_t>(doc.projects.size()));
      EXPECT_EQ(checked->entries, static_cast<int64_t>(doc.entries.size()));
      EXPECT_EQ(checked->globalRateCents, doc.settings.globalRateCents);
    }
  }
}

TEST(PortableDocument, TheOnePassCheckReadsAsTheDecoderDoes) {
  // Entries before their projects, a repeated entries key, null entries, wrong types.
  const std::string entry =
      R"({"id":"e","projectId":"p","startedAt":"2025-01-01T00:00:00Z","endedAt":"2025-01-01T01:00:00Z"})";
  const std::string head =
      R"({"format":"tockly-tracker","version":1,"settings":{"currency":"USD"},)";
  // An entry listed before its project still passes, and two equal entries are refused. A later
  // entries key replaces the pair, so that document passes. An entry naming no listed project or a
  // null entry gives kEntries, and a wrong type or trailing text gives kInvalid.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {head + R"("entries":[)" + entry + R"(],"projects":[{"id":"p","name":"A"}]})", ""},
      {head + R"("entries":[)" + entry + "," + entry + R"(],"projects":[{"id":"p","name":"A"}]})",
       kEntries},
      {head + R"("entries":[)" + entry + "," + entry + R"(],"entries":[)" + entry +
           R"(],"projects":[{"id":"p","name":"A"}]})",
       ""},
      {head + R"("entries":[)" + entry + R"(],"projects":[{"id":"q","name":"A"}]})", kEntries},
      {head + R"("entries":[null],"projects":[]})", kEntries},
      {head + R"("entries":[{"id":5}],"projects":[]})", kInvalid},
      {head + R"("entries":[)" + entry + R"(],"projects":[{"id":"p","name":"A"}]} x)", kInvalid},
  };
  for (const auto& [text, want] : cases) {
    SCOPED_TRACE(text);
    auto doc = decodePortable(text);
    // The expected message comes from decoding and, when that succeeds, from validating, and the
    // one-pass check must match it.
    std::string decoded = doc ? std::string() : doc.error().message;
    if (doc) {
      auto r = validatePortableData(*doc);
      decoded = r ? std::string() : r.error().message;
    }
    EXPECT_EQ(decoded, want);
    std::istringstream in(text);
    // The same text, read afresh from its start, goes to the one-pass check.
    auto checked = checkPortable(in);
    EXPECT_EQ(checked ? std::string() : checked.error().message, want);
  }
}

}  // namespace
}  // namespace hb::test
