// The sync card's folder dialog, through the desktop.

#include "app/state.hpp"

namespace hb {

Result<ChosenFolder> App::ChooseSyncFolder() {
  if (!state_->desktop_) return ChosenFolder{};
  auto chosen = state_->desktop_->chooseFolder("Choose the sync folder");
  if (!chosen) {
    if (chosen.error().is(ErrorKind::Cancelled)) return ChosenFolder{};
    return std::unexpected(chosen.error());
  }
  return ChosenFolder{*chosen};
}

}  // namespace hb
