// Faults found in review, through the method table: page arithmetic, money limits and
// backup names.

#include <cstdint>
#include <limits>

#include "bridge/methods.hpp"
#include "support.hpp"

namespace hb::test {
namespace {

// Page numbers near this make size × (page − 1) exceed int64_t. At size 100, page kMaxInt / 100 +
// 1 gives an offset of (kMaxInt / 100) × 100, which still fits, and one page more does not.
constexpr int64_t kMaxInt = std::numeric_limits<int64_t>::max();

class ReviewFaults : public ServiceTest {
 protected:
  // Dispatches by name through the shared method table, so decoding of the JSON arguments is
  // tested along with the service.
  Result<Json> call(const std::string& method, const Json& args) {
    return MethodTable::instance().call(*app, method, args);
  }
};

TEST_F(ReviewFaults, PagesPastTheEndAreEmptyOnEveryPath) {
  auto alpha = makeProject("Alpha");
  auto beta = makeProject("Beta");
  // Twelve 30-second entries from 10:00 to 10:11. Indices not divisible by 3 go to Alpha (8) and
  // the rest to Beta (4). Odd indices are "write" (6) and even ones "read" (6). Alpha with "read"
  // is 2, 4, 8 and 10, giving 4; Beta with "read" is 0 and 6, giving 2; from 10:05 on there are 7.
  for (int i = 0; i < 12; ++i)
    makeEntry(i % 3 ? alpha.id : beta.id, fmt::format("2025-01-01T10:{:02d}:00Z", i),
              fmt::format("2025-01-01T10:{:02d}:30Z", i), 7500, i % 2 ? "write" : "read");
  struct Filter {
    const char* name;
    std::string project, search, from, to;
    int64_t total;
  } filters[] = {
      {"none", "", "", "", "", 12},
      {"project", alpha.id, "", "", "", 8},
      {"search", "", "write", "", "", 6},
      {"project and search", alpha.id, "read", "", "", 4},
      {"dates", "", "", "2025-01-01T10:05:00Z", "2025-01-02T00:00:00Z", 7},
      {"everything", beta.id, "read", "2025-01-01T00:00:00Z", "2025-01-02T00:00:00Z", 2},
  };
  struct Page {
    int64_t page, size;
  } pages[] = {
      {3, 10},                      // just past the last page of 10
      {kMaxInt, 10},                // size × (page - 1) overflows
      {kMaxInt, 100},               //
      {kMaxInt / 100 + 2, 100},     // the smallest page whose offset overflows at 100
      {kMaxInt / 100 + 1, 100},     // the largest page whose offset still fits
  };
  // Both storage paths must answer each past-the-end page with no items, the full total, and the
  // requested page and size echoed unchanged.
  for (bool fast : {true, false}) {
    app->fastStorage = fast;
    for (const auto& f : filters) {
      // The first page holds entries, so the empty pages below are not a filter that misses.
      auto first = must(call("ListEntriesPage", Json::array({f.project, f.search, f.from, f.to, 1, 10})));
      EXPECT_EQ(first["total"], f.total) << f.name;
      EXPECT_EQ(first["items"].size(), std::min<size_t>(10, f.total)) << f.name;
      for (const auto& p : pages) {
        auto page = must(
            call("ListEntriesPage", Json::array({f.project, f.search, f.from, f.to, p.page, p.size})));
        EXPECT_EQ(page["items"], Json::array()) << f.name << " page " << p.page << " fast " << fast;
        EXPECT_EQ(page["total"], f.total) << f.name << " page " << p.page;
        EXPECT_EQ(page["page"], p.page) << f.name;
        EXPECT_EQ(page["pageSize"], p.size) << f.name;
      }
    }
  }
}

// Refused: a single letter with a colon at the start, and a name containing a slash. Colons
// elsewhere, or after a digit or nothing, are accepted, and the path is the backups folder joined
// with the id.
TEST_F(ReviewFaults, BackupNamesRefuseOnlyALeadingDrivePrefix) {
  struct Case {
    std::string id;
    bool accepted;
  } cases[] = {
      {"ab:c.sqlite", true},
      {"notes 12:30.sqlite", true},
      {"x.sqlite:stream.sqlite", true},
      {":x.sqlite", true},
      {"1:x.sqlite", true},
      {"C:x.sqlite", false},
      {"z:x.sqlite", false},
      {"a:b.sqlite", false},  // drive A:, relative to its current folder
      {"C:", false},
      {"C:\\backups\\x.sqlite", false},
      {"a/b:c.sqlite", false},
  };
  for (const auto& c : cases) {
    auto path = app->backupPath(c.id);
    // value_or(errorOf(path)) folds success and failure into one string, so each case is a single
    // comparison.
    EXPECT_EQ(path.value_or(errorOf(path)),
              c.accepted ? (dir.path() / "backups" / c.id).string() : "Choose a valid backup.")
        << c.id;
  }
}

// The parent folder is missing, so the first SQLite step fails; the error quotes the path, and the
// folder is not created on the way.
TEST(ReviewFaultsOpen, AFileThatCannotBeOpenedIsNamedInTheError) {
  TempDir dir;
  const std::string path = dir.file("no such folder/tockly.sqlite");
  auto app = NewApp(path);
  EXPECT_EQ(errorOf(app),
            "configure SQLite busy timeout at " + quote(path) + ": unable to open database file");
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "no such folder"));
}

}  // namespace
}  // namespace hb::test
