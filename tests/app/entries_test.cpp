// Time entries: short list, paged list with search and dates, save and delete.

#include "support/support.hpp"

namespace hb::test {
namespace {

// Each test gets the service from ServiceTest's setup plus two fresh projects; "Alpha project" and
// "Cat" are picked so that search cases can match across a project name and a description.
class Entries : public ServiceTest {
 protected:
  void SetUp() override {
    ServiceTest::SetUp();
    alpha = makeProject("Alpha project");
    cat = makeProject("Cat");
  }
  Project alpha, cat;
};

// Entries run newest first across projects, so the Cat entry dated after all three Alpha ones
// leads. Its 59.9-second span reports 59 seconds, so a fraction is dropped rather than rounded. A
// limit of 0 or below counts as no limit here, and an unknown project gives an empty list rather
// than an error.
TEST_F(Entries, ListIsNewestFirstAndLengthIsNormalised) {
  for (int i = 0; i < 3; ++i)
    makeEntry(alpha.id, fmt::format("2025-01-0{}T10:00:00Z", i + 1),
              fmt::format("2025-01-0{}T11:00:00Z", i + 1));
  makeEntry(cat.id, "2025-01-05T10:00:00Z", "2025-01-05T10:00:59.9Z", 7500);
  auto all = must(app->ListEntries("", 0));
  ASSERT_EQ(all.size(), 4u);
  EXPECT_EQ(all[0].projectName, "Cat");
  EXPECT_EQ(all[0].durationSeconds, 59);
  EXPECT_EQ(all[1].startedAt, "2025-01-03T10:00:00Z");
  EXPECT_EQ(all[1].valueCents, 7500);
  EXPECT_EQ(must(app->ListEntries(alpha.id, 2)).size(), 2u);
  EXPECT_EQ(must(app->ListEntries(alpha.id, -5)).size(), 3u);
  EXPECT_TRUE(must(app->ListEntries("nobody", 10)).empty());
}

TEST_F(Entries, ShortListCapsAtFiveHundredUnlessTwoThousandAsked) {
  // The 2100 rows are inserted straight through the state's connection in one transaction, which
  // is much faster than 2100 service saves. The handle is dropped before the service is called.
  auto s = stateOf(*app).conn();
  auto tx = must(s->begin());
  for (int i = 0; i < 2100; ++i) {
    must(
        s->run("INSERT INTO entries(id,project_id,started_at,ended_at,rate_cents,created_at,"
               "updated_at) VALUES(?,?,'2025-01-01T10:00:00Z','2025-01-01T11:00:00Z',1,'t','t')",
               "e" + std::to_string(i), alpha.id));
  }
  must(tx.commit());
  s.reset();
  // A limit of 0, a negative limit or anything above 2000 falls back to 500, while exactly 2000 is
  // honoured. The internal query at limit 0 still returns all 2100 rows, so the cap lives in
  // ListEntries and not in the query.
  for (int64_t n : {0, -5, 2001}) EXPECT_EQ(must(app->ListEntries("", n)).size(), 500u) << n;
  EXPECT_EQ(must(app->ListEntries("", 2000)).size(), 2000u);
  EXPECT_EQ(must(stateOf(*app).queryEntries("", 0)).size(), 2100u);
}

// Page 0 becomes page 1, and a size of 30 becomes 25 while 100 is kept. With 30 entries at size
// 25, page 2 holds the last 5, ending at the oldest. Page 9 at size 10 lies past the end and comes
// back empty, but the total still counts all 30.
TEST_F(Entries, PageNormalisesSizeAndNumber) {
  for (int i = 0; i < 30; ++i)
    makeEntry(alpha.id, fmt::format("2025-01-01T10:{:02d}:00Z", i),
              fmt::format("2025-01-01T10:{:02d}:30Z", i));
  auto p = must(app->ListEntriesPage("", "", "", "", 0, 30));
  EXPECT_EQ(p.page, 1);
  EXPECT_EQ(p.pageSize, 25);
  EXPECT_EQ(p.total, 30);
  ASSERT_EQ(p.items.size(), 25u);
  EXPECT_EQ(p.items[0].startedAt, "2025-01-01T10:29:00Z");
  auto second = must(app->ListEntriesPage("", "", "", "", 2, 25));
  ASSERT_EQ(second.items.size(), 5u);
  EXPECT_EQ(second.items.back().startedAt, "2025-01-01T10:00:00Z");
  auto past = must(app->ListEntriesPage("", "", "", "", 9, 10));
  EXPECT_TRUE(past.items.empty());
  EXPECT_EQ(past.total, 30);
  EXPECT_EQ(must(app->ListEntriesPage("", "", "", "", 1, 100)).pageSize, 100);
}

// Sorting the raw texts would put "10:00:00Z" after "10:00:00.5Z". The earlier instant must come
// second, so the service has to compare parsed instants.
TEST_F(Entries, PageOrdersByInstantNotText) {
  // Stored texts are UTC, but an older fraction-free text sorts after a later one.
  makeEntry(alpha.id, "2025-01-01T10:00:00.5Z", "2025-01-01T11:00:00Z", 1, "later");
  makeEntry(alpha.id, "2025-01-01T10:00:00Z", "2025-01-01T11:00:00Z", 1, "earlier");
  auto p = must(app->ListEntriesPage("", "", "", "", 1, 10));
  ASSERT_EQ(p.items.size(), 2u);
  EXPECT_EQ(p.items[0].description, "later");
}

// The search text runs over the project name, a space and the description, without regard to case.
// "%" and "_" match only themselves, and a search of only spaces counts as no search.
TEST_F(Entries, SearchMatchesProjectNameSpaceAndDescription) {
  makeEntry(alpha.id, "2025-01-01T10:00:00Z", "2025-01-01T11:00:00Z", 1, "design");
  makeEntry(cat.id, "2025-01-02T10:00:00Z", "2025-01-02T11:00:00Z", 1, "Dog");
  makeEntry(cat.id, "2025-01-03T10:00:00Z", "2025-01-03T11:00:00Z", 1, "about ALPHA tests");
  makeEntry(cat.id, "2025-01-04T10:00:00Z", "2025-01-04T11:00:00Z", 1, "100%_done");
  struct Case {
    std::string search;
    int64_t total;
  } cases[] = {
      {"ALPHA", 2},
      {"t d", 2} /* "Cat Dog", "Alpha project design" */,
      {"   ", 4},
      {"", 4},
      {"%", 1},
      {"_", 1},
      {"project design", 1},
      {"zzz", 0},
  };
  for (const auto& c : cases)
    EXPECT_EQ(must(app->ListEntriesPage("", c.search, "", "", 1, 25)).total, c.total) << c.search;
  // The project filter and the search apply together: only Cat's "about ALPHA tests" is left.
  EXPECT_EQ(must(app->ListEntriesPage(cat.id, "alpha", "", "", 1, 25)).total, 1);
}

// An entry is kept when it ends after "from" and starts before "to". Midnight at +01:00 is 23:00Z,
// and the entry ending 23:30Z overlaps it. At midnight Z the same entry is out, and the bounds are
// strict: an entry starting at "to" or ending at "from" is left out.
TEST_F(Entries, DateRangeSelectsOverlappingEntries) {
  makeEntry(alpha.id, "2025-01-30T23:00:00Z", "2025-01-30T23:30:00Z", 1, "before midnight");
  makeEntry(alpha.id, "2025-02-01T09:00:00Z", "2025-02-01T11:00:00Z", 1, "nine to eleven");
  auto page = [&](std::string from, std::string to) {
    std::vector<std::string> out;
    for (const auto& e : must(app->ListEntriesPage("", "", from, to, 1, 25)).items)
      out.push_back(e.description);
    return out;
  };
  EXPECT_EQ(page("2025-01-31T00:00:00+01:00", ""),
            (std::vector<std::string>{"nine to eleven", "before midnight"}));
  EXPECT_EQ(page("2025-01-31T00:00:00Z", ""), (std::vector<std::string>{"nine to eleven"}));
  EXPECT_EQ(page("2025-02-01T10:00:00Z", "2025-02-01T10:30:00Z"),
            (std::vector<std::string>{"nine to eleven"}));
  EXPECT_EQ(page("", "2025-02-01T09:00:00Z"), (std::vector<std::string>{"before midnight"}));
  EXPECT_EQ(page("2025-02-01T11:00:00Z", ""), (std::vector<std::string>{}));
}

// Both dates are bad, but only the start is reported. A date without a time of day is refused.
TEST_F(Entries, BadDatesAreRefusedFromFirst) {
  EXPECT_EQ(errorOf(app->ListEntriesPage("", "", "yesterday", "nope", 1, 25)),
            "Start date is invalid.");
  EXPECT_EQ(errorOf(app->ListEntriesPage("", "", "2025-01-01T00:00:00Z", "2025-01-02", 1, 25)),
            "End date is invalid.");
}

// Offsets are converted to UTC for storage, but the caller gets back the exact texts it sent. The
// stored fraction ".250" loses its trailing zero, and the description is trimmed. A duration of
// one hour and a quarter second reports 3600, so at rate 7500 the value is 7500.
TEST_F(Entries, SaveStoresUtcAndReturnsTheTextsAsSent) {
  Entry in;
  in.projectId = alpha.id;
  in.startedAt = "2025-03-01T10:00:00+02:00";
  in.endedAt = "2025-03-01T11:00:00.250+02:00";
  in.rateCents = 7500;
  in.description = "  work \n";
  auto out = must(app->SaveEntry(in));
  EXPECT_EQ(out.startedAt, in.startedAt);
  EXPECT_EQ(out.endedAt, in.endedAt);
  EXPECT_EQ(out.description, "work");
  EXPECT_EQ(out.projectName, "Alpha project");
  EXPECT_EQ(out.durationSeconds, 3600);
  EXPECT_EQ(out.valueCents, 7500);
  EXPECT_EQ(scalar("SELECT started_at||'|'||ended_at||'|'||description||'|'||created_at FROM "
                   "entries"),
            "2025-03-01T08:00:00Z|2025-03-01T09:00:00.25Z|work|2025-01-31T14:05:09Z");
}

// After the clock moves two hours, only updated_at follows. created_at keeps the first save's
// time, and the row count stays 1, so the edit updates in place.
TEST_F(Entries, EditKeepsCreationAndMovesProjects) {
  auto e = makeEntry(alpha.id, "2025-01-01T10:00:00Z", "2025-01-01T11:00:00Z");
  clock.advance(std::chrono::hours(2));
  e.projectId = cat.id;
  e.endedAt = "2025-01-01T12:00:00Z";
  auto out = must(app->SaveEntry(e));
  EXPECT_EQ(out.projectName, "Cat");
  EXPECT_EQ(count("entries"), 1);
  EXPECT_EQ(scalar("SELECT project_id||'|'||ended_at||'|'||created_at||'|'||updated_at FROM "
                   "entries"),
            cat.id + "|2025-01-01T12:00:00Z|2025-01-31T14:05:09Z|2025-01-31T16:05:09Z");
}

// Each case breaks several rules, and the message shows which check runs first: start, end,
// description, rate, then project. 1001 "é" make 2002 bytes and are refused while 1000 "é" (2000
// bytes) pass, so the limit counts UTF-8 bytes. 2000 "x" plus two spaces is refused, so the length
// is taken before trimming.
TEST_F(Entries, RefusalsInCheckOrderWriteNothing) {
  auto archived = makeProject("Old");
  must(app->SetProjectArchived(archived.id, true));
  const std::string s = "2025-01-01T10:00:00Z", e = "2025-01-01T11:00:00Z";
  struct Case {
    std::string start, end, description;
    int64_t rate;
    std::string project, message;
  } cases[] = {
      {"bad", "bad", std::string(3000, 'x'), -1, "", "Enter a valid start time."},
      {s, s, "", 1, alpha.id, "End time must be after start time."},
      {s, "2025-01-01T09:00:00Z", "", 1, alpha.id, "End time must be after start time."},
      {s, "later", "", 1, alpha.id, "End time must be after start time."},
      {s, e, std::string(2000, 'x') + "  ", 1, alpha.id,
       "Description must be 2,000 characters or fewer."},
      {s, e, repeat("é", 1001), 1, alpha.id, "Description must be 2,000 characters or fewer."},
      {s, e, "", -1, "", "Enter a rate of 0 or more."},
      {s, e, "", 1, "", "Choose an active project."},
      {s, e, "", 1, "missing", "Choose an active project."},
      {s, e, "", 1, archived.id, "Choose an active project."},
  };
  for (const auto& c : cases) {
    Entry in;
    in.projectId = c.project;
    in.startedAt = c.start;
    in.endedAt = c.end;
    in.description = c.description;
    in.rateCents = c.rate;
    EXPECT_EQ(errorOf(app->SaveEntry(in)), c.message) << c.start << " " << c.end;
  }
  EXPECT_EQ(count("entries"), 0);
  makeEntry(alpha.id, s, e, 1, repeat("é", 1000));
  EXPECT_EQ(count("entries"), 1);
}

// A half-second span inside one second is refused before any write, with its own message.
TEST_F(Entries, SubSecondIntervalWithinOneSecondIsRefusedByTheStoredTextCheck) {
  Entry in;
  in.projectId = alpha.id;
  in.startedAt = "2025-01-31T14:05:05Z";
  in.endedAt = "2025-01-31T14:05:05.5Z";
  auto r = app->SaveEntry(in);
  ASSERT_FALSE(r);
  // Refused before the write, with a sentence instead of the row check's raw text.
  EXPECT_EQ(r.error().message,
            "The end falls in the start’s second in a way that can’t be stored. Move the end to "
            "the next second.");
  EXPECT_EQ(count("entries"), 0);
}

TEST_F(Entries, DeleteRemovesOneAndIgnoresUnknownIds) {
  auto a = makeEntry(alpha.id, "2025-01-01T10:00:00Z", "2025-01-01T11:00:00Z");
  makeEntry(alpha.id, "2025-01-02T10:00:00Z", "2025-01-02T11:00:00Z");
  must(app->DeleteEntry(a.id));
  // An unknown id deletes nothing and returns no error.
  must(app->DeleteEntry("unknown"));
  EXPECT_EQ(count("entries"), 1);
}

TEST_F(Entries, AnUnreadableStoredTimeFailsTheWholeList) {
  makeEntry(alpha.id, "2025-01-01T10:00:00Z", "2025-01-01T11:00:00Z");
  // The stored start has a space where the "T" belongs, so it no longer parses. Both list calls
  // then fail outright, and the error quotes the bad text.
  must(stateOf(*app).conn()->run("UPDATE entries SET started_at='2025-01-01 10:00:00'"));
  EXPECT_NE(errorOf(app->ListEntries("", 10)).find("2025-01-01 10:00:00"), std::string::npos);
  EXPECT_NE(errorOf(app->ListEntriesPage("", "", "", "", 1, 10)).find("2025-01-01 10:00:00"),
            std::string::npos);
}

}  // namespace
}  // namespace hb::test
