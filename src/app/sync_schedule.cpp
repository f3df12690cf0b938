// The sync schedule: its decisions, the task that looks once a second, and the look.

#include "app/sync_schedule.hpp"

#include <filesystem>

#include <fmt/format.h>

#include "app/periodic_task.hpp"
#include "app/state.hpp"
#include "store/change_queries.hpp"
#include "store/sync_queries.hpp"
#include "sync/journal_folder.hpp"
#include "sync/segment.hpp"

namespace hb {

bool SyncSchedule::due(Instant now, const Seen& seen, const std::function<std::string()>& folder) {
  bool due = false;
  // A clock set back counts as time passed: the run is not put off until it catches up.
  auto since = [&](Instant then) { return now < then ? std::chrono::hours(24) : now - then; };
  if (seen.newestSeq > seen.writtenSeq && seen.newestSeq != handledSeq_) {
    if (seen.newestSeq != restingSeq_) {
      restingSeq_ = seen.newestSeq;
      restingSince_ = now;
    } else if (since(restingSince_) >= kQuiet) {
      // Once per change: a folder that refuses the write is tried again with the minute.
      handledSeq_ = seen.newestSeq;
      due = true;
    }
  }
  if (!lastRun_ || since(*lastRun_) >= kEvery) due = true;
  if (!lastFolderLook_ || since(*lastFolderLook_) >= kFolderLook) {
    lastFolderLook_ = now;
    std::string listed = folder();
    if (folderSeen_ && *folderSeen_ != listed) due = true;
    folderSeen_ = std::move(listed);
  }
  return due;
}

void SyncSchedule::ran(Instant now) {
  lastRun_ = now;
}

void SyncSchedule::reset() {
  *this = SyncSchedule{};
}

std::string foreignSegmentsText(const std::string& folder, const std::string& me) {
  namespace fs = std::filesystem;
  auto computers = sync::listComputers(folder);
  if (!computers) return {};
  std::string out;
  for (const auto& computer : *computers) {
    if (computer == me) continue;
    const fs::path sub = fs::path(folder) / computer;
    auto numbers = sync::listSegments(sub.string());
    if (!numbers) continue;
    for (uint64_t n : *numbers) {
      // The size too: a file that a copy first left short and later completed is new.
      std::error_code ec;
      const auto size = fs::file_size(sub / sync::segmentFileName(n), ec);
      out += fmt::format("{}/{}:{}\n", computer, n, ec ? 0 : size);
    }
  }
  return out;
}

// ---- The task

SyncTask& App::State::syncTask() {
  if (!syncTask_) syncTask_ = std::make_shared<SyncTask>();
  return *syncTask_;
}

void App::State::startSyncTask(std::stop_token hostToken, std::function<void()> look) {
  const std::chrono::milliseconds interval = syncTask().interval;
  syncTask_->task = startPeriodicTask(interval, hostToken, std::move(look));
}

void App::State::stopSyncTask() {
  if (syncTask_ && syncTask_->task.joinable()) {
    syncTask_->task.request_stop();
    syncTask_->task.join();
  }
}

// ---- The look

bool App::checkSync() {
  auto& task = state_->syncTask();
  const Instant now = state_->now();
  auto seen = [&]() -> Result<std::pair<store::SyncLook, std::string>> {
    auto s = state_->conn();
    auto look = HB_TRY(store::readSyncLook(*s));
    std::string me = look.folder.empty() ? std::string() : HB_TRY(store::readComputerId(*s));
    return std::pair{std::move(look), std::move(me)};
  }();
  if (!seen) {
    if (!seen.error().is(ErrorKind::Cancelled))
      state_->log("sync.schedule look failed: " + seen.error().message);
    return false;
  }
  const auto& [look, me] = *seen;
  {
    std::lock_guard lock(task.mu);
    if (look.folder.empty()) {
      task.schedule.reset();
      return false;
    }
    const bool due = task.schedule.due(now, {look.newestSeq, look.writtenSeq},
                                       [&] { return foreignSegmentsText(look.folder, me); });
    if (!due) return false;
  }
  auto ran = SyncNow();
  if (!ran && !ran.error().is(ErrorKind::Cancelled))
    state_->log("sync.schedule run failed: " + ran.error().message);
  std::lock_guard lock(task.mu);
  task.schedule.ran(state_->now());
  return true;
}

}  // namespace hb
