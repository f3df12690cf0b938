#pragma once
// The timer in the record of changes and the other computers' timers.
//
// Each computer's timer is one record (entity "timer", its id the computer's id) that only
// that computer changes: started, paused, resumed, stopped. Another computer's timer is never
// this computer's active timer (there is one of those, and it is this computer's to run); the
// merge keeps it in sync_timers, which only the merge writes and the timer card reads.

#include <optional>
#include <string>
#include <vector>

#include "core/error.hpp"
#include "core/sync_timer_records.hpp"
#include "store/database.hpp"

namespace hb::store {

// Creates sync_timers and the record of timer-made entries (store/overlap_queries.hpp). Runs
// after ensureSyncTables, which gives sync_conflicts its kind column.
Status ensureSyncTimerTables(Session& s);

// This computer's timer as JSON under this computer's id; nullopt when none runs.
Result<std::optional<std::string>> timerImage(Session& s);
// Another computer's timer as the merge last placed it, in the same form; nullopt when none.
Result<std::optional<std::string>> elsewhereTimerImage(Session& s, const std::string& computerId);

// Places another computer's timer image (its id is the computer's), or removes it.
Status placeElsewhereTimer(Session& s, const std::string& image);
Status removeElsewhereTimer(Session& s, const std::string& computerId);
// How many other computers' timers run (or are paused) in a project, as their journals told.
Result<int64_t> countElsewhereTimersOn(Session& s, const std::string& projectId);

// The other computers' timers, by their names (then ids), each with the name its computer last
// gave and its project's current name here.
Result<std::vector<TimerElsewhere>> readElsewhereTimers(Session& s);

}  // namespace hb::store
