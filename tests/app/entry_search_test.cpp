// The entry search through the trigram index against the plain query and a model in C++: the
// same totals and pages for any text and filter, letters folded for every script, the index
// in step with every write (the service's, a rename, another connection's) and made again
// when missing, and snapshots without it.

#include <sqlite3.h>

#include <algorithm>
#include <map>
#include <random>

#include "core/quoting.hpp"
#include "core/time.hpp"
#include "core/utf8.hpp"
#include "store/text_fold.hpp"
#include "support/support.hpp"

namespace hb::test {
namespace {

// A connection of its own to the file, without the service's functions.
class RawFile {
 public:
  explicit RawFile(const std::string& path) {
    if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
      throw std::runtime_error(sqlite3_errmsg(db_));
    sqlite3_busy_timeout(db_, 5000);
  }
  ~RawFile() { sqlite3_close(db_); }
  void exec(const std::string& sql) {
    char* msg = nullptr;
    if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &msg) != SQLITE_OK) {
      std::string text = msg ? msg : "?";
      sqlite3_free(msg);
      throw std::runtime_error(sql + ": " + text);
    }
  }
  int64_t count(const std::string& sql) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &st, nullptr) != SQLITE_OK)
      throw std::runtime_error(sql + ": " + sqlite3_errmsg(db_));
    int64_t n = sqlite3_step(st) == SQLITE_ROW ? sqlite3_column_int64(st, 0) : -1;
    sqlite3_finalize(st);
    return n;
  }

 private:
  sqlite3* db_ = nullptr;
};

struct Filter {
  std::string project{}, search{}, from{}, to{};
  int64_t page = 1, size = 25;
};

std::string describe(const Filter& f) {
  return fmt::format("project {} search {} from {} to {} page {}x{}", quote(f.project),
                     quote(f.search), quote(f.from), quote(f.to), f.page, f.size);
}

class EntrySearch : public ServiceTest {
 protected:
  // The page on both paths; the service then runs as shipped again.
  EntryPage pageOn(bool indexed, const Filter& f) {
    StateDoor::fastStorage(*app) = indexed;
    auto page = app->ListEntriesPage(f.project, f.search, f.from, f.to, f.page, f.size);
    StateDoor::fastStorage(*app) = true;
    EXPECT_TRUE(page) << page.error().message;
    return page ? *page : EntryPage{};
  }

  // The number of entries the filter selects by the rule itself, computed here from what the
  // test wrote: the folded project name, a space and the folded description contain the folded
  // search text, and the entry overlaps the dates.
  int64_t modelTotal(const Filter& f) {
    const std::string needle = foldCase(trimSpace(f.search));
    const auto from = f.from.empty() ? std::nullopt : parseRFC3339(f.from);
    const auto to = f.to.empty() ? std::nullopt : parseRFC3339(f.to);
    int64_t n = 0;
    for (const auto& [id, e] : entries) {
      if (!f.project.empty() && e.projectId != f.project) continue;
      const std::string text = foldCase(names.at(e.projectId) + " " + e.description);
      if (!needle.empty() && text.find(needle) == std::string::npos) continue;
      if (from && *parseRFC3339(e.endedAt) <= *from) continue;
      if (to && *parseRFC3339(e.startedAt) >= *to) continue;
      ++n;
    }
    return n;
  }

  // Compares the indexed path, the plain query and the model for one filter; true when the
  // filter selected something.
  bool expectPathsAgree(const Filter& f) {
    SCOPED_TRACE(describe(f));
    const EntryPage indexed = pageOn(true, f);
    const EntryPage plain = pageOn(false, f);
    EXPECT_EQ(indexed.total, plain.total);
    EXPECT_EQ(indexed.total, modelTotal(f));
    std::vector<std::string> a, b;
    for (const auto& e : indexed.items) a.push_back(e.id);
    for (const auto& e : plain.items) b.push_back(e.id);
    EXPECT_EQ(a, b);
    return indexed.total > 0;
  }

  Entry save(const std::string& projectId, const std::string& start, const std::string& end,
             const std::string& description) {
    Entry e;
    e.projectId = projectId;
    e.startedAt = start;
    e.endedAt = end;
    e.description = description;
    e.rateCents = 100;
    Entry saved = must(app->SaveEntry(e));
    saved.startedAt = timestamp(*parseRFC3339(start));
    saved.endedAt = timestamp(*parseRFC3339(end));
    entries[saved.id] = saved;
    return saved;
  }

  Project project(const std::string& name) {
    Project p = makeProject(name);
    names[p.id] = p.name;
    return p;
  }

  void rename(Project& p, const std::string& name) {
    p.name = name;
    p = must(app->SaveProject(p));
    names[p.id] = p.name;
  }

  void reopen() {
    ASSERT_TRUE(stateOf(*app).close());
    app.reset();
    SetUp();
  }

  std::map<std::string, std::string> names;  // project id → name
  std::map<std::string, Entry> entries;      // by id, times as stored
};

// Letters fold for every script on both paths, for terms the index answers and for the short
// ones it doesn't; folding is Unicode's full case folding without a locale.
TEST_F(EntrySearch, LettersFoldForEveryScriptOnBothPaths) {
  struct Case {
    const char* description;
    const char* search;
    bool found;
  } cases[] = {
      {"Ромашка", "ромашка", true},        // Cyrillic, the first letter
      {"ромашка", "РОМАШКА", true},        // and the other way
      {"Ромашка", "ро", true},             // a short term folds too
      {"ΣΟΦΊΑΣ", "σοφίας", true},          // Greek, with the final sigma
      {"Élan vital", "éLAN", true},        // accented Latin
      {"Élan vital", "elan", false},       // accents are not dropped
      {"Straße", "STRASSE", true},         // ß folds to ss
      {"STRASSE", "straße", true},         //
      {"Straße", "ß", true},               // a short term
      {"KAPI", "kapı", false},             // Turkish dotless ı stays apart from I
      {"İstanbul", "istanbul", false},     // İ folds to i and a combining dot
      {"50% off_peak", "% OFF_", true},    // no wildcards
      {"50% off_peak", "50_", false},      //
      {"it's \"quoted\"", "S \"QUO", true},  // quotes are plain characters
      {"ﬁle", "FILE", true},               // the ligature folds to two letters
  };
  auto p = project("Any");
  for (const auto& c : cases) {
    auto e = save(p.id, "2025-01-06T09:00:00Z", "2025-01-06T10:00:00Z", c.description);
    for (bool indexed : {true, false}) {
      auto page = pageOn(indexed, {"", c.search, "", ""});
      EXPECT_EQ(page.total, c.found ? 1 : 0)
          << quote(c.description) << " " << quote(c.search) << (indexed ? " indexed" : " plain");
    }
    must(app->DeleteEntry(e.id));
    entries.erase(e.id);
  }
}

// Project names fold the same way, and a rename reaches the search at once.
TEST_F(EntrySearch, ProjectNamesFoldAndRenamesReachTheSearch) {
  auto p = project("Ромашка");
  auto other = project("Other");
  save(p.id, "2025-01-06T09:00:00Z", "2025-01-06T10:00:00Z", "garden");
  save(other.id, "2025-01-06T11:00:00Z", "2025-01-06T12:00:00Z", "garden");
  for (bool indexed : {true, false}) {
    EXPECT_EQ(pageOn(indexed, {"", "ромашка"}).total, 1);
    EXPECT_EQ(pageOn(indexed, {"", "шка gar"}).total, 1);  // across the joining space
    EXPECT_EQ(pageOn(indexed, {"", "Other GARDEN"}).total, 1);
  }
  rename(p, "Васильки");
  for (bool indexed : {true, false}) {
    EXPECT_EQ(pageOn(indexed, {"", "ромашка"}).total, 0);
    EXPECT_EQ(pageOn(indexed, {"", "ВАСИЛЬКИ"}).total, 1);
  }
}

// Random descriptions (Cyrillic, Greek, accented, wildcard characters, quotes, NUL, very long)
// in random projects, searched with random filters; edits, deletes and renames between rounds.
TEST_F(EntrySearch, IndexedSearchEqualsThePlainQuery) {
  const std::vector<std::string> pieces = {
      "Ромашка", "ромашка", "РОМАШКА", "ΣΟΦΊΑΣ", "σοφίας", "Élan", "café", "CAFÉ", "Straße",
      "STRASSE", "invoice", "Invoice", "review", "50%", "a_b", "it's", "\"q\"", "%_", "ß",
      "İ",       "ı",       "ﬁ",       "x",      " ",      "  ",   "ab",   "AB",   "the",
      std::string("nul\0here", 8)};
  std::mt19937 rng(20250131);
  auto pick = [&](size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(rng); };
  auto text = [&](size_t most) {
    std::string out;
    const size_t n = pick(most + 1);
    for (size_t i = 0; i < n; ++i) out += pieces[pick(pieces.size())] + (pick(2) ? " " : "");
    return out;
  };
  auto longText = [&] {
    std::string out;
    while (out.size() < 1900) out += pieces[pick(pieces.size())];
    return out + " tail";
  };
  std::vector<Project> projects;
  for (const char* name : {"Alpha", "Ромашка Co", "ΣΟΦΊΑ", "café 50%", "a_b"})
    projects.push_back(project(name));
  auto instant = [&](int64_t minutes) {
    return timestamp(*parseRFC3339("2025-01-01T00:00:00Z") + std::chrono::minutes(minutes));
  };
  auto addEntries = [&](int n) {
    for (int i = 0; i < n; ++i) {
      std::string description = pick(15) == 0 ? longText() : text(5);
      if (description.size() > 2000) description.resize(2000);
      const int64_t start = static_cast<int64_t>(pick(60 * 24 * 60));
      save(projects[pick(projects.size())].id, instant(start),
           instant(start + 1 + static_cast<int64_t>(pick(600))), description);
    }
  };
  // A search text: a piece of a stored text (often across the joining space), a random piece,
  // or one or two characters, sometimes with spaces around.
  auto searchText = [&]() -> std::string {
    std::string s;
    switch (pick(4)) {
      case 0: {
        auto it = std::next(entries.begin(), static_cast<std::ptrdiff_t>(pick(entries.size())));
        const std::string whole = names[it->second.projectId] + " " + it->second.description;
        size_t a = pick(whole.size()), len = 1 + pick(12);
        while (a > 0 && (whole[a] & 0xC0) == 0x80) --a;
        size_t b = std::min(whole.size(), a + len);
        while (b < whole.size() && (whole[b] & 0xC0) == 0x80) ++b;
        s = whole.substr(a, b - a);
        break;
      }
      case 1:
        s = pieces[pick(pieces.size())];
        break;
      case 2:
        s = std::string(1, "aAbBxX%_'\" "[pick(11)]) + (pick(2) ? "" : "в");
        break;
      default:
        s = text(2);
    }
    return pick(5) == 0 ? "  " + s + " " : s;
  };
  auto filter = [&]() {
    Filter f;
    f.search = searchText();
    if (pick(3) == 0) f.project = projects[pick(projects.size())].id;
    if (pick(3) == 0) f.from = instant(static_cast<int64_t>(pick(60 * 24 * 60)));
    if (pick(3) == 0) f.to = instant(static_cast<int64_t>(pick(60 * 24 * 60)));
    f.page = 1 + static_cast<int64_t>(pick(3));
    f.size = std::vector<int64_t>{10, 25, 50, 100}[pick(4)];
    return f;
  };

  addEntries(400);
  // Fixed cases first: every path of the search at least once.
  const std::vector<Filter> fixed = {
      {"", "invoice"},              // the index alone
      {"", "ромашка"},              // a project name and descriptions
      {"", "co ром"},               // across the joining space
      {"", "ß"},                    // short: the one pass
      {"", "x"},                    //
      {"", "50%"},                  // a project name with a wildcard character
      {"", "a_b"},                  //
      {"", "\"q\""},                // quotes inside the index's query
      {"", std::string("nul\0here", 8)},  // NUL: the one pass
      {"", "strasse"},              // ß in the text, ss in the search
      {"", "invoice", "2025-01-10T00:00:00Z", "2025-02-01T00:00:00Z"},  // with dates
      {projects[1].id, "ромашка"},  // one project
      {projects[0].id, "review", "", "", 2, 10},
      {"", "the", "", "", 3, 10},
      {"", "nothing like this"},
  };
  int selected = 0;
  for (const auto& f : fixed) selected += expectPathsAgree(f);
  EXPECT_GE(selected, 10);

  for (int round = 0; round < 4; ++round) {
    SCOPED_TRACE(fmt::format("round {}", round));
    for (int i = 0; i < 60; ++i) selected += expectPathsAgree(filter());
    // Writes between rounds: new entries, edited and deleted ones, a renamed project.
    addEntries(30);
    for (int i = 0; i < 20; ++i) {
      auto it = std::next(entries.begin(), static_cast<std::ptrdiff_t>(pick(entries.size())));
      Entry e = it->second;
      if (pick(3) == 0) {
        must(app->DeleteEntry(e.id));
        entries.erase(it);
        continue;
      }
      e.description = text(4);
      e.projectId = projects[pick(projects.size())].id;
      Entry saved = must(app->SaveEntry(e));
      saved.startedAt = e.startedAt;
      saved.endedAt = e.endedAt;
      entries[saved.id] = saved;
    }
    rename(projects[pick(projects.size())], text(2) + "P" + std::to_string(round));
  }
  EXPECT_GT(selected, 150);
}

// Another connection's writes (one without the service's functions) reach the index, and the
// index is made again at the next open when it is missing.
TEST_F(EntrySearch, IndexFollowsOtherWritersAndIsMadeAgainWhenMissing) {
  auto p = project("Alpha");
  auto kept = save(p.id, "2025-01-06T09:00:00Z", "2025-01-06T10:00:00Z", "Ромашка one");
  auto changed = save(p.id, "2025-01-06T11:00:00Z", "2025-01-06T12:00:00Z", "Ромашка two");
  auto gone = save(p.id, "2025-01-06T13:00:00Z", "2025-01-06T14:00:00Z", "Ромашка three");
  ASSERT_EQ(pageOn(true, {"", "ромашка"}).total, 3);
  {
    RawFile other(dir.file("tockly.sqlite"));
    other.exec("UPDATE entries SET description='Васильки' WHERE id='" + changed.id + "'");
    other.exec("DELETE FROM entries WHERE id='" + gone.id + "'");
    other.exec(
        "INSERT INTO entries(id,project_id,description,started_at,ended_at,rate_cents,"
        "created_at,updated_at) VALUES('raw-1','" +
        p.id +
        "','РОМАШКА raw','2025-01-07T09:00:00Z','2025-01-07T10:00:00Z',0,"
        "'2025-01-07T10:00:00Z','2025-01-07T10:00:00Z')");
  }
  // The same connection reads on: the noted entries are folded in before the index answers,
  // for short terms (read from the index's copy of the folded descriptions) as for long ones.
  EXPECT_EQ(pageOn(true, {"", "ВА"}).total, 1);
  EXPECT_EQ(pageOn(true, {"", "ш"}).total, 2);
  auto page = pageOn(true, {"", "ромашка"});
  std::vector<std::string> ids;
  for (const auto& e : page.items) ids.push_back(e.id);
  EXPECT_EQ(ids, (std::vector<std::string>{"raw-1", kept.id}));
  EXPECT_EQ(pageOn(true, {"", "васильки"}).total, 1);

  reopen();
  {
    RawFile other(dir.file("tockly.sqlite"));
    EXPECT_EQ(other.count("SELECT COUNT(*) FROM entry_search_pending"), 0);
    other.exec("DROP TABLE entry_search");
    EXPECT_EQ(other.count("SELECT COUNT(*) FROM sqlite_schema WHERE name='entry_search'"), 0);
  }
  reopen();
  {
    RawFile other(dir.file("tockly.sqlite"));
    EXPECT_EQ(other.count("SELECT COUNT(*) FROM entry_search"), 3);
  }
  EXPECT_EQ(pageOn(true, {"", "ромашка"}).total, 2);
  EXPECT_EQ(pageOn(true, {"", "ВАСИЛЬКИ"}).total, 1);
}

// A snapshot carries no part of the index; the file opened from it has the index again.
TEST_F(EntrySearch, SnapshotsLeaveTheIndexOut) {
  auto p = project("Alpha");
  save(p.id, "2025-01-06T09:00:00Z", "2025-01-06T10:00:00Z", "Ромашка");
  const std::string copy = must(app->CreateBackup());
  ASSERT_TRUE(std::filesystem::exists(copy)) << copy;
  {
    RawFile snapshot(copy);
    EXPECT_EQ(snapshot.count("SELECT COUNT(*) FROM sqlite_schema WHERE name LIKE 'entry_search%'"),
              0);
    EXPECT_EQ(snapshot.count("SELECT COUNT(*) FROM entries"), 1);
  }
  {
    RawFile live(dir.file("tockly.sqlite"));
    EXPECT_EQ(live.count("SELECT COUNT(*) FROM sqlite_schema WHERE name LIKE 'entry_search%'"),
              10);
  }
}

}  // namespace
}  // namespace hb::test
