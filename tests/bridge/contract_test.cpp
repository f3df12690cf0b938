// The pages' copy of the method table (frontend/src/api/methods.json) matches the table.
// HOURBEACON_WRITE_CONTRACT=1 rewrites the file from the table instead of comparing.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "bridge/methods.hpp"

namespace hb {
namespace {

const std::string kContractPath = std::string(HOURBEACON_SOURCE_DIR) + "/frontend/src/api/methods.json";
const char* kRegenerate =
    "regenerate it: HOURBEACON_WRITE_CONTRACT=1 ctest --preset dev -R Contract.";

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
  EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end()));
  EXPECT_EQ(keys, MethodTable::instance().names());
}

TEST(Contract, ThePagesFileMatchesTheTable) {
  std::string expected = MethodTable::instance().contractText();
  if (const char* w = std::getenv("HOURBEACON_WRITE_CONTRACT"); w && std::string(w) == "1") {
    std::ofstream(kContractPath, std::ios::binary) << expected;
  }
  std::ifstream in(kContractPath, std::ios::binary);
  ASSERT_TRUE(in) << kContractPath << " is missing; " << kRegenerate;
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_EQ(text.str(), expected) << kContractPath << " differs from the method table; "
                                  << kRegenerate;
}

}  // namespace
}  // namespace hb
