// The command line's grammar, the project it finds for a name, and what a usage error, --help
// and --version print, before any lock or database is touched.

#include <sstream>

#include "cli/command_line.hpp"
#include "cli/project_match.hpp"
#include "cli/run.hpp"
#include "support/support.hpp"

namespace hb::test {
namespace {

using cli::Verb;

// One parser case; the fields after verb have defaults, so each case spells out only the fields up
// to the last one it checks.
struct ParseCase {
  const char* name;
  std::vector<std::string> args;
  Verb verb;
  bool json = false;
  std::string project = "";
  std::string description = "";
  // When set, the verb and the other fields are not checked, and refused cases use Verb::App as
  // filler.
  std::string usageError = "";  // the reason, when the words are refused
};

class CommandLineGrammar : public ::testing::TestWithParam<ParseCase> {};

// A refusal must be ErrorKind::Invalid with exactly the expected text; an accepted command line is
// compared field by field.
TEST_P(CommandLineGrammar, ReadsTheWords) {
  const auto& c = GetParam();
  auto r = cli::parseCommandLine(c.args);
  if (!c.usageError.empty()) {
    ASSERT_FALSE(r);
    EXPECT_TRUE(r.error().is(ErrorKind::Invalid));
    EXPECT_EQ(r.error().message, c.usageError);
    return;
  }
  // The message is streamed only if the assertion fails, which is when r holds an error.
  ASSERT_TRUE(r) << r.error().message;
  EXPECT_EQ(r->verb, c.verb);
  EXPECT_EQ(r->json, c.json);
  EXPECT_EQ(r->project, c.project);
  EXPECT_EQ(r->description, c.description);
}

// Each case name becomes the test's name, so names must be unique and made only of letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, CommandLineGrammar,
    ::testing::Values(
        ParseCase{"NoWordsStartTheApp", {}, Verb::App},
        ParseCase{"Help", {"--help"}, Verb::Help},
        ParseCase{"ShortHelp", {"-h"}, Verb::Help},
        ParseCase{"Version", {"--version"}, Verb::Version},
        ParseCase{"Status", {"status"}, Verb::Status},
        ParseCase{"StatusAsJson", {"status", "--json"}, Verb::Status, true},
        ParseCase{"StartWithProjectOnly", {"start", "Alpha"}, Verb::Start, false, "Alpha"},
        ParseCase{"StartWithDescription", {"start", "Alpha", "write docs"}, Verb::Start, false,
                  "Alpha", "write docs"},
        ParseCase{"JsonMayComeAnywhere", {"start", "--json", "Alpha"}, Verb::Start, true, "Alpha"},
        ParseCase{"DoubleDashEndsOptions", {"start", "--", "-dash-", "--json"}, Verb::Start,
                  false, "-dash-", "--json"},
        ParseCase{"StopWithDescription", {"stop", "done"}, Verb::Stop, false, "", "done"},
        ParseCase{"Pause", {"pause"}, Verb::Pause},
        ParseCase{"Resume", {"resume"}, Verb::Resume},
        ParseCase{"Toggle", {"toggle"}, Verb::Toggle},
        ParseCase{"ProjectsAsJson", {"projects", "--json"}, Verb::Projects, true},
        ParseCase{"UnknownCommand", {"frob"}, Verb::App, false, "", "",
                  "unknown command \"frob\""},
        ParseCase{"StartWithoutProject", {"start"}, Verb::App, false, "", "",
                  "start: a project is needed"},
        ParseCase{"StartWithThreeWords", {"start", "A", "b", "c"}, Verb::App, false, "", "",
                  "start: unexpected argument \"c\""},
        ParseCase{"StatusWithAWord", {"status", "now"}, Verb::App, false, "", "",
                  "status: unexpected argument \"now\""},
        ParseCase{"StopWithTwoWords", {"stop", "a", "b"}, Verb::App, false, "", "",
                  "stop: unexpected argument \"b\""},
        ParseCase{"UnknownOption", {"status", "--jsn"}, Verb::App, false, "", "",
                  "status: unknown option \"--jsn\""},
        ParseCase{"HelpWithAWord", {"--help", "start"}, Verb::App, false, "", "",
                  "--help takes no arguments"}),
    [](const auto& info) { return std::string(info.param.name); });

// Builds a project with only id and name set, which is all these resolution cases read.
Project project(const std::string& id, const std::string& name) {
  Project p;
  p.id = id;
  p.name = name;
  return p;
}

// Order matters for the closest-match lists. For the empty text each name is as many edits away as
// it has letters, so Été (3), Beta (4) and Alpha (5) are listed first.
const std::vector<Project> kProjects = {
    project("p1", "Alpha"),   project("p2", "Alpine"),  project("p3", "alpha tests"),
    project("p4", "Website"), project("p5", "Été"),     project("p6", "Beta"),
};

// A case with a non-empty id expects that project; otherwise kind and message describe the
// refusal.
struct MatchCase {
  const char* name;
  std::string text;
  std::string id;                   // the project found
  ErrorKind kind = ErrorKind::Internal;  // otherwise the refusal
  std::string message = "";
};

class ProjectResolution : public ::testing::TestWithParam<MatchCase> {};

TEST_P(ProjectResolution, FindsTheNamedProject) {
  const auto& c = GetParam();
  auto r = cli::resolveProject(kProjects, c.text);
  if (!c.id.empty()) {
    ASSERT_TRUE(r) << r.error().message;
    EXPECT_EQ(*r, c.id);
    return;
  }
  // If a project was found instead, its id is printed.
  ASSERT_FALSE(r) << *r;
  EXPECT_TRUE(r.error().is(c.kind));
  EXPECT_EQ(r.error().message, c.message);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ProjectResolution,
    ::testing::Values(
        // An exact name wins even when it is also the beginning of another name.
        MatchCase{"ExactNameBeforePrefix", "Alpha", "p1"},
        MatchCase{"UniquePrefixIgnoringCase", "WEB", "p4"},
        MatchCase{"UniquePrefixOfTwoWords", "alpha t", "p3"},
        MatchCase{"UnicodeCaseFolded", "été", "p5"},
        MatchCase{"AnId", "p6", "p6"},
        MatchCase{"AmbiguousPrefix", "alp", "", ErrorKind::Conflict,
                  "More than one project starts with \"alp\": Alpha, Alpine, alpha tests"},
        MatchCase{"UnknownListsTheClosest", "Wbesite", "", ErrorKind::NotFound,
                  "No project is named \"Wbesite\". Closest matches: Website, Beta, Alpine"},
        // Names holding the text come before closer ones that do not ("Été" is 3 edits away,
        // "alpha tests" 8), and equally close ones keep the list's order.
        MatchCase{"ContainedTextComesFirst", "pha", "", ErrorKind::NotFound,
                  "No project is named \"pha\". Closest matches: Alpha, alpha tests, Été"},
        MatchCase{"EmptyIsNoPrefix", "", "", ErrorKind::NotFound,
                  "No project is named \"\". Closest matches: Été, Beta, Alpha"}),
    [](const auto& info) { return std::string(info.param.name); });

// With no projects there is nothing to suggest, so the message ends after its first sentence.
TEST(ProjectResolution, WithoutProjectsNoMatchesAreListed) {
  auto r = cli::resolveProject({}, "Alpha");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message, "No project is named \"Alpha\".");
}

// The data folder path lies inside a temporary directory but is never created; the last check
// shows that none of these commands made it.
TEST(CommandLineRun, UsageErrorsHelpAndVersionTouchNoDataFolder) {
  TempDir dir;
  const std::string data = dir.file("never-made");
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string out;
    std::string err;
  };
  // Usage errors exit with 2 and write only to err, ending with a pointer to --help; --help and
  // --version exit with 0 and write only to out.
  const std::vector<Case> cases = {
      {{"frob"}, 2, "", "hourbeacon: unknown command \"frob\"\nTry \"hourbeacon --help\".\n"},
      {{"start"}, 2, "", "hourbeacon: start: a project is needed\nTry \"hourbeacon --help\".\n"},
      {{"--version"}, 0, std::string("hourbeacon ") + HOURBEACON_VERSION + "\n", ""},
      {{"--help"}, 0, cli::helpText(), ""},
  };
  for (const auto& c : cases) {
    // Only the first word is traced, which is enough to tell the four cases apart.
    SCOPED_TRACE(c.args.front());
    std::ostringstream out, err;
    // Only dataDir is set, and the other option members keep their defaults.
    EXPECT_EQ(cli::runCommandLine(c.args, {.dataDir = data}, out, err), c.status);
    EXPECT_EQ(out.str(), c.out);
    EXPECT_EQ(err.str(), c.err);
  }
  // The folder still does not exist, so no lock or database was opened for any of these command
  // lines.
  EXPECT_FALSE(std::filesystem::exists(data));
}

}  // namespace
}  // namespace hb::test
