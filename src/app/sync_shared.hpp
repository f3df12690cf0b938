#pragma once
// The settings and the timers in the merge. Beside entries and projects, the journal carries
// one settings record (id "1") and each computer's timer (its id the computer's): the settings
// are placed back whole like any record, and another computer's timer goes into sync_timers,
// never into this computer's own timer.

#include <optional>
#include <string>
#include <string_view>

#include "core/error.hpp"
#include "store/change_queries.hpp"
#include "store/database.hpp"

namespace hb {

// Settings or a timer: the records merged here rather than by their own tables' rules.
bool isSharedEntity(std::string_view entity);

// Whether a settings or timer change read from `computer`'s journal may be applied: the
// settings only under their one id and never removed; a timer only its own computer's.
bool sharedChangeAcceptable(std::string_view entity, const std::string& recordId, bool hasAfter,
                            const std::string& computer);

// The record as this computer holds it (its settings, or that computer's timer as last merged).
Result<std::optional<std::string>> sharedImage(Session& s, std::string_view entity,
                                               const std::string& recordId);

// Any record as this computer holds it now: an entry or project from its table, else as
// sharedImage; nothing when it is not held (or cannot be read).
std::optional<std::string> currentImage(Session& s, const std::string& entity,
                                        const std::string& id);

// Makes the stored record follow a winning change: the settings take its image, another
// computer's timer is placed or, once stopped, removed.
Status placeShared(Session& s, std::string_view entity, const std::string& recordId,
                   const std::optional<std::string>& after);

// Whether two changes of a record made without seeing each other are listed as a conflict. A
// timer has one writer, so never; nor are settings that entered the record of changes as found
// (stamped at the start of time), which any edit made anywhere replaces without a question.
bool listsEditConflicts(std::string_view entity, const std::string& earlierStamp);

// On turning sync on: the settings and this computer's timer that the record of changes does
// not hold yet enter it as they are. The settings are stamped at the start of time, so that
// any edit made anywhere replaces them, and only when they differ from a new file's: a
// computer joining with untouched settings takes the others'.
Status journalSharedRecords(Session& s, store::ChangeWriter& changes);

}  // namespace hb
