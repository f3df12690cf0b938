#pragma once
// The tests' and benchmarks' one way into the state behind an App: its steps (stateOf) and
// the fields they set up or look at. The service's own sources never include it.

#include "app/state.hpp"

namespace hb {

struct StateDoor {
  static App::State& of(App& app) { return *app.state_; }

  static Clock& clock(App& app) { return of(app).clock_; }
  static std::shared_ptr<spdlog::logger>& logger(App& app) { return of(app).logger_; }
  static Desktop*& desktop(App& app) { return of(app).desktop_; }
  static bool& fastStorage(App& app) { return of(app).fastStorage_; }
  static Database& db(App& app) { return *of(app).db_; }
  static std::mutex& timerMu(App& app) { return of(app).timerMu_; }
  static std::chrono::nanoseconds& backupInterval(App& app) { return of(app).backupInterval_; }
  static std::chrono::nanoseconds& firstBackupDelay(App& app) { return of(app).firstBackupDelay_; }
  static std::chrono::seconds& snapshotReadLimit(App& app) { return of(app).snapshotReadLimit_; }
  static uint64_t& syncSegmentsPerCheckpoint(App& app) {
    return of(app).syncSegmentsPerCheckpoint_;
  }
};

// The state's steps (conn, close, queryEntries, backupPath, ...).
inline App::State& stateOf(App& app) {
  return StateDoor::of(app);
}

}  // namespace hb
