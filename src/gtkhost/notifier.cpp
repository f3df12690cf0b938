/*
 * Shows desktop notifications through libnotify for the away question, failed backups and the
 * daily reminder. Each public entry point submits its work to the WorkerPool. The three
 * notification objects and the id of the span on screen are guarded by mu_, which answer also
 * takes from the UI thread. awayChanged fetches the pending span, asks the UI thread whether the
 * window is attended, builds the texts with awayNotice and shows a notification with four actions.
 * onAction sends the "default" click to show_ and every other choice to answer, which calls the
 * matching App method on a worker.
 */
#include "gtkhost/notifier.hpp"

#include <glib.h>
#include <libnotify/notify.h>

#include "app/app.hpp"
#include "gtkhost/shell_log.hpp"
#include "gtkhost/ui_thread.hpp"
#include "gtkhost/worker_pool.hpp"

namespace hb::shell {

namespace {

constexpr const char* kIcon = "hourbeacon";

// An empty string gives nullptr without calling GLib; a non-null result is owned by the caller and
// must be unreffed.
GDateTime* parseInstant(const std::string& text) {
  return text.empty() ? nullptr : g_date_time_new_from_iso8601(text.c_str(), nullptr);
}

// "9:21 AM" in the local zone, as the pages write a time of day.
std::string localTime(const std::string& instant) {
  // An instant that does not parse is returned unchanged, so the notice still shows something. For
  // example, "2024-01-01T09:21:00Z" read in a UTC zone formats as "9:21 AM".
  GDateTime* utc = parseInstant(instant);
  if (!utc) return instant;
  GDateTime* local = g_date_time_to_local(utc);
  gchar* text = g_date_time_format(local, "%-l:%M %p");
  std::string out = text ? text : instant;
  g_free(text);
  g_date_time_unref(local);
  g_date_time_unref(utc);
  return out;
}

// Whole minutes between two instants as "42 min" or "1 h 5 min".
std::string lengthText(const std::string& from, const std::string& to) {
  // Partial minutes are dropped, and an unparsable or negative span counts as 0. So 90 s gives "1
  // min", 65 min gives "1 h 5 min" and 120 min gives "2 h", because a zero remainder adds no
  // minutes.
  GDateTime* a = parseInstant(from);
  GDateTime* b = parseInstant(to);
  int64_t minutes = 0;
  if (a && b) {
    GTimeSpan span = g_date_time_difference(b, a);
    if (span > 0) minutes = span / G_TIME_SPAN_MINUTE;
  }
  if (a) g_date_time_unref(a);
  if (b) g_date_time_unref(b);
  if (minutes < 60) return std::to_string(minutes) + " min";
  std::string out = std::to_string(minutes / 60) + " h";
  if (minutes % 60) out += " " + std::to_string(minutes % 60) + " min";
  return out;
}

// False when either instant fails to parse. A start later than the other instant gives a negative
// difference, which counts as under a minute.
bool underAMinute(const std::string& from, const std::string& to) {
  GDateTime* a = parseInstant(from);
  GDateTime* b = parseInstant(to);
  bool under = a && b && g_date_time_difference(b, a) < G_TIME_SPAN_MINUTE;
  if (a) g_date_time_unref(a);
  if (b) g_date_time_unref(b);
  return under;
}

// The current UTC time in ISO 8601 text, or "" if formatting fails; it feeds awayNotice's nowUtc.
std::string nowUtcText() {
  GDateTime* now = g_date_time_new_now_utc();
  gchar* text = g_date_time_format_iso8601(now);
  std::string out = text ? text : "";
  g_free(text);
  g_date_time_unref(now);
  return out;
}

// Takes the field by reference so the caller's pointer is nulled; every caller here holds mu_.
void closeAndDrop(NotifyNotification*& notification) {
  if (!notification) return;
  notify_notification_close(notification, nullptr);
  g_object_unref(notification);
  notification = nullptr;
}

}  // namespace

// Any kind other than "away" is worded as a long-running timer. Its "ago" text measures from the
// start to nowUtc, e.g. a longRunHours of 3 reads "passed 3 hours at 9:21 AM (4 h 2 min ago)". The
// stop label always names the span's start time.
AwayNotice awayNotice(const AwaySpan& span, const std::string& nowUtc, int64_t longRunHours) {
  AwayNotice notice;
  const std::string start = localTime(span.startedAt);
  if (span.kind == "away") {
    notice.summary = "Away time";
    notice.body = "You were away from " + start + " to " + localTime(span.endedAt) + " (" +
                  lengthText(span.startedAt, span.endedAt) + ").";
  } else {
    notice.summary = "Long-running timer";
    const std::string hours =
        longRunHours == 1 ? "1 hour" : std::to_string(longRunHours) + " hours";
    const std::string ago = underAMinute(span.startedAt, nowUtc)
                                ? "just now"
                                : lengthText(span.startedAt, nowUtc) + " ago";
    notice.body = "The timer passed " + hours + " at " + start + " (" + ago + ").";
  }
  notice.keepLabel = "Keep the time";
  notice.stopLabel = "Stop at " + start;
  notice.removeLabel = "Remove the time";
  return notice;
}

Notifier::Notifier(App& app, WorkerPool& pool, UiThread& ui, Log& log,
                   std::function<bool()> attended, std::function<void()> show)
    : app_(app),
      pool_(pool),
      ui_(ui),
      log_(log),
      attended_(std::move(attended)),
      show_(std::move(show)) {
  // Paired with notify_uninit in the destructor; the app name is the one the notification service
  // is told.
  notify_init("Hourbeacon");
}

// Drops the references held here without closing the notifications, then shuts libnotify down.
Notifier::~Notifier() {
  std::lock_guard lock(mu_);
  if (away_) g_object_unref(away_);
  if (backup_) g_object_unref(backup_);
  if (reminder_) g_object_unref(reminder_);
  notify_uninit();
}

void Notifier::awayChanged() {
  pool_.submit([this] {
    // Runs on a worker. The result can be an error, an empty value (nothing is pending) or a span.
    auto pending = app_.GetPendingAway();
    if (!pending) {
      log_.warn("away notification", {{"err", pending.error().message}});
      return;
    }
    // Nothing is pending, so a notification still on screen belongs to an answered span; it is
    // closed and the id is forgotten.
    if (!*pending) {
      std::lock_guard lock(mu_);
      closeAndDrop(away_);
      awaySpanId_.clear();
      return;
    }
    const AwaySpan span = **pending;
    {
      std::lock_guard lock(mu_);
      if (span.id == awaySpanId_) return;  // already on screen
    }
    // Asked before the lock: the UI thread takes it when an answer arrives.
    bool attended = true;
    // If ui_.run reports failure, nothing is shown. An empty attended_ leaves attended false, so
    // the notification is shown.
    if (!ui_.run([&] { attended = attended_ && attended_(); })) return;
    if (attended) return;  // the main page asks the question itself
    // When the settings cannot be read, the default AwaySettings value for longRunHours is used.
    auto settings = app_.GetAwaySettings();
    AwayNotice notice =
        awayNotice(span, nowUtcText(), settings ? settings->longRunHours : AwaySettings{}.longRunHours);

    std::lock_guard lock(mu_);
    // Any earlier away notification is closed before the new one takes its place, so at most one
    // is on screen.
    closeAndDrop(away_);
    away_ = notify_notification_new(notice.summary.c_str(), notice.body.c_str(), kIcon);
    notify_notification_set_urgency(away_, NOTIFY_URGENCY_NORMAL);
    // Never expires, so the question stays until it is answered or withdrawn.
    notify_notification_set_timeout(away_, NOTIFY_EXPIRES_NEVER);
    notify_notification_add_action(away_, "keep", notice.keepLabel.c_str(),
                                   NOTIFY_ACTION_CALLBACK(&Notifier::onAction), this, nullptr);
    notify_notification_add_action(away_, "stop", notice.stopLabel.c_str(),
                                   NOTIFY_ACTION_CALLBACK(&Notifier::onAction), this, nullptr);
    notify_notification_add_action(away_, "remove", notice.removeLabel.c_str(),
                                   NOTIFY_ACTION_CALLBACK(&Notifier::onAction), this, nullptr);
    // "default" is the action for a click on the notification body; onAction maps it to show_.
    notify_notification_add_action(away_, "default", "Show Hourbeacon",
                                   NOTIFY_ACTION_CALLBACK(&Notifier::onAction), this, nullptr);
    GError* error = nullptr;
    // On failure the object is released and awaySpanId_ stays unchanged, so the next awayChanged
    // for the same span tries to show it again.
    if (!notify_notification_show(away_, &error)) {
      log_.info("away notification not shown", {{"err", error ? error->message : ""}});
      g_clear_error(&error);
      g_object_unref(away_);
      away_ = nullptr;
      return;
    }
    // Recorded only after a successful show; this id is what the duplicate check and answer read.
    awaySpanId_ = span.id;
    log_.info("away notification shown", {{"span", span.id}, {"kind", span.kind}});
  });
}

// A static callback: self is the Notifier passed as user data to each add_action call. A null
// action becomes "" and ends up ignored by answer's worker.
void Notifier::onAction(NotifyNotification*, char* action, void* self) {
  auto* notifier = static_cast<Notifier*>(self);
  const std::string choice = action ? action : "";
  if (choice == "default") {
    if (notifier->show_) notifier->show_();
    return;
  }
  notifier->answer(choice);
}

// Copies the span id under the lock so the worker never reads awaySpanId_. With no span on screen
// the choice is dropped; an unknown choice returns on the worker without logging.
void Notifier::answer(const std::string& choice) {
  std::string spanId;
  {
    std::lock_guard lock(mu_);
    spanId = awaySpanId_;
  }
  if (spanId.empty()) return;
  pool_.submit([this, choice, spanId] {
    std::string error;
    if (choice == "keep") {
      if (auto r = app_.KeepAwayTime(spanId); !r) error = r.error().message;
    } else if (choice == "remove") {
      if (auto r = app_.RemoveAwayTime(spanId); !r) error = r.error().message;
    } else if (choice == "stop") {
      if (auto r = app_.StopAtAwayStart(spanId); !r) error = r.error().message;
    } else {
      return;
    }
    if (error.empty())
      log_.info("away answered from a notification", {{"span", spanId}, {"choice", choice}});
    else
      log_.info("away answer refused", {{"span", spanId}, {"choice", choice}, {"err", error}});
  });
}

// The message is captured by value because the worker runs after the caller returns. Urgency is
// set again on every failure.
void Notifier::backupFailed(const std::string& message) {
  pool_.submit([this, message] {
    std::lock_guard lock(mu_);
    // One notification object, shown again for each failure: a day of failing runs replaces
    // its text instead of piling up.
    if (!backup_)
      backup_ = notify_notification_new("Automatic backup failed", message.c_str(), kIcon);
    else
      notify_notification_update(backup_, "Automatic backup failed", message.c_str(), kIcon);
    // A failed show is only logged; the object is kept so the next failure updates it.
    notify_notification_set_urgency(backup_, NOTIFY_URGENCY_CRITICAL);
    GError* error = nullptr;
    if (!notify_notification_show(backup_, &error)) {
      log_.info("backup notification not shown", {{"err", error ? error->message : ""}});
      g_clear_error(&error);
    }
  });
}

// The message is the notification's summary and there is no body. A failed show is logged and the
// object is kept.
void Notifier::remind(const std::string& message) {
  pool_.submit([this, message] {
    std::lock_guard lock(mu_);
    // At most one a day; yesterday's, if still on screen, gives way to today's.
    if (!reminder_) reminder_ = notify_notification_new(message.c_str(), nullptr, kIcon);
    else notify_notification_update(reminder_, message.c_str(), nullptr, kIcon);
    GError* error = nullptr;
    if (!notify_notification_show(reminder_, &error)) {
      log_.info("reminder notification not shown", {{"err", error ? error->message : ""}});
      g_clear_error(&error);
    }
  });
}

}  // namespace hb::shell
