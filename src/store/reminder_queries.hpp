#pragma once
// Storage of the daily reminder: one row in a table of its own, created when a file is opened;
// nothing else in the schema refers to it.

#include "core/error.hpp"
#include "core/reminder_records.hpp"
#include "store/database.hpp"

namespace hb {

Status ensureReminderTable(Session& s);
Result<Reminder> readReminder(Session& s);
Status writeReminder(Session& s, const Reminder& reminder);

}  // namespace hb
