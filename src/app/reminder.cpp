// The daily reminder: its setting, and the look that tells the desktop when it is due and no
// timer runs.

#include <fmt/format.h>

#include <cstdio>

#include "app/state.hpp"
#include "core/time.hpp"
#include "store/change_queries.hpp"
#include "store/reminder_queries.hpp"
#include "store/settings_image.hpp"
#include "store/timer_queries.hpp"

namespace hb {

namespace {

// How late a reminder may still come: a computer woken or an app started an hour after the
// chosen time does not remind of a morning long past.
constexpr int kLateMinutes = 60;

// Minutes after midnight of a "HH:MM" text (00:00–23:59), or nothing.
std::optional<int> minuteOfDay(const std::string& text) {
  if (text.size() != 5 || text[2] != ':') return std::nullopt;
  for (size_t i : {0u, 1u, 3u, 4u})
    if (text[i] < '0' || text[i] > '9') return std::nullopt;
  const int hours = (text[0] - '0') * 10 + (text[1] - '0');
  const int minutes = (text[3] - '0') * 10 + (text[4] - '0');
  if (hours > 23 || minutes > 59) return std::nullopt;
  return hours * 60 + minutes;
}

Status checkReminderSetting(const Reminder& reminder) {
  if (!minuteOfDay(reminder.time))
    return fail(ErrorKind::Invalid, "time", "Enter a time between 00:00 and 23:59.");
  if (reminder.weekdays < 0 || reminder.weekdays > 0x7f)
    return fail(ErrorKind::Invalid, "weekdays", "Choose the days of the week to be reminded on.");
  if (reminder.enabled && reminder.weekdays == 0)
    return fail(ErrorKind::Invalid, "weekdays", "Choose at least one day.");
  return {};
}

}  // namespace

Result<Reminder> App::GetReminder() {
  auto s = state_->conn();
  return readReminder(*s);
}

Result<Reminder> App::UpdateReminder(const Reminder& reminder) {
  HB_TRY(checkReminderSetting(reminder));
  {
    auto s = state_->conn();
    auto tx = HB_TRY(s->begin());
    const auto before = HB_TRY(store::settingsImage(*s));
    HB_TRY(writeReminder(*s, reminder));
    HB_TRY(store::recordSettingsChange(*s, state_->now(), store::change::kEdited,
                                       store::change::kByHand, before));
    HB_TRY(tx.commit());
  }
  log(fmt::format("reminder.settings updated enabled={} time={} weekdays={}", reminder.enabled,
                  reminder.time, reminder.weekdays));
  return reminder;
}

void App::checkReminder() {
  state_->lookForReminder();
}

void App::State::lookForReminder() {
  if (!desktop_) return;
  std::unique_lock lock(timerMu_);
  const std::tm local = localTime(clock_());
  const std::string today =
      fmt::format("{:04}-{:02}-{:02}", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
  // One look a minute is enough for a time given in minutes.
  const int minute = local.tm_hour * 60 + local.tm_min;
  if (lastReminderDay_ == today || (lastReminderLook_ == today && lastReminderMinute_ == minute))
    return;
  lastReminderLook_ = today;
  lastReminderMinute_ = minute;
  // The first look within the hour after the chosen time decides the day: a timer stopped
  // later that hour brings no reminder.
  enum class Look { NotDue, TimerRuns, Tell };
  Result<Look> look = [&]() -> Result<Look> {
    auto s = conn();
    const Reminder reminder = HB_TRY(readReminder(*s));
    if (!reminder.enabled) return Look::NotDue;
    const int weekday = (local.tm_wday + 6) % 7;  // Monday 0
    if (!(reminder.weekdays & (int64_t{1} << weekday))) return Look::NotDue;
    const auto at = minuteOfDay(reminder.time);
    if (!at || minute < *at || minute >= *at + kLateMinutes) return Look::NotDue;
    // A paused timer counts as one: the pause is a break the user chose.
    return HB_TRY(store::readActiveTimer(*s)).has_value() ? Look::TimerRuns : Look::Tell;
  }();
  if (!look) {
    // Quitting cancels a look that waited for the connection: nothing failed.
    if (!look.error().is(ErrorKind::Cancelled))
      log("reminder check failed: " + look.error().message);
    return;
  }
  if (*look == Look::NotDue) return;
  lastReminderDay_ = today;
  lock.unlock();
  if (*look == Look::TimerRuns) return;
  log(fmt::format("reminder.told day={}", today));
  desktop_->remind(kNoTimerReminder);
}

}  // namespace hb
