/*
 * Works out what the tray shows from an optional timer, the newest-first entries and the active
 * projects, and formats its first line. trayMenu fills a TrayMenu in one pass. trayStatusLine then
 * turns that menu and a caller-supplied elapsed count into text through clockText.
 */
#include "gtkhost/tray_menu.hpp"

#include <fmt/format.h>

#include <unordered_map>
#include <unordered_set>

namespace hb::shell {

TrayMenu trayMenu(const std::optional<Timer>& timer, const std::vector<Entry>& entries,
                  const std::vector<Project>& active) {
  TrayMenu menu;
  if (timer) {
    menu.hasTimer = true;
    menu.paused = timer->paused;
    menu.projectName = timer->projectName;
    menu.elapsedSeconds = timer->elapsedSeconds;
  }
  // No timer gives the idle icon; otherwise the paused flag picks between the paused and running
  // icons.
  menu.icon = !timer ? kTrayIconIdle : timer->paused ? kTrayIconPaused : kTrayIconRunning;
  menu.iconText = !timer ? "No timer running" : timer->paused ? "Timer paused" : "Timer running";

  // Archived and deleted projects cannot be started: only the active ones, by their current
  // names, in the order of their latest entries.
  std::unordered_map<std::string, const Project*> byId;
  for (const auto& p : active) byId.emplace(p.id, &p);
  std::unordered_set<std::string> seen;
  for (const auto& e : entries) {
    // Stops once five distinct projects are collected, so later entries are never looked at.
    if (menu.recent.size() == kTrayRecentProjects) break;
    auto it = byId.find(e.projectId);
    // Skips entries whose project is not active, and repeats, because the set insert fails on a
    // project's second sighting: entries A, B, A, C give A, B, C.
    if (it == byId.end() || !seen.insert(e.projectId).second) continue;
    menu.recent.push_back({it->second->id, it->second->name});
  }
  if (!menu.recent.empty()) menu.last = menu.recent.front();
  return menu;
}

std::string clockText(int64_t seconds) {
  if (seconds < 0) seconds = 0;
  // Negative counts clamp to zero; 3723 gives "01:02:03" and 360000 gives "100:00:00".
  return fmt::format("{:02}:{:02}:{:02}", seconds / 3600, seconds / 60 % 60, seconds % 60);
}

std::string trayStatusLine(const TrayMenu& menu, int64_t elapsedSeconds) {
  if (!menu.hasTimer) return "No timer running";
  // Uses the elapsedSeconds argument, not menu.elapsedSeconds.
  return fmt::format("{} — {}{}", menu.projectName, clockText(elapsedSeconds),
                     menu.paused ? " (paused)" : "");
}

}  // namespace hb::shell
