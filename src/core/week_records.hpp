#pragma once
// Records of the week timesheet and the day timeline. Their JSON forms live with the bridge
// (bridge/codec.hpp).

#include <cstdint>
#include <string>
#include <vector>

namespace hb {

// One project's time in a week: seven local days, then the week. Each day holds the parts of
// the project's entries that fall between that day's local midnights, in whole seconds and
// in cents (each part valued on its own with its entry's rate, as a report clipped to that
// day would value it).
struct WeekRow {
  std::string projectId;
  std::string projectName;
  std::vector<int64_t> daySeconds;     // 7
  std::vector<int64_t> dayValueCents;  // 7
  std::vector<int64_t> dayEntries;     // 7: how many entries have a part on that day
  int64_t seconds = 0;
  int64_t valueCents = 0;
};

struct WeekTimesheet {
  std::string weekStart;
  // The seven days' first instants, then the instant the week ends (8 time stamps): a day
  // lasts 23, 24 or 25 hours.
  std::vector<std::string> dayStarts;
  std::vector<WeekRow> rows;  // projects with time in the week, by name
  std::vector<int64_t> daySeconds;
  std::vector<int64_t> dayValueCents;
  int64_t seconds = 0;
  int64_t valueCents = 0;
};

// One stretch on the day timeline, clipped to the span asked for. kind "entry": a saved
// entry (entryId set; overlaps when another entry shares some of its time); "timer": a work
// interval of the running or paused timer (the open one ends now); "untracked": time the
// user was at the computer with neither an entry nor the timer.
struct TimelineBlock {
  std::string kind;
  std::string entryId;
  std::string projectId;
  std::string projectName;
  std::string description;
  std::string startedAt;
  std::string endedAt;
  int64_t durationSeconds = 0;
  bool overlaps = false;
};

struct DayTimeline {
  std::string dayStart;
  std::string dayEnd;
  std::vector<TimelineBlock> blocks;  // by start; equal starts: entries, the timer, untracked
  int64_t trackedSeconds = 0;         // entries and timer, overlaps counted once
  int64_t untrackedSeconds = 0;
};

}  // namespace hb
