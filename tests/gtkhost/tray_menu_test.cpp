// What the tray item shows for each state of the timer and the latest entries.

#include <gtest/gtest.h>

#include "gtkhost/tray_menu.hpp"

namespace hb::shell {
namespace {

Project project(std::string id, std::string name) {
  Project p;
  p.id = std::move(id);
  p.name = std::move(name);
  return p;
}

Entry entry(std::string projectId) {
  Entry e;
  e.projectId = std::move(projectId);
  return e;
}

Timer timer(bool paused, int64_t elapsed) {
  Timer t;
  t.paused = paused;
  t.projectId = "a";
  t.projectName = "Alpha";
  t.elapsedSeconds = elapsed;
  return t;
}

TEST(TrayMenu, IconStatusAndActionsFollowTheTimer) {
  struct Case {
    const char* name;
    std::optional<Timer> timer;
    const char* icon;
    const char* iconText;
    int64_t elapsed;
    const char* status;
  };
  const Case cases[] = {
      {"no timer", std::nullopt, kTrayIconIdle, "No timer running", 0, "No timer running"},
      {"running", timer(false, 3723), kTrayIconRunning, "Timer running", 3725,
       "Alpha — 01:02:05"},
      {"paused", timer(true, 59), kTrayIconPaused, "Timer paused", 59, "Alpha — 00:00:59 (paused)"},
      {"past a hundred hours", timer(false, 360000), kTrayIconRunning, "Timer running", 360000,
       "Alpha — 100:00:00"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TrayMenu menu = trayMenu(c.timer, {}, {});
    EXPECT_EQ(menu.icon, c.icon);
    EXPECT_EQ(menu.iconText, c.iconText);
    EXPECT_EQ(menu.hasTimer, c.timer.has_value());
    EXPECT_EQ(menu.paused, c.timer && c.timer->paused);
    EXPECT_EQ(trayStatusLine(menu, c.elapsed), c.status);
  }
}

TEST(TrayMenu, RecentProjectsAreTheActiveOnesOfTheLatestEntriesAtMostFive) {
  const std::vector<Project> active = {project("a", "Alpha"), project("b", "Beta"),
                                       project("c", "Gamma"), project("d", "Delta"),
                                       project("e", "Epsilon"), project("f", "Zeta")};
  struct Case {
    const char* name;
    std::vector<std::string> entries;  // project ids, newest first
    std::vector<std::string> recent;   // names
  };
  const Case cases[] = {
      {"no entries: no last project", {}, {}},
      {"repeats count once, newest first", {"b", "a", "b", "a"}, {"Beta", "Alpha"}},
      {"archived or deleted projects are skipped", {"x", "c", "y", "a"}, {"Gamma", "Alpha"}},
      {"at most five", {"f", "e", "d", "c", "b", "a"}, {"Zeta", "Epsilon", "Delta", "Gamma", "Beta"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<Entry> entries;
    for (const auto& id : c.entries) entries.push_back(entry(id));
    TrayMenu menu = trayMenu(std::nullopt, entries, active);
    std::vector<std::string> names;
    for (const auto& p : menu.recent) names.push_back(p.name);
    EXPECT_EQ(names, c.recent);
    ASSERT_EQ(menu.last.has_value(), !c.recent.empty());
    if (menu.last) {
      EXPECT_EQ(menu.last->name, c.recent.front());
    }
  }
}

}  // namespace
}  // namespace hb::shell
