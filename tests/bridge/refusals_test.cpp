// Each refusal reaches a page through the envelope with its text, its kind and, when it is
// about one field, that field's JSON key: pages route an error by kind and field, never by text.

#include <filesystem>

#include "bridge/envelope.hpp"
#include "core/limits.hpp"
#include "core/money.hpp"
#include "support/support.hpp"

namespace hb::test {
namespace {

// One expected refusal: the bridge method and its argument array, the exact message, the kind
// string, and the JSON key of the field the page should mark.
struct Refusal {
  const char* method;
  Json args;
  std::string message;
  const char* kind;
  const char* field;  // "" when the refusal names no field
};

// Adds an archived project to the base fixture's data, so each case runs against one active
// project (the base fixture's) and one archived one.
class Refusals : public BridgeServiceTest {
 protected:
  void SetUp() override {
    BridgeServiceTest::SetUp();
    // Made and archived before any case runs, so SaveEntry and StartTimer can be refused for an
    // archived project; it is also one of the two projects counted at the end.
    archived = makeProject("Old");
    must(call("SetProjectArchived", Json::array({archived.id, true})));
  }

  // Runs the call through both forms of the envelope (the built document and the text the
  // hosts send) and checks that each carries exactly the expected refusal.
  void expectRefused(const Refusal& c) {
    // Traces the method and at most the first 120 characters of its arguments, so a case with an
    // over-long name or description does not flood the failure output.
    SCOPED_TRACE(std::string(c.method) + " " + c.args.dump().substr(0, 120));
    // Whole-object equality: the reply must hold exactly ok, error, kind and, if set, field, so a
    // stray value key or an extra field fails the case.
    Json expected{{"ok", false}, {"error", c.message}, {"kind", c.kind}};
    // Only the first character is tested, so an empty field string leaves the key out instead of
    // sending an empty one.
    if (*c.field) expected["field"] = c.field;
    const bridge::Call message{c.method, c.args};
    // Dispatches on the shared app, renders the reply as envelope text and parses it back, so the
    // comparison is made on what a host would send, including the UTF-8 apostrophes in some
    // messages.
    EXPECT_EQ(Json::parse(bridge::envelopeText(bridge::dispatchText(*app, message))), expected);
  }

  // Filled in SetUp, which runs before the test body that reads its id while building the case
  // table.
  Project archived;
};

// Builds a one-hour entry from 09:00 to 10:00 UTC, and update overwrites matching keys; for
// example, passing endedAt 08:00 puts the end before the start and gives the "End time must be
// after start time." refusal.
Json entry(Json fields) {
  Json e{{"startedAt", "2025-03-01T09:00:00Z"}, {"endedAt", "2025-03-01T10:00:00Z"}};
  e.update(fields);
  return e;
}

TEST_F(Refusals, WithoutATimerEachCarriesItsKindAndField) {
  // One character past each limit, the shortest length that must be refused.
  const std::string longName(limits::kMaxName + 1, 'n');
  const std::string longText(limits::kMaxDescription + 1, 'd');
  // The base fixture's active project; the SaveEntry cases use it so the project is valid and the
  // case can fail only on the field it targets.
  const std::string& alpha = project.id;
  const Refusal cases[] = {
      {"SaveProject", Json::array({{{"name", "  "}}}), "Enter a project name.", "invalid", "name"},
      {"SaveProject", Json::array({{{"name", longName}}}),
       "Project name or description is too long.", "invalid", "name"},
      {"SaveProject", Json::array({{{"name", "Beta"}, {"description", longText}}}),
       "Project name or description is too long.", "invalid", "description"},
      {"SaveProject", Json::array({{{"name", "Beta"}, {"rateCents", -1}}}),
       "Enter a rate of 0 or more.", "invalid", "rateCents"},
      {"SaveProject", Json::array({{{"name", "Beta"}, {"rateCents", kMaxRateCents + 1}}}),
       kRateTooHighMessage, "invalid", "rateCents"},
      // Taken in another letter case: the database's uniqueness rule refuses it.
      {"SaveProject", Json::array({{{"name", "ALPHA"}}}),
       "save project: UNIQUE constraint failed: projects.name", "conflict", "name"},
      {"UpdateSettings", Json::array({"EUR", 0}), "Currency stays USD for this file.", "invalid",
       "currency"},
      {"UpdateSettings", Json::array({"USD", -1}), "Enter a rate of 0 or more.", "invalid",
       "globalRateCents"},
      {"UpdateSettings", Json::array({"USD", kMaxRateCents + 1}), kRateTooHighMessage, "invalid",
       "globalRateCents"},
      {"SetRoundingRule", Json::array({"", {{"mode", "up"}, {"minutes", 7}, {"per", "entry"}}}),
       "Choose rounding to 1, 5, 6, 10, 15 or 30 minutes.", "invalid", "minutes"},
      {"SetRoundingRule", Json::array({"no such project", {{"mode", "up"}, {"minutes", 15}, {"per", "day"}}}),
       "Project not found.", "notFound", "projectId"},
      {"SetRoundingRule", Json::array({"", nullptr}), "Choose a default rounding rule.", "invalid",
       "rule"},
      {"UpdateAwaySettings", Json::array({1441, 1}),
       "Enter an away threshold between 0 and 1,440 minutes.", "invalid", "awayMinutes"},
      {"UpdateAwaySettings", Json::array({5, 169}),
       "Enter a long-running threshold between 0 and 168 hours.", "invalid", "longRunHours"},
      {"SaveEntry", Json::array({{{"projectId", alpha}}}), "Enter a valid start time.", "invalid",
       "startedAt"},
      {"SaveEntry",
       Json::array({entry({{"projectId", alpha}, {"endedAt", "2025-03-01T08:00:00Z"}})}),
       "End time must be after start time.", "invalid", "endedAt"},
      {"SaveEntry", Json::array({entry({{"projectId", alpha}, {"description", longText}})}),
       limits::kDescriptionTooLong, "invalid", "description"},
      {"SaveEntry", Json::array({entry({{"projectId", alpha}, {"rateCents", -1}})}),
       "Enter a rate of 0 or more.", "invalid", "rateCents"},
      {"SaveEntry", Json::array({entry({{"projectId", "missing"}})}), "Choose an active project.",
       "invalid", "projectId"},
      {"SaveEntry", Json::array({entry({{"projectId", archived.id}})}), "Choose an active project.",
       "invalid", "projectId"},
      {"StartTimer", Json::array({"missing", ""}), "Project not found. Refresh and try again.",
       "notFound", "projectId"},
      {"StartTimer", Json::array({archived.id, ""}), "Restore this project before tracking time.",
       "conflict", "projectId"},
      {"StartTimer", Json::array({alpha, longText}), limits::kDescriptionTooLong, "invalid",
       "description"},
      {"StopTimer", Json::array({""}), "There’s no running timer.", "conflict", ""},
      {"PauseTimer", Json::array(), "There is no timer to pause.", "conflict", ""},
      {"ResumeTimer", Json::array(), "There is no paused timer to resume.", "conflict", ""},
      {"ConfirmPortableImport", Json::array(), "Choose a backup file first.", "conflict", ""},
      {"KeepAwayTime", Json::array({"missing"}),
       "This away time no longer exists. Refresh and try again.", "notFound", ""},
      {"PreviewCustomizedPDF", Json::array({"missing", "", "", Json::object()}),
       "Project not found.", "notFound", "projectId"},
      {"PreviewCustomizedPDF", Json::array({"", "", "", {{"title", "two\nlines"}}}),
       "Report title must be single-line text of 120 characters or fewer.", "invalid", "title"},
      {"PreviewCustomizedPDF", Json::array({"", "", "", {{"preparedBy", "two\nlines"}}}),
       "Report header fields must be single-line text of 100 characters or fewer.", "invalid",
       "preparedBy"},
      {"PreviewCustomizedPDF", Json::array({"", "", "", {{"paymentUrl", "ftp://pay"}}}),
       "Enter a valid http:// or https:// payment link (up to 2048 characters).", "invalid",
       "paymentUrl"},
      {"PreviewCustomizedPDF", Json::array({"", "", "", {{"logoBase64", "@@@@"}}}),
       "Logo could not be decoded.", "invalid", "logoBase64"},
      {"GetReportEntries", Json::array({"", "", "2025-04-01T00:00:00Z"}),
       "Choose a valid date range.", "invalid", ""},
      {"ListEntriesPage", Json::array({"", "", "yesterday", "", 1, 25}), "Start date is invalid.",
       "invalid", "from"},
      {"PreviewBackupRestore", Json::array({"../outside.sqlite"}), "Choose a valid backup.",
       "invalid", ""},
  };
  // All cases share one app and database, so a case that wrongly succeeded could change what later
  // cases see; the row counts below catch that for projects and entries.
  for (const auto& c : cases) expectRefused(c);
  // The base project and the archived one, so none of the refused SaveProject calls added a row.
  EXPECT_EQ(count("projects"), 2);
  // No refused SaveEntry left an entry behind.
  EXPECT_EQ(count("entries"), 0);
}

TEST_F(Refusals, WhileATimerRunsTheStateRefusalsAreConflicts) {
  // Made before the timer starts; only its file name is passed to RestoreBackup, whose refusal
  // must then be the running timer.
  const std::string backup =
      std::filesystem::path(must(call("CreateBackup", Json::array())).get<std::string>())
          .filename()
          .string();
  // From here on one timer runs on the base project, and every case below runs while it does.
  must(call("StartTimer", Json::array({project.id, ""})));
  clock.advance(std::chrono::minutes(5));  // a stop at the start's instant is a clock change
  // All of these are conflicts except the over-long stop description, which is refused as invalid
  // on its field and leaves the timer running.
  const Refusal cases[] = {
      {"StartTimer", Json::array({project.id, ""}), "A timer is already running. Stop it first.",
       "conflict", ""},
      {"SetProjectArchived", Json::array({project.id, true}),
       "Stop this project’s timer before archiving it.", "conflict", ""},
      {"DeleteProject", Json::array({project.id}), "Stop this project’s timer before deleting it.",
       "conflict", ""},
      {"StopTimer", Json::array({std::string(limits::kMaxDescription + 1, 'd')}),
       limits::kDescriptionTooLong, "invalid", "description"},
      {"RestoreBackup", Json::array({backup}), "Stop your timer before restoring a backup.",
       "conflict", ""},
  };
  // Order matters here: a StopTimer that wrongly succeeded would end the timer that the
  // RestoreBackup case after it relies on.
  for (const auto& c : cases) expectRefused(c);
  // Still the one timer, on the project it started on.
  EXPECT_EQ(count("active_timer"), 1);
  // The remaining row still points at the started project, so neither the archive attempt nor the
  // delete attempt moved or replaced it.
  EXPECT_EQ(scalar("SELECT project_id FROM active_timer"), project.id);
}

}  // namespace
}  // namespace hb::test
