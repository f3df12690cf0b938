// The other computers' timers, for the timer card and the floating window.

#include "app/state.hpp"
#include "store/sync_queries.hpp"
#include "store/sync_timer_queries.hpp"

namespace hb {

Result<std::vector<TimerElsewhere>> App::GetTimersElsewhere() {
  auto s = state_->conn();
  // With sync off nothing says whether those timers still run: none is shown.
  if (HB_TRY(store::readSyncSettings(*s)).folder.empty()) return std::vector<TimerElsewhere>();
  return store::readElsewhereTimers(*s);
}

}  // namespace hb
