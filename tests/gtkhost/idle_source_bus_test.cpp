// The idle source on a Wayland session: it never opens the X display, and asks the desktop's
// idle interfaces on the session bus in order — GNOME's idle monitor (milliseconds), then the
// freedesktop screen saver (seconds) — with "unknown" when none answers. Stand-ins of both
// services run on a private bus (GTestDBus).

#include <gtest/gtest.h>

#include <memory>

#include "gtkhost/idle_source.hpp"
#include "bus/stand_in_bus.hpp"
#include "main_loop.hpp"

namespace hb::shell {
namespace {

using testing::StandInService;

constexpr const char* kMutterXml = R"(<node><interface name="org.gnome.Mutter.IdleMonitor">
  <method name="GetIdletime"><arg type="t" direction="out"/></method>
</interface></node>)";
// The screen saver's GetSessionIdleTime returns a uint32 in seconds.
constexpr const char* kScreenSaverXml = R"(<node><interface name="org.freedesktop.ScreenSaver">
  <method name="GetSessionIdleTime"><arg type="u" direction="out"/></method>
</interface></node>)";

// Absent: no service on the bus. Value: it answers. Refuses: the service exists, but its handler
// returns no reply value.
enum class Answer { Absent, Value, Refuses };

// Returns nullptr for Absent, so the name is never owned on the bus.
std::unique_ptr<StandInService> mutter(Answer answer, guint64 ms) {
  if (answer == Answer::Absent) return nullptr;
  return std::make_unique<StandInService>(
      "org.gnome.Mutter.IdleMonitor", "/org/gnome/Mutter/IdleMonitor/Core", kMutterXml,
      [answer, ms](const std::string&, GVariant*) -> GVariant* {
        return answer == Answer::Value ? g_variant_new("(t)", ms) : nullptr;
      });
}

std::unique_ptr<StandInService> screenSaver(Answer answer, guint32 seconds) {
  if (answer == Answer::Absent) return nullptr;
  return std::make_unique<StandInService>(
      "org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver", kScreenSaverXml,
      [answer, seconds](const std::string&, GVariant*) -> GVariant* {
        return answer == Answer::Value ? g_variant_new("(u)", seconds) : nullptr;
      });
}

// One private bus serves the whole suite: up before the first test, down after the last.
class IdleSourceOnBus : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { bus_.up(); }
  static void TearDownTestSuite() { bus_.down(); }
  static inline testing::PrivateBus bus_;
};

// idleMs is the expected idle() result, nullopt for unknown; kind is the expected kind() text.
struct Case {
  const char* name;
  Answer mutter;
  Answer screenSaver;
  std::optional<int64_t> idleMs;
  const char* kind;
};

TEST_F(IdleSourceOnBus, AsksTheDesktopsIdleInterfacesInOrder) {
  const Case cases[] = {
      {"GNOME's monitor alone, in milliseconds", Answer::Value, Answer::Absent, 4200, "mutter"},
      {"the screen saver alone, in seconds", Answer::Absent, Answer::Value, 7000, "screensaver"},
      {"both: GNOME's monitor first", Answer::Value, Answer::Value, 4200, "mutter"},
      {"a refusing monitor: the screen saver", Answer::Refuses, Answer::Value, 7000, "screensaver"},
      {"neither answers: unknown", Answer::Refuses, Answer::Refuses, std::nullopt, ""},
      {"no service at all: unknown", Answer::Absent, Answer::Absent, std::nullopt, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto m = mutter(c.mutter, 4200);
    auto s = screenSaver(c.screenSaver, 7);
    if (m) {
      ASSERT_TRUE(m->ok());
    }
    if (s) {
      ASSERT_TRUE(s->ok());
    }
    // Wayland session: only the bus services are asked.
    IdleSource source(SessionKind::Wayland);
    auto idle = source.idle();
    ASSERT_EQ(idle.has_value(), c.idleMs.has_value());
    if (idle) {
      EXPECT_EQ(idle->count(), *c.idleMs);
    }
    EXPECT_STREQ(source.kind(), c.kind);
    // The sleep measure does not depend on the desktop.
    EXPECT_TRUE(source.sample().suspended);
  }
}

// A refusing Mutter beside an answering screen saver, three reads in a row.
TEST_F(IdleSourceOnBus, ASourceThatNeverAnsweredIsNotAskedAgain) {
  auto m = mutter(Answer::Refuses, 0);
  auto s = screenSaver(Answer::Value, 3);
  ASSERT_TRUE(m->ok() && s->ok());
  IdleSource source(SessionKind::Wayland);
  // 3 seconds from the screen saver reads as 3000 ms every time.
  for (int i = 0; i < 3; ++i) ASSERT_EQ(source.idle(), std::chrono::milliseconds(3000));
  // Mutter was asked only once, while the screen saver answered all three reads: a refusal is
  // remembered by this IdleSource.
  EXPECT_EQ(m->calls().size(), 1u);
  EXPECT_EQ(s->calls().size(), 3u);
}

}  // namespace
}  // namespace hb::shell
