#pragma once
// A background thread that looks at something every so often: it calls `look`, then sleeps for
// `interval`, until its own stop is requested (the service closing) or the host's (the process
// ending), either of which wakes it at once.

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <stop_token>
#include <thread>

namespace hb {

inline std::jthread startPeriodicTask(std::chrono::milliseconds interval,
                                      std::stop_token hostToken, std::function<void()> look) {
  return std::jthread([interval, hostToken, look = std::move(look)](std::stop_token own) {
    std::mutex m;
    std::condition_variable_any wake;
    std::stop_callback onHostStop(hostToken, [&] {
      std::lock_guard lock(m);
      wake.notify_all();
    });
    while (!own.stop_requested() && !hostToken.stop_requested()) {
      look();
      std::unique_lock lock(m);
      wake.wait_for(lock, own, interval, [&] { return hostToken.stop_requested(); });
    }
  });
}

}  // namespace hb
