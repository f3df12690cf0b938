/*
 * Keeps the reminder in one row with id 1. ensureReminderTable creates the table and inserts that
 * row if it is missing, which readReminder and writeReminder, both addressing only id 1, rely on.
 */
#include "store/reminder_queries.hpp"

namespace hb {

namespace {

// The CHECK on id admits only row 1; INSERT OR IGNORE leaves an existing row's values as they are
// when the script runs again.
constexpr const char* kReminderTable = R"sql(
CREATE TABLE IF NOT EXISTS reminder_settings (
  id INTEGER PRIMARY KEY CHECK(id=1),
  enabled INTEGER NOT NULL DEFAULT 0 CHECK(enabled IN (0,1)),
  time TEXT NOT NULL DEFAULT '09:30',
  weekdays INTEGER NOT NULL DEFAULT 31 CHECK(weekdays BETWEEN 0 AND 127)
);
INSERT OR IGNORE INTO reminder_settings(id) VALUES(1);
)sql";

}  // namespace

Status ensureReminderTable(Session& s) {
  return s.exec(kReminderTable);
}

Result<Reminder> readReminder(Session& s) {
  auto st = HB_TRY(s.queryOne("SELECT enabled,time,weekdays FROM reminder_settings WHERE id=1"));
  return Reminder{st.int64(0) != 0, st.text(1), st.int64(2)};
}

Status writeReminder(Session& s, const Reminder& reminder) {
  return s.run("UPDATE reminder_settings SET enabled=?,time=?,weekdays=? WHERE id=1",
               int64_t{reminder.enabled ? 1 : 0}, reminder.time, reminder.weekdays);
}

}  // namespace hb
