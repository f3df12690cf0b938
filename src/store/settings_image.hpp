#pragma once
// The user's settings as one record of the record of changes (entity "settings", id "1"): the
// currency and global rate, the rounding rules (the default and each project's), the away-time
// guard's two limits and the daily reminder. Another computer's change of them is placed back
// whole, as every record is.
//
// What belongs to this computer alone stays out: the sync folder, this computer's name and id
// (the others know it by them) and its journal cursors. Sharing them would point the other
// computers at a folder they may not have and give them this computer's name.

#include <string>

#include "core/error.hpp"
#include "store/database.hpp"

namespace hb::store {

// The settings' id in the record of changes: there is one settings record.
inline constexpr const char* kSettingsRecordId = "1";

// The settings as JSON; the rounding rules in project id order (the default first), so two
// computers holding the same settings hold the same text.
Result<std::string> settingsImage(Session& s);

// Makes the stored settings equal to an image; the rounding rules become exactly its rules.
// Fails (a check or a missing value) on an image the tables do not accept, changing nothing
// that the caller's transaction keeps.
Status placeSettingsImage(Session& s, const std::string& image);

// Records the stored settings as created, stamped at the start of time (wall time 0) by this
// computer: a version any change made anywhere is later than. Settings as a new file has them
// are not recorded: a computer that never changed them has nothing to tell the others.
Status recordSettingsAsFound(Session& s, const std::string& computerId);

}  // namespace hb::store
