#pragma once
// What the tray item shows, worked out from the timer and the latest entries without any
// toolkit: the icon, the insensitive status line, which actions apply, the last project and
// the five most recent ones.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/records.hpp"

namespace hb::shell {

inline constexpr size_t kTrayRecentProjects = 5;

// Icon names from the icon theme: the app's own when no timer runs.
inline constexpr const char* kTrayIconIdle = "hourbeacon";
inline constexpr const char* kTrayIconRunning = "media-playback-start";
inline constexpr const char* kTrayIconPaused = "media-playback-pause";

struct TrayProject {
  std::string id;
  std::string name;
  bool operator==(const TrayProject&) const = default;
};

struct TrayMenu {
  std::string icon;
  std::string iconText;  // the icon's accessible description
  bool hasTimer = false;
  bool paused = false;
  std::string projectName;     // the running (or paused) timer's project
  int64_t elapsedSeconds = 0;  // as read; the status line counts on from it while running
  std::optional<TrayProject> last;  // "Start <name>": the most recently used active project
  std::vector<TrayProject> recent;  // up to kTrayRecentProjects, newest first
};

// entries: newest first (ListEntries' order); active: the projects that can be started.
TrayMenu trayMenu(const std::optional<Timer>& timer, const std::vector<Entry>& entries,
                  const std::vector<Project>& active);

// "01:02:03"; hours grow past two digits.
std::string clockText(int64_t seconds);

// The insensitive first line: "<project> — 01:02:03", "(paused)" after a paused one, or
// "No timer running".
std::string trayStatusLine(const TrayMenu& menu, int64_t elapsedSeconds);

}  // namespace hb::shell
