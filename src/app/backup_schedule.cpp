// The automatic backup task: today's verified copy at once (or after the start's short
// delay) and then once per interval, until its token stops.

#include <condition_variable>
#include <mutex>

#include "app/backups.hpp"
#include "app/state.hpp"

namespace hb {

void App::State::runBackupSchedule(std::stop_token token) {
  auto runOnce = [&] {
    if (auto r = createAutomaticBackup(token); !r) {
      log("Automatic backup failed: " + r.error().message);
      if (desktop_ && !token.stop_requested()) desktop_->automaticBackupFailed(r.error().message);
    }
  };
  std::mutex mu;
  std::condition_variable_any wake;  // only the token's stop wakes it early
  if (firstBackupDelay_ > std::chrono::nanoseconds::zero()) {
    std::unique_lock lock(mu);
    wake.wait_for(lock, token, firstBackupDelay_, [] { return false; });
    if (token.stop_requested()) return;
  }
  runOnce();

  // Ticks on a fixed grid counted from the end of the first run. A run that outlasts ticks
  // is followed by one run at once; the other missed ticks are dropped.
  const std::chrono::nanoseconds interval = backupInterval_;
  auto due = std::chrono::steady_clock::now() + interval;
  for (;;) {
    {
      std::unique_lock lock(mu);
      wake.wait_until(lock, token, due, [] { return false; });
    }
    if (token.stop_requested()) return;
    runOnce();
    due = nextBackupTick(due, std::chrono::steady_clock::now(), interval);
  }
}

}  // namespace hb
