#pragma once
// When sync runs by itself, while it is on: once a local change has rested for a moment
// (changes made in a row go out together), when another computer's segments in the folder
// change, and at least once a minute. The decisions are made on the service's clock from
// what each look sees, so that tests drive them with a clock of their own; the task that
// looks once a second runs on steady time.

#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "core/time.hpp"

namespace hb {

class SyncSchedule {
 public:
  static constexpr std::chrono::seconds kQuiet{2};       // a local change rests this long
  static constexpr std::chrono::seconds kEvery{60};      // the longest time between runs
  static constexpr std::chrono::seconds kFolderLook{5};  // how often the folder is listed

  struct Seen {
    int64_t newestSeq = 0;   // this computer's newest change that the journal carries
    int64_t writtenSeq = 0;  // the newest one written into a segment
  };
  // Whether a run is due now. `folder` gives a text that changes whenever the other
  // computers' segments do; it is asked only when a look at the folder is due.
  bool due(Instant now, const Seen& seen, const std::function<std::string()>& folder);
  // A run ended (whatever its outcome): the minute starts again.
  void ran(Instant now);
  // Sync was off: the next look after it comes back on runs at once.
  void reset();

 private:
  std::optional<Instant> lastRun_;
  int64_t restingSeq_ = 0;   // the newest change seen, and since when
  Instant restingSince_{};
  int64_t handledSeq_ = 0;   // the newest change a run was started for
  std::optional<Instant> lastFolderLook_;
  std::optional<std::string> folderSeen_;
};

// The schedule with its task. The lock guards the schedule only; no run holds it.
struct SyncTask {
  std::mutex mu;
  SyncSchedule schedule;
  std::chrono::milliseconds interval{1000};
  std::jthread task;
};

// A text naming each segment in the sync folder that other computers wrote (not `me`): it
// changes when one arrives or is replaced. Empty when the folder cannot be read.
std::string foreignSegmentsText(const std::string& folder, const std::string& me);

}  // namespace hb
