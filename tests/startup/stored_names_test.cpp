// The names that existing data depends on keep their values: a change here would leave a
// user's database, former data folder or exported documents behind.

#include "core/stored_names.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace hb::test {
namespace {

TEST(StoredNames, KeepTheValuesExistingDataUses) {
  struct Case {
    const char* what;
    std::string_view value;
    std::string_view stored;
  } cases[] = {
      {"the database file", kDatabaseName, "tockly.sqlite"},
      {"the former data folder", kFormerDataFolder, "TocklyTracker"},
      {"the portable document's format tag", kPortableFormat, "tockly-tracker"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.value, c.stored) << c.what;
}

}  // namespace
}  // namespace hb::test
