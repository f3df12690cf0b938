#pragma once
// The statements behind the active timer: the one active_timer row and its closed work
// intervals. The service holds the timer lock and decides; these read and write rows.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/records.hpp"
#include "store/database.hpp"
#include "store/timer_segment.hpp"

namespace hb::store {

// The running or paused timer with its project's name and the seconds of its closed
// intervals; nullopt when none runs.
Result<std::optional<Timer>> readActiveTimer(Session& s);


// What starting needs of a project; NotFound for a missing one.
struct ProjectForTimer {
  std::string name;
  std::optional<int64_t> rateCents;
  bool archived = false;
};
Result<ProjectForTimer> readProjectForTimer(Session& s, const std::string& projectId);
// The active project of the newest entry, in the entry list's order (the project the tray
// offers as "Start <name>"); nullopt when no active project has an entry.
Result<std::optional<std::string>> readLastUsedProjectId(Session& s);

// Fails when a timer row exists already (one row at most).
Status insertActiveTimer(Session& s, const std::string& projectId, const std::string& description,
                         const std::string& startedAt, int64_t rateCents);
Result<int64_t> countActiveTimers(Session& s);
Status deleteActiveTimer(Session& s);

// The timer's closed work intervals, by start.
Result<std::vector<timerSegment>> readTimerSegments(Session& s);
// Closes a work interval of the timer (on pause).
Status insertTimerSegment(Session& s, const std::string& startedAt, const std::string& endedAt,
                          int64_t durationSeconds);
Status setTimerPausedAt(Session& s, const std::string& pausedAt);
// The stored pause moment; NotFound without a timer row.
Result<std::string> readTimerPausedAt(Session& s);
// Clears the pause and opens the next interval at the given moment.
Status resumeTimerAt(Session& s, const std::string& segmentStartedAt);

// One finished interval as a new entry (never an update of an existing one).
Status insertStoppedEntry(Session& s, const std::string& id, const std::string& projectId,
                          const std::string& description, const std::string& startedAt,
                          const std::string& endedAt, int64_t rateCents, const std::string& now);

}  // namespace hb::store
