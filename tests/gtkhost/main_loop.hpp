#pragma once
// Helpers for tests that drive the GLib main loop of the test's own thread: turning it until a
// condition holds, running a call on another thread meanwhile (as a bridge call or a D-Bus
// peer does), and a private session bus for a test suite.

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

namespace hb::shell::testing {

// Turns the main loop until the condition holds or the limit has passed; the condition's last
// answer.
template <typename Pred>
bool runUntil(Pred done, std::chrono::seconds limit = std::chrono::seconds(30)) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done() && std::chrono::steady_clock::now() < deadline)
    g_main_context_iteration(nullptr, FALSE) || (std::this_thread::yield(), true);
  return done();
}

// Runs f on a worker thread while the loop turns, so that f may wait for answers the loop
// gives; its result.
template <typename F>
auto onWorker(F f) {
  auto future = std::async(std::launch::async, std::move(f));
  EXPECT_TRUE(runUntil(
      [&] { return future.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
  return future.get();
}

// A private session bus (GTestDBus) for the tests of one suite: up in SetUpTestSuite, down in
// TearDownTestSuite, so no test reaches the bus of the machine's session.
class PrivateBus {
 public:
  void up() {
    bus_ = g_test_dbus_new(G_TEST_DBUS_NONE);
    g_test_dbus_up(bus_);
  }
  void down() {
    if (!bus_) return;
    g_test_dbus_down(bus_);
    g_object_unref(bus_);
    bus_ = nullptr;
  }

 private:
  GTestDBus* bus_ = nullptr;
};

}  // namespace hb::shell::testing
