// The daily reminder: its setting's checks, and when a look at the clock tells the desktop.
// Local times are those of TZ=Europe/Berlin (UTC+1 in winter), which the test run sets.

#include <mutex>

#include "support/support.hpp"

namespace hb::test {
namespace {

// A desktop that keeps the reminders it is told.
class ReminderDesktop : public RecordingDesktop {
 public:
  void remind(const std::string& message) override {
    std::lock_guard lock(mu_);
    told_.push_back(message);
  }
  std::vector<std::string> told() {
    std::lock_guard lock(mu_);
    return told_;
  }

 private:
  std::mutex mu_;
  std::vector<std::string> told_;
};

class DailyReminder : public ServiceTest {
 protected:
  void SetUp() override {
    ServiceTest::SetUp();
    app->attachDesktop(&desk);
  }
  void TearDown() override {
    app->attachDesktop(nullptr);
    ServiceTest::TearDown();
  }
  // Looks once at the given UTC time; how many reminders the desktop has been told so far.
  size_t lookAt(const char* utc) {
    clock.set(utc);
    app->checkReminder();
    return desk.told().size();
  }
  ReminderDesktop desk;
};

TEST_F(DailyReminder, IsOffUntilTurnedOn) {
  const Reminder stored = must(app->GetReminder());
  EXPECT_FALSE(stored.enabled);
  EXPECT_EQ(lookAt("2025-02-03T08:30:00Z"), 0u);  // Monday 09:30 local, the default time
}

TEST_F(DailyReminder, TellsOnceOnAChosenDayWithinTheHourAfterItsTime) {
  // Mondays and Wednesdays at 09:00 local (08:00 UTC in February).
  must(app->UpdateReminder({true, "09:00", 0b101}));
  struct Look {
    const char* utc;
    size_t toldSoFar;
  } looks[] = {
      {"2025-02-03T07:59:59Z", 0},  // Monday, a second early
      {"2025-02-03T08:00:00Z", 1},  // on time
      {"2025-02-03T08:20:00Z", 1},  // not twice the same day
      {"2025-02-04T08:00:00Z", 1},  // Tuesday is not chosen
      {"2025-02-05T09:00:00Z", 1},  // Wednesday, an hour late: a morning long past
      {"2025-02-10T08:59:00Z", 2},  // next Monday, 59 minutes late
  };
  for (const auto& l : looks) EXPECT_EQ(lookAt(l.utc), l.toldSoFar) << l.utc;
  EXPECT_EQ(desk.told().front(), "No timer is running");
}

TEST_F(DailyReminder, ATimerRunningOrPausedAtTheTimeSkipsTheDay) {
  must(app->UpdateReminder({true, "09:00", 0x7f}));
  auto p = makeProject("Alpha");
  clock.set("2025-02-03T07:30:00Z");
  must(app->StartTimer(p.id, ""));
  EXPECT_EQ(lookAt("2025-02-03T08:00:00Z"), 0u);
  // Stopped later that hour: the day was decided at its first look.
  must(app->StopTimer(""));
  EXPECT_EQ(lookAt("2025-02-03T08:10:00Z"), 0u);
  // A paused timer is a break the user chose.
  clock.set("2025-02-04T07:30:00Z");
  must(app->StartTimer(p.id, ""));
  clock.advance(std::chrono::minutes(10));
  must(app->PauseTimer());
  EXPECT_EQ(lookAt("2025-02-04T08:00:00Z"), 0u);
  must(app->StopTimer(""));
  EXPECT_EQ(lookAt("2025-02-05T08:00:00Z"), 1u);
}

TEST_F(DailyReminder, RefusesBadSettingsByField) {
  struct Case {
    Reminder reminder;
    const char* field;
    const char* message;
  } cases[] = {
      {{true, "24:00", 1}, "time", "Enter a time between 00:00 and 23:59."},
      {{true, "9:00", 1}, "time", "Enter a time between 00:00 and 23:59."},
      {{false, "09:60", 1}, "time", "Enter a time between 00:00 and 23:59."},
      {{true, "09:00", 0}, "weekdays", "Choose at least one day."},
      {{false, "09:00", 128}, "weekdays", "Choose the days of the week to be reminded on."},
      {{false, "09:00", -1}, "weekdays", "Choose the days of the week to be reminded on."},
  };
  for (const auto& c : cases) {
    auto r = app->UpdateReminder(c.reminder);
    ASSERT_FALSE(r) << c.reminder.time << " " << c.reminder.weekdays;
    EXPECT_TRUE(r.error().is(ErrorKind::Invalid));
    EXPECT_EQ(r.error().field, c.field);
    EXPECT_EQ(r.error().message, c.message);
  }
  // Off with no day chosen is a setting that simply never reminds.
  must(app->UpdateReminder({false, "23:59", 0}));
  const Reminder stored = must(app->GetReminder());
  EXPECT_EQ(stored.time, "23:59");
  EXPECT_EQ(stored.weekdays, 0);
}

}  // namespace
}  // namespace hb::test
