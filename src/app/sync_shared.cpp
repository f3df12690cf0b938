// The settings and the other computers' timers in the merge.

#include "app/sync_shared.hpp"

#include "core/change_stamp.hpp"
#include "store/settings_image.hpp"
#include "store/sync_queries.hpp"
#include "store/sync_timer_queries.hpp"

namespace hb {

// Entries and projects, like any other entity, answer false.
bool isSharedEntity(std::string_view entity) {
  return entity == store::change::kSettings || entity == store::change::kTimer;
}

bool sharedChangeAcceptable(std::string_view entity, const std::string& recordId, bool hasAfter,
                            const std::string& computer) {
  // A settings change is accepted only under the settings id and only with an after image; a timer
  // change only when its record id equals the journal's computer id.
  if (entity == store::change::kSettings) return recordId == store::kSettingsRecordId && hasAfter;
  if (entity == store::change::kTimer) return recordId == computer;
  return false;
}

Result<std::optional<std::string>> sharedImage(Session& s, std::string_view entity,
                                               const std::string& recordId) {
  // The settings are always held here, so their image is wrapped as present; any other entity is
  // read as another computer's timer.
  if (entity == store::change::kSettings)
    return std::optional<std::string>(HB_TRY(store::settingsImage(s)));
  return store::elsewhereTimerImage(s, recordId);
}

std::optional<std::string> currentImage(Session& s, const std::string& entity,
                                        const std::string& id) {
  // The entity picks the reader; a read error is folded into nothing, the same as a record not
  // held.
  auto image = entity == store::change::kEntry     ? store::entryImage(s, id)
               : entity == store::change::kProject ? store::projectImage(s, id)
                                                   : sharedImage(s, entity, id);
  return image ? *image : std::nullopt;
}

Status placeShared(Session& s, std::string_view entity, const std::string& recordId,
                   const std::optional<std::string>& after) {
  if (entity == store::change::kSettings) {
    if (!after) return fail(ErrorKind::Invalid, "the settings cannot be removed");
    return store::placeSettingsImage(s, *after);
  }
  // No after image means that computer's timer stopped, so its row is removed rather than placed.
  if (!after) return store::removeElsewhereTimer(s, recordId);
  return store::placeElsewhereTimer(s, *after);
}

bool listsEditConflicts(std::string_view entity, const std::string& earlierStamp) {
  if (entity == store::change::kTimer) return false;
  if (entity == store::change::kSettings) {
    // Settings stamped with wall time zero list no conflict, and neither does an unreadable stamp.
    auto read = readStamp(earlierStamp);
    return read && read->wallMs != 0;
  }
  return true;
}

Status journalSharedRecords(Session& s, store::ChangeWriter& changes) {
  const std::string& me = changes.computerId();
  // The settings enter only when no winning change for them exists yet, so turning sync on again
  // does not stamp them anew.
  if (!HB_TRY(store::readWinningChange(s, store::change::kSettings, store::kSettingsRecordId)))
    HB_TRY(store::recordSettingsAsFound(s, me));
  // The timer enters as started, with cause "sync", only when one runs here and nothing is
  // recorded yet under this computer's id.
  if (HB_TRY(store::timerImage(s)) && !HB_TRY(store::readWinningChange(s, store::change::kTimer, me)))
    HB_TRY(changes.recordTimer(s, store::change::kStarted, "sync", std::nullopt));
  return {};
}

}  // namespace hb
