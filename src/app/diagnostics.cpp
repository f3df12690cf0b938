// The log line written when the user picks a project for the timer.

#include <fmt/format.h>

#include "app/state.hpp"
#include "core/quoting.hpp"

namespace hb {

void App::LogTimerSelection(const std::string& projectId, int64_t activeProjects,
                            bool startPending) {
  std::string id = quote(projectId.size() > 128 ? std::string("invalid-id") : projectId);
  log(fmt::format("timer.selection project_id={} active_projects={} start_pending={}", id,
                  activeProjects, startPending));
}

}  // namespace hb
