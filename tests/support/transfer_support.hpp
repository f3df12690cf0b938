#pragma once
// Support for the restore and import tests: the live data as text, the backup folder's names,
// a comparison of every list with the plain queries, and a child process that runs with a
// file-size limit (a disk that fills up part way).

#include <fmt/format.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <set>
#include <string>

#include "support/plain_queries.hpp"
#include "support/support.hpp"
#include "core/quoting.hpp"

namespace hb::test {

// A service with a recording desktop attached, and its backup folder.
class DesktopServiceTest : public ServiceTest {
 protected:
  void SetUp() override {
    ServiceTest::SetUp();
    app->attachDesktop(&desktop);
  }
  std::filesystem::path backups() const { return stateOf(*app).backupDirectory(); }

  RecordingDesktop desktop;
};

// The schema and every row of the tables the user's data lives in, as text, in a fixed order.
inline std::string liveData(App& app) {
  static const char* kTables[] = {
      "SELECT type,name,tbl_name,sql FROM main.sqlite_master ORDER BY type,name",
      "SELECT * FROM settings",
      "SELECT * FROM projects ORDER BY id",
      "SELECT * FROM entries ORDER BY id",
      "SELECT * FROM active_timer",
      "SELECT * FROM active_timer_segments ORDER BY started_at",
  };
  auto s = stateOf(app).conn();
  std::string out;
  for (const char* sql : kTables) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(s->handle(), sql, -1, &st, nullptr) != SQLITE_OK)
      throw std::runtime_error(sqlite3_errmsg(s->handle()));
    out += std::string(sql) + "\n";
    while (sqlite3_step(st) == SQLITE_ROW) {
      for (int c = 0; c < sqlite3_column_count(st); ++c) {
        auto text = sqlite3_column_text(st, c);
        out += text ? reinterpret_cast<const char*>(text) : "NULL";
        out += '|';
      }
      out += '\n';
    }
    sqlite3_finalize(st);
  }
  return out;
}

// The service's project list, short lists and pages against the plain statements on the
// file, for every project; totals to the last bit of the hours and to the cent.
inline void expectListsEqualPlain(App& app, const std::string& path) {
  PlainReader plain(path);
  for (bool archived : {true, false}) {
    std::vector<Row> got;
    for (const auto& p : must(app.ListProjects(archived))) got.push_back(projectRow(p));
    EXPECT_EQ(got, plain.rows(kPlainProjects, {int64_t{archived ? 1 : 0}}))
        << "archived " << archived;
  }
  std::vector<std::string> projects = {""};
  for (const auto& row : plain.rows("SELECT id FROM projects ORDER BY id"))
    projects.push_back(std::get<std::string>(row[0]));
  for (const auto& project : projects) {
    auto got = must(stateOf(app).queryEntries(project, 0));
    EXPECT_EQ(keysOf(got), keysOf(plain.rows(kPlainListEntries, {project, int64_t{-1}})))
        << "project " << quote(project);
    auto want = plain.rows(std::string("SELECT COUNT(*)") + kPlainFilter,
                           {project, std::string(), nullptr, nullptr});
    EXPECT_EQ(must(app.ListEntriesPage(project, "", "", "", 1, 25)).total,
              std::get<int64_t>(want[0][0]))
        << "project " << quote(project);
  }
  for (const std::string search : {"", "invoice"}) expectPagesEqualPlain(app, plain, "", search);
}

// Runs the body in a forked child whose files may not grow past `limit` bytes (writes beyond
// it fail with EFBIG, as on a full disk) and returns what the body returned. The child opens
// its own connections: it must not touch the parent's.
inline std::string inChildWithFileLimit(rlim_t limit, const std::function<std::string()>& body) {
  int pipeFds[2];
  if (::pipe(pipeFds) != 0) throw std::runtime_error("pipe");
  pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("fork");
  if (pid == 0) {
    ::close(pipeFds[0]);
    ::signal(SIGXFSZ, SIG_IGN);
    rlimit lim{limit, limit};
    std::string out;
    if (::setrlimit(RLIMIT_FSIZE, &lim) != 0) {
      out = "setrlimit failed";
    } else {
      try {
        out = body();
      } catch (const std::exception& e) {
        out = std::string("exception: ") + e.what();
      }
    }
    (void)!::write(pipeFds[1], out.data(), out.size());
    ::_exit(0);
  }
  ::close(pipeFds[1]);
  std::string out;
  char buf[4096];
  for (ssize_t n; (n = ::read(pipeFds[0], buf, sizeof buf)) > 0;) out.append(buf, size_t(n));
  ::close(pipeFds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (!WIFEXITED(status)) return "child ended abnormally";
  return out;
}

}  // namespace hb::test
