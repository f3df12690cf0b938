// The records' JSON text written straight to a string must be the very text the document form
// prints: the pages, the contract and stored expectations compare it byte for byte.

#include <cmath>
#include <limits>

#include "bridge/envelope.hpp"
#include "bridge/methods.hpp"
#include "support/generated.hpp"
#include "support/support.hpp"

namespace hb::test {
namespace {

template <typename T>
void expectSameText(const T& value, const std::string& what) {
  std::string documentForm = bridge::jsonText(toJson(value));
  EXPECT_EQ(jsonTextOf(value), documentForm) << what;
}

// Texts that take every path of the writer: plain, escaped, multi-byte, invalid UTF-8.
const std::vector<std::string>& texts() {
  static const std::vector<std::string> list = {
      "",
      "plain words",
      "quote \" backslash \\ slash /",
      "tab\tnew line\ncarriage\rback\bform\f",
      std::string("nul \0 inside", 12),
      "\x01\x02\x1f\x7f end",
      "Größe – 東京 🚀 é",
      "\xe2\x80\xa8 line and paragraph separators \xe2\x80\xa9",
      "bad \xc3",                       // cut short
      "bad \xc0\xaf overlong",          // overlong slash
      "bad \xed\xa0\x80 surrogate",     // UTF-16 surrogate
      "bad \xf4\x90\x80\x80 too high",  // past U+10FFFF
      "bad \xff\xfe bytes",
      "mixed \"\xe6\x97\xa5\" \n and \x80 stray",
      "\xf0\x9f\x98\x80",
  };
  return list;
}

TEST(JsonText, StringsMatchTheDocumentForm) {
  for (const auto& t : texts()) expectSameText(t, "text: " + t);
  // Every single byte on its own, and after a valid two-byte letter.
  for (int b = 0; b < 256; ++b) {
    std::string one(1, static_cast<char>(b));
    expectSameText(one, "byte " + std::to_string(b));
    expectSameText("é" + one + "x", "after é, byte " + std::to_string(b));
  }
}

TEST(JsonText, NumbersMatchTheDocumentForm) {
  for (int64_t v : {int64_t{0}, int64_t{1}, int64_t{-1}, int64_t{7500}, int64_t{-987654321},
                    std::numeric_limits<int64_t>::max(), std::numeric_limits<int64_t>::min()})
    expectSameText(v, std::to_string(v));
  for (double v :
       {0.0, -0.0, 1.0, 1.5, 0.1 + 0.2, 1.0 / 3.0, 123456.789, 1e15, 1e16, 1e21, 1e-5, 1e-7, -2.75,
        5e-324, std::numeric_limits<double>::max(), std::numeric_limits<double>::quiet_NaN(),
        std::numeric_limits<double>::infinity()})
    expectSameText(v, "number");
  expectSameText(true, "true");
  expectSameText(false, "false");
}

TEST(JsonText, RecordsListsAndOptionalsMatchTheDocumentForm) {
  for (const auto& t : texts()) {
    Project p{t, t, t, std::nullopt, true, "2025-01-31T14:05:09Z", 12.25, -5};
    expectSameText(p, "project without a rate: " + t);
    p.rateCents = std::numeric_limits<int64_t>::max();
    p.archived = false;
    p.hours = 1.0 / 7.0;
    expectSameText(p, "project with a rate: " + t);
    Entry e{t, "p", t, t, "2025-01-31T14:05:09.123456789Z", "", -3600, 0, -1};
    expectSameText(e, "entry: " + t);
    Timer timer{true, "", std::numeric_limits<int64_t>::min(), "p", t, t, "2025-01-31T14:05:09Z",
                9};
    expectSameText(timer, "timer: " + t);
    expectSameText(std::optional<Timer>(timer), "some timer");
    expectSameText(BackupInfo{t, "2025-01-31T15:05:09+01:00", 1ll << 40, "Before restore"}, t);
    expectSameText(ReportLogo{t, t, "image/png"}, "logo: " + t);
    expectSameText(std::optional<ReportLogo>(), "no logo");
  }
  expectSameText(std::optional<Timer>(), "no timer");
  expectSameText(std::vector<Entry>{}, "no entries");
  expectSameText(std::vector<Project>{Project{}, Project{}}, "two empty projects");
  EntryPage page{{Entry{}, Entry{"a", "b", "c", "d", "e", "f", 1, 2, 3}}, 123456789012, -2, 0};
  expectSameText(page, "page");
  expectSameText(EntryPage{}, "empty page");
  expectSameText(Settings{"€", -1}, "settings");
  expectSameText(RestorePreview{"x", 1, 2, true, false}, "restore preview");
  expectSameText(ImportPreview{false, 3, 4, 5}, "import preview");
}

TEST(JsonText, EnvelopeMatchesTheDocumentForm) {
  for (const auto& t : texts()) {
    Result<std::string> failed = fail(t);
    EXPECT_EQ(bridge::envelopeText(failed),
              bridge::jsonText(bridge::envelope(std::unexpected(failed.error()))))
        << t;
    Result<std::string> value = jsonTextOf(t);
    EXPECT_EQ(bridge::envelopeText(value), bridge::jsonText(bridge::envelope(Json(t)))) << t;
  }
  EXPECT_EQ(bridge::envelopeText(std::string("null")), R"({"ok":true,"value":null})");
}

// Every reading method through the table on generated data (non-ASCII descriptions, archived
// projects without a rate, a running timer): the text answer is exactly what bridge::jsonText
// prints of the document it reads back as, and failures carry their error.
TEST(JsonText, TableAnswersMatchTheDocumentForm) {
  datagen::Spec spec;
  spec.entries = 1500;
  spec.projects = 12;
  spec.ties = 0.01;
  GeneratedService g(spec);
  auto& table = MethodTable::instance();
  auto big = callBridge(*g.app, "ListEntries", Json::array({"", 1}));
  ASSERT_TRUE(big && big->size() == 1);
  std::string someProject = (*big)[0]["projectId"];
  struct Case {
    const char* method;
    Json args;
    const char* failure = nullptr;  // the error's text, for a call that fails
  };
  const std::vector<Case> cases = {
      {"GetSettings", Json::array()},
      {"ListProjects", Json::array({true})},
      {"ListProjects", Json::array({false})},
      {"ListEntries", Json::array({"", 500})},
      {"ListEntries", Json::array({someProject, 1000})},
      {"ListEntriesPage", Json::array({"", "", "", "", 1, 25})},
      {"ListEntriesPage", Json::array({"", "e", "", "", 3, 10})},
      {"GetReportEntries", Json::array({"", "", ""})},
      {"GetActiveTimer", Json::array()},
      {"ListBackups", Json::array()},
      // Failures: a wrong count, a wrong type, an unknown method, a refusal of the service.
      {"ListEntries", Json::array({""}), "ListEntries expects 2 arguments, got 1"},
      {"ListEntries", Json::array({"", "many"}),
       "ListEntries argument 2: json: cannot decode string into integer of type integer"},
      {"NoSuchMethod", Json::array(), "unknown method \"NoSuchMethod\""},
      {"GetReportEntries", Json::array({"", "", "2025-04-01T00:00:00Z"}),
       "Choose a valid date range."},
  };
  for (const auto& c : cases) {
    auto text = table.callText(*g.app, c.method, c.args);
    if (c.failure) {
      EXPECT_EQ(errorOf(text), c.failure) << c.method << c.args.dump();
      continue;
    }
    ASSERT_TRUE(text) << c.method << c.args.dump() << ": " << text.error().message;
    EXPECT_EQ(*text, bridge::jsonText(Json::parse(*text))) << c.method << c.args.dump();
    EXPECT_GT(text->size(), 1u);
  }
  // A method without a value answers null, and still runs.
  auto stopped = table.callText(*g.app, "StopTimer", Json::array({"done"}));
  ASSERT_TRUE(stopped) << stopped.error().message;
  EXPECT_EQ(stopped->front(), '{');
  EXPECT_EQ(must(table.callText(*g.app, "GetActiveTimer", Json::array())), "null");
  EXPECT_EQ(must(table.callText(*g.app, "CancelPortableImport", Json::array())), "null");
}

}  // namespace
}  // namespace hb::test
