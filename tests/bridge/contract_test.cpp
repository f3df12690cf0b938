// The pages' copies of the method table match the table: methods.json (names and argument
// and result types, read at run time) and contract.gen.ts (the records and methods as
// TypeScript types, which the pages' calls are typed with).
// HOURBEACON_WRITE_CONTRACT=1 rewrites the files from the table instead of comparing.

#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "bridge/contract_ts.hpp"
#include "bridge/methods.hpp"

namespace hb {
namespace {

// HOURBEACON_SOURCE_DIR is a macro the build must define; both generated files live in this folder
// of the pages' sources.
const std::string kPagesApi = std::string(HOURBEACON_SOURCE_DIR) + "/frontend/src/api/";
// The regeneration command is appended to each failure message, so a mismatch says how to bring
// the files back in line.
const char* kRegenerate =
    "regenerate it: HOURBEACON_WRITE_CONTRACT=1 ctest --preset dev -R Contract.";

// Spot-checks a few entries: arguments are listed in order, and "[]" or "|null" mark a list or a
// nullable result.
TEST(Contract, TheTableNamesEachMethodsTypes) {
  Json c = MethodTable::instance().contract();
  EXPECT_EQ(c["StartTimer"], (Json{{"args", {"string", "string"}}, {"result", "Timer"}}));
  EXPECT_EQ(c["ListProjects"], (Json{{"args", {"boolean"}}, {"result", "Project[]"}}));
  EXPECT_EQ(c["GetActiveTimer"], (Json{{"args", Json::array()}, {"result", "Timer|null"}}));
  EXPECT_EQ(c["DeleteEntry"], (Json{{"args", {"string"}}, {"result", "null"}}));
  EXPECT_EQ(c["HideFloatingTimer"], (Json{{"args", Json::array()}, {"result", "null"}}));
  EXPECT_EQ(c["ListEntriesPage"]["args"],
            (Json{"string", "string", "string", "string", "integer", "integer"}));
  EXPECT_EQ(c["SaveEntry"], (Json{{"args", {"Entry"}}, {"result", "Entry"}}));
  EXPECT_EQ(c["ListBackups"]["result"], "BackupInfo[]");
  std::vector<std::string> keys;
  for (auto it = c.begin(); it != c.end(); ++it) keys.push_back(it.key());
  // The contract's keys are sorted and equal to names(), so names() must also come out in sorted
  // order.
  EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end()));
  EXPECT_EQ(keys, MethodTable::instance().names());
}

std::string typeScript() {
  // A generation failure is recorded as a test failure and yields an empty string, so the later
  // comparisons fail instead of reading an absent value.
  auto text = contractTypeScript(MethodTable::instance());
  EXPECT_TRUE(text) << text.error().message;
  return text ? *text : std::string();
}

// Each record is declared with its fields in their listed order, and only rateCents is nullable;
// EntryPage is matched only up to its total field.
TEST(Contract, TheTypeScriptDeclaresTheRecordsFromTheirFieldLists) {
  const std::string ts = typeScript();
  for (const char* line : {
           "export interface Project {\n  id: string;\n  name: string;\n  description: string;\n"
           "  rateCents: number | null;\n  archived: boolean;\n  createdAt: string;\n"
           "  hours: number;\n  valueCents: number;\n}\n",
           "export interface EntryPage {\n  items: Entry[];\n  total: number;\n",
           "export interface Settings {\n  currency: string;\n  globalRateCents: number;\n}\n",
       })
    EXPECT_NE(ts.find(line), std::string::npos) << line;
}

TEST(Contract, TheTypeScriptTypesEveryMethodsArgumentsAndResult) {
  const std::string ts = typeScript();
  for (const char* line : {
           "  StartTimer: { args: [string, string]; result: Timer };\n",
           "  SetProjectArchived: { args: [string, boolean]; result: null };\n",
           "  ListProjects: { args: [boolean]; result: Project[] };\n",
           "  GetActiveTimer: { args: []; result: Timer | null };\n",
           "  StopTimer: { args: [string]; result: Entry };\n",
           "  SaveEntry: { args: [Entry]; result: Entry };\n",
           "  ListEntriesPage: { args: [string, string, string, string, number, number]; result: "
           "EntryPage };\n",
       })
    EXPECT_NE(ts.find(line), std::string::npos) << line;
  // Each method must appear as its own member line, indented two spaces after a newline, so a name
  // that is only part of a longer name does not count.
  for (const auto& name : MethodTable::instance().names())
    EXPECT_NE(ts.find("\n  " + name + ": { args: ["), std::string::npos) << name;
}

// Pairs a file name under kPagesApi with the function that produces its expected text; PrintTo
// makes gtest show the file name instead of the raw bytes.
struct PagesFile {
  const char* name;
  std::string (*text)();
  friend void PrintTo(const PagesFile& file, std::ostream* out) { *out << file.name; }
};

class ThePagesFile : public ::testing::TestWithParam<PagesFile> {};

TEST_P(ThePagesFile, MatchesTheTable) {
  const std::string path = kPagesApi + GetParam().name;
  const std::string expected = GetParam().text();
  // When the variable is exactly "1", the expected text is written first, and the comparison below
  // then reads that same file back.
  if (const char* w = std::getenv("HOURBEACON_WRITE_CONTRACT"); w && std::string(w) == "1") {
    // Binary mode keeps line endings untranslated, so the byte-for-byte comparison is the same on
    // every platform.
    std::ofstream(path, std::ios::binary) << expected;
  }
  std::ifstream in(path, std::ios::binary);
  ASSERT_TRUE(in) << path << " is missing; " << kRegenerate;
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_EQ(text.str(), expected) << path << " differs from the method table; " << kRegenerate;
}

INSTANTIATE_TEST_SUITE_P(
    Contract, ThePagesFile,
    ::testing::Values(PagesFile{"methods.json", [] { return MethodTable::instance().contractText(); }},
                      PagesFile{"contract.gen.ts", [] { return typeScript(); }}),
    [](const auto& info) {
      // gtest parameter names may hold only letters, digits and underscores, so "contract.gen.ts"
      // becomes "contract_gen_ts".
      std::string name = info.param.name;
      for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
      return name;
    });

}  // namespace
}  // namespace hb
