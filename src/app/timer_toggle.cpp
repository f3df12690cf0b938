// The one-key timer step: pause, resume or start the last used project, chosen and done under
// one hold of the timer lock.

#include "app/state.hpp"
#include "store/database.hpp"
#include "store/timer_queries.hpp"

namespace hb {

Result<Timer> App::ToggleTimer() {
  std::unique_lock lock(state_->timerMu_);
  auto current = HB_TRY(GetActiveTimer());
  if (current) return current->paused ? resumeTimerHeld(lock) : pauseTimerHeld(lock);
  std::optional<std::string> last;
  {
    auto s = state_->conn();
    last = HB_TRY(store::readLastUsedProjectId(*s));
  }
  if (!last)
    return fail(ErrorKind::Conflict,
                "There is no project to start yet. Start a timer on a project first.");
  return startTimerHeld(lock, *last, "");
}

}  // namespace hb
