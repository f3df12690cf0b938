// Files written beside a chosen target: a write past the file-size limit fails with an error
// and leaves no temporary, and temporaries of a process that ended mid-write are removed at
// the next start.

#include <sys/wait.h>
#include <unistd.h>

#include <fstream>

#include "app/file_beside.hpp"
#include "report/options.hpp"
#include "support/file_size_limit.hpp"
#include "support/support.hpp"
#include "support/transfer_support.hpp"

namespace hb::test {
namespace {

namespace fs = std::filesystem;

class UnfinishedFiles : public DesktopServiceTest {
 protected:
  std::string notes() const { return unfinishedFilesDirectory(dir.file("tockly.sqlite")); }
};

TEST_F(UnfinishedFiles, AWritePastTheFileSizeLimitFailsAndLeavesNoTemporary) {
  auto p = makeProject("Alpha");
  for (int i = 0; i < 40; ++i)
    makeEntry(p.id, fmt::format("2025-03-{:02}T09:00:00Z", 1 + i % 28),
              fmt::format("2025-03-{:02}T10:00:00Z", 1 + i % 28), 7500, std::string(2000, 'x'));
  const std::string pdf = base64Encode("%PDF-1.4\n" + std::string(200 * 1024, 'x'));
  constexpr rlim_t kLimit = 64 * 1024;
  struct Case {
    const char* name;
    std::string file;
    std::function<Result<std::string>()> run;
    std::string error;
  };
  const std::vector<Case> cases = {
      {"ExportPortable", "backup.json", [&] { return app->ExportPortable(); },
       "write " + dir.file("backup.json") + ": File too large"},
      {"SavePDF", "report.pdf", [&] { return app->SavePDF(pdf); },
       "save report: write " + dir.file("report.pdf") + ": File too large"},
      {"ExportCSV", "entries.csv", [&] { return app->ExportCSV(); },
       "write: File too large"},
  };
  const auto before = namesIn(dir.path());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    desktop.dialogAnswers = {dir.file(c.file)};
    Result<std::string> got;
    {
      FileSizeLimit limit(kLimit);
      ASSERT_TRUE(limit.ok());
      got = c.run();
    }
    EXPECT_EQ(errorOf(got), c.error);
    // Neither the target, nor a temporary, nor a note of it.
    EXPECT_EQ(namesIn(dir.path()), before);
  }
  // With room again each one writes its file, and again nothing else is left.
  for (const auto& c : cases) {
    desktop.dialogAnswers = {dir.file(c.file)};
    EXPECT_EQ(must(c.run()), dir.file(c.file)) << c.name;
    EXPECT_GT(fs::file_size(dir.file(c.file)), kLimit) << c.name;
  }
  auto after = before;
  for (const auto& c : cases) after.insert(c.file);
  EXPECT_EQ(namesIn(dir.path()), after);
}

TEST_F(UnfinishedFiles, TheNextStartRemovesTheTemporariesOfAnEndedProcess) {
  fs::create_directories(dir.file("out"));
  const std::string userFile = dir.file("out/keep.csv");
  std::ofstream(userFile) << "the user's own";
  // A process that ends (as if killed) with two temporaries open, beside two targets.
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    auto a = FileBeside::create(dir.file("out/a.csv"), "open", notes());
    auto b = FileBeside::create(dir.file("out/b.json"), "create", notes());
    if (!a || !b) ::_exit(1);
    (void)!::write(a->fd(), "half", 4);
    ::_exit(0);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  ASSERT_EQ(namesIn(dir.file("out")).size(), 3u);
  ASSERT_EQ(namesIn(notes()).size(), 2u);
  // Notes that name no temporary of ours are dropped and their targets left alone.
  fs::create_symlink(userFile, fs::path(notes()) / "other");
  fs::create_symlink(dir.file("out/gone.csv.tmp-abcdef"), fs::path(notes()) / "gone");

  ASSERT_TRUE(stateOf(*app).close());
  app.reset();
  ServiceTest::SetUp();

  EXPECT_EQ(namesIn(dir.file("out")), (std::set<std::string>{"keep.csv"}));
  EXPECT_FALSE(fs::exists(notes()));
  const auto lines = logLines();
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                          [](const std::string& l) {
                            return l.starts_with("export.cleanup removed ");
                          }),
            2);
}

TEST(UnfinishedFilesFolder, AMissingFolderIsNothingToClean) {
  TempDir dir;
  EXPECT_TRUE(must(removeUnfinishedFiles(dir.file("unfinished-files"))).empty());
}

}  // namespace
}  // namespace hb::test
