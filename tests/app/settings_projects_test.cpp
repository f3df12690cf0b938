// Settings and projects: checks, messages, totals and ordering.

#include "support/support.hpp"

namespace hb::test {
namespace {

class Settings_ : public ServiceTest {};

// Surrounding spaces are trimmed and lower-case letters are raised, so "  usd " is stored as
// "USD".
TEST_F(Settings_, UpdateTrimsAndUpperCasesTheCurrency) {
  must(app->UpdateSettings("  usd ", 5000));
  auto s = must(app->GetSettings());
  EXPECT_EQ(s.currency, "USD");
  EXPECT_EQ(s.globalRateCents, 5000);
}

TEST_F(Settings_, RefusalsChangeNothing) {
  struct Case {
    std::string currency;
    int64_t rate;
    std::string message;
  } cases[] = {
      {"EUR", 5000, "Currency stays USD for this file."},
      {"", 5000, "Currency stays USD for this file."},
      {"EUR", -1, "Currency stays USD for this file."},  // the currency is checked first
      {"USD", -1, "Enter a rate of 0 or more."},
  };
  // Each case must fail with exactly its listed message; the currency is streamed so a failing
  // case names itself.
  for (const auto& c : cases) {
    EXPECT_EQ(errorOf(app->UpdateSettings(c.currency, c.rate)), c.message) << c.currency;
  }
  // The starting rate of 7500 is still there, so none of the refused updates wrote anything.
  auto s = must(app->GetSettings());
  EXPECT_EQ(s.globalRateCents, 7500);
}

TEST_F(Settings_, CurrencyOfAFileWithEntriesCannotChange) {
  auto p = makeProject("Alpha");
  makeEntry(p.id, "2025-01-01T10:00:00Z", "2025-01-01T11:00:00Z");
  // Writing EUR straight into the table skips the service's own currency check. This sets up a
  // file whose currency differs from the one being requested.
  must(stateOf(*app).conn()->run("UPDATE settings SET currency='EUR'"));
  // Once entries exist, any currency change is refused, even a change back to USD.
  EXPECT_EQ(errorOf(app->UpdateSettings("USD", 100)),
            "Currency can’t change after you add time entries.");
  // Both columns are read together ("EUR" + "7500"), which proves the refusal left the currency
  // and the rate untouched.
  EXPECT_EQ(scalar("SELECT currency||global_rate_cents FROM settings"), "EUR7500");
}

class Projects : public ServiceTest {};

TEST_F(Projects, SaveTrimsAndReturnsANewProject) {
  Project in;
  in.name = "  Alpha \t";
  in.description = " first ";
  in.rateCents = 9500;
  in.hours = 3;
  in.valueCents = 12;
  auto out = must(app->SaveProject(in));
  EXPECT_EQ(out.name, "Alpha");
  EXPECT_EQ(out.description, "first");
  EXPECT_EQ(out.rateCents, 9500);
  // A new project takes its creation time from the test clock, not from the request.
  EXPECT_EQ(out.createdAt, "2025-01-31T14:05:09Z");
  EXPECT_EQ(out.hours, 3);  // unchanged from the request
  // The service generates the id itself, as 36 characters of text.
  EXPECT_EQ(out.id.size(), 36u);
  EXPECT_EQ(scalar("SELECT name||'|'||description||'|'||rate_cents||'|'||created_at||'|'||"
                   "updated_at FROM projects"),
            "Alpha|first|9500|2025-01-31T14:05:09Z|2025-01-31T14:05:09Z");
}

TEST_F(Projects, EditKeepsCreationAndArchiveState) {
  auto p = makeProject("Alpha", 100);
  must(app->SetProjectArchived(p.id, true));
  clock.advance(std::chrono::hours(1));
  p.name = "Beta";
  p.rateCents.reset();
  p.createdAt = "1999-01-01T00:00:00Z";  // ignored for an existing row
  auto out = must(app->SaveProject(p));
  EXPECT_EQ(out.name, "Beta");
  // Resetting the rate stores NULL, shown here as 'null'. Saving keeps the first created_at and
  // the archive mark, and updated_at moves one hour with the clock.
  EXPECT_EQ(scalar("SELECT name||'|'||COALESCE(rate_cents,'null')||'|'||created_at||'|'||"
                   "updated_at||'|'||(archived_at IS NOT NULL) FROM projects"),
            "Beta|null|2025-01-31T14:05:09Z|2025-01-31T15:05:09Z|1");
}

// An id the table does not hold yet is inserted as given, and here the request's createdAt is
// kept.
TEST_F(Projects, SaveWithAnUnknownIdCreatesItWithTheGivenCreationTime) {
  Project in;
  in.id = "given-id";
  in.name = "Gamma";
  in.createdAt = "2024-06-01T00:00:00Z";
  must(app->SaveProject(in));
  EXPECT_EQ(scalar("SELECT id||'|'||created_at FROM projects"), "given-id|2024-06-01T00:00:00Z");
}

// The final count of zero proves that every refusal comes before the insert.
TEST_F(Projects, RefusalsComeBeforeAnyWrite) {
  struct Case {
    std::string name, description;
    std::optional<int64_t> rate;
    std::string message;
  } cases[] = {
      {"   ", "", {}, "Enter a project name."},
      {"\u3000", "", {}, "Enter a project name."},
      {std::string(121, 'a'), "", {}, "Project name or description is too long."},
      {repeat("é", 61), "", {}, "Project name or description is too long."},
      {"ok", std::string(2001, 'd'), {}, "Project name or description is too long."},
      {"ok", "", -1, "Enter a rate of 0 or more."},
  };
  for (const auto& c : cases) {
    Project p;
    p.name = c.name;
    p.description = c.description;
    p.rateCents = c.rate;
    // The name is cut to 10 characters so the 121-byte case stays readable in a failure message.
    EXPECT_EQ(errorOf(app->SaveProject(p)), c.message) << c.name.substr(0, 10);
  }
  EXPECT_EQ(count("projects"), 0);
}

// 120 bytes is the name limit, and "é" takes 2 bytes, so 60 of them just fit while 61 (122 bytes)
// are refused. The description is 2004 bytes before trimming and 2000 after, so it passes.
TEST_F(Projects, LengthLimitsCountBytes) {
  makeProject(std::string(120, 'a'));
  makeProject(repeat("é", 60));
  Project p;
  p.name = "desc";
  p.description = "  " + std::string(2000, 'd') + "  ";  // trimmed first
  must(app->SaveProject(p));
  EXPECT_EQ(count("projects"), 3);
}

TEST_F(Projects, NamesAreUniqueWithoutRegardToCase) {
  makeProject("Alpha");
  Project p;
  p.name = "alpha";
  auto r = app->SaveProject(p);
  ASSERT_FALSE(r);
  // The database enforces the case-blind uniqueness, and its message comes back with "save
  // project: " in front.
  EXPECT_EQ(r.error().message, "save project: UNIQUE constraint failed: projects.name");
}

TEST_F(Projects, ListOrdersActiveFirstThenByNameWithoutCase) {
  auto gamma = makeProject("Gamma");
  makeProject("beta");
  makeProject("Alpha");
  auto old = makeProject("aardvark");
  // "aardvark" sorts first by name, but once archived it must come after every active project.
  must(app->SetProjectArchived(old.id, true));
  std::vector<std::string> names;
  for (const auto& p : must(app->ListProjects(false))) names.push_back(p.name);
  EXPECT_EQ(names, (std::vector<std::string>{"Alpha", "beta", "Gamma"}));
  names.clear();
  for (const auto& p : must(app->ListProjects(true))) names.push_back(p.name);
  EXPECT_EQ(names, (std::vector<std::string>{"Alpha", "beta", "Gamma", "aardvark"}));
  // The archived flag confirms that the last row is the archived project and the first is an
  // active one.
  auto all = must(app->ListProjects(true));
  EXPECT_TRUE(all.back().archived);
  EXPECT_FALSE(all.front().archived);
}

TEST_F(Projects, TotalsSumHoursAndRoundEachEntryToTheCent) {
  auto a = makeProject("A");
  auto b = makeProject("B");
  auto empty = makeProject("C");
  makeEntry(a.id, "2025-01-01T10:00:00Z", "2025-01-01T11:30:00Z", 7500);  // 1.5 h → 11250
  // 1.5 h at 1 ¢/h is 1.5 ¢: each entry is rounded away from zero on its own (3 × 2 ¢),
  // not the sum (4.5 → 5 ¢). Midnight to 01:30 is exact in Julian days.
  for (int i = 0; i < 3; ++i)
    makeEntry(b.id, fmt::format("2025-01-0{}T00:00:00Z", i + 1),
              fmt::format("2025-01-0{}T01:30:00Z", i + 1), 1);
  auto list = must(app->ListProjects(false));
  ASSERT_EQ(list.size(), 3u);
  EXPECT_NEAR(list[0].hours, 1.5, 1e-9);
  EXPECT_EQ(list[0].valueCents, 11250);
  EXPECT_EQ(list[1].valueCents, 6);
  EXPECT_NEAR(list[1].hours, 4.5, 1e-9);
  // A project with no entries is still listed, with zero hours and zero value.
  EXPECT_EQ(list[2].hours, 0);
  EXPECT_EQ(list[2].valueCents, 0);
  EXPECT_EQ(list[2].id, empty.id);
  EXPECT_FALSE(list[2].rateCents.has_value());
}

// 2020-01-01T00:00 to 2020-02-11T16:00 is 41 × 24 + 16 = 1000 hours. Each entry is worth
// 99,999,999,000 ¢, which is well past 32 bits.
TEST_F(Projects, LargeTotalsStayExact) {
  auto a = makeProject("Big");
  // 1000 entries of 1000 hours at 99,999,999 ¢/h: 99,999,999,000,000 ¢ in all.
  auto s = stateOf(*app).conn();
  // All 1000 inserts go in one transaction and are committed together.
  auto tx = must(s->begin());
  for (int i = 0; i < 1000; ++i) {
    must(
        s->run("INSERT INTO entries(id,project_id,started_at,ended_at,rate_cents,created_at,"
               "updated_at) VALUES(?,?,'2020-01-01T00:00:00Z','2020-02-11T16:00:00Z',99999999,"
               "'t','t')",
               "e" + std::to_string(i), a.id));
  }
  must(tx.commit());
  // This test's connection handle is released before the service reads the totals.
  s.reset();
  auto list = must(app->ListProjects(false));
  EXPECT_EQ(list[0].valueCents, int64_t{99999999000000});
}

TEST_F(Projects, ArchiveRestoreAndDeleteFollowTheTimer) {
  auto p = makeProject("Alpha");
  makeEntry(p.id, "2025-01-01T10:00:00Z", "2025-01-01T11:00:00Z");
  must(app->StartTimer(p.id, ""));
  // A running timer blocks archiving the project.
  EXPECT_EQ(errorOf(app->SetProjectArchived(p.id, true)),
            "Stop this project’s timer before archiving it.");
  // Unarchiving an active project is not blocked by its timer.
  must(app->SetProjectArchived(p.id, false));  // restoring is allowed
  EXPECT_EQ(errorOf(app->DeleteProject(p.id)), "Stop this project’s timer before deleting it.");
  clock.advance(std::chrono::minutes(5));
  must(app->PauseTimer());
  // A paused timer still blocks archiving; only stopping it lifts the block.
  EXPECT_EQ(errorOf(app->SetProjectArchived(p.id, true)),
            "Stop this project’s timer before archiving it.");
  must(app->StopTimer(""));
  must(app->SetProjectArchived(p.id, true));
  // The clock started at 14:05:09 and moved 5 minutes, giving 14:10:09.
  EXPECT_EQ(scalar("SELECT archived_at FROM projects"), "2025-01-31T14:10:09Z");
  must(app->DeleteProject(p.id));
  EXPECT_EQ(count("projects"), 0);
  // Deleting the project also removes its entries, both the hand-made one and the one the timer
  // made.
  EXPECT_EQ(count("entries"), 0);
  // Deleting or archiving an unknown id succeeds without doing anything.
  must(app->DeleteProject("no-such-project"));
  must(app->SetProjectArchived("no-such-project", true));
}

}  // namespace
}  // namespace hb::test
