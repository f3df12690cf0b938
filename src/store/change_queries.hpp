#pragma once
// The record of changes: one row per change of a settings, project, entry or timer record,
// written in the same transaction as the change. The entry history reads it by record id; no
// list reads it. Like the away-time and rounding tables it is created when a file is opened
// and nothing else in the schema refers to it, so older versions open such a file unchanged,
// and snapshots and the portable format leave it out.
//
// Each change carries a hybrid logical clock stamp (core/change_stamp.hpp). The computer's id
// and its newest stamp live in change_clock, so a restart never stamps earlier than before.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/change_stamp.hpp"
#include "core/error.hpp"
#include "store/database.hpp"

namespace hb::store {

// The kinds of record and of change, and who made a change, as the table spells them.
namespace change {
inline constexpr const char* kSettings = "settings";
inline constexpr const char* kProject = "project";
inline constexpr const char* kEntry = "entry";
inline constexpr const char* kTimer = "timer";

inline constexpr const char* kCreated = "created";
inline constexpr const char* kEdited = "edited";
inline constexpr const char* kArchived = "archived";
inline constexpr const char* kDeleted = "deleted";
inline constexpr const char* kRestored = "restored";
inline constexpr const char* kImported = "imported";
inline constexpr const char* kAwayRemoved = "away-removed";
inline constexpr const char* kStarted = "started";
inline constexpr const char* kPaused = "paused";
inline constexpr const char* kResumed = "resumed";
inline constexpr const char* kStopped = "stopped";

inline constexpr const char* kByTimer = "timer";
inline constexpr const char* kByHand = "hand";
inline constexpr const char* kByImport = "import";
inline constexpr const char* kByRestore = "restore";
inline constexpr const char* kByAway = "away";
}  // namespace change

// Creates changes and change_clock if missing, and gives the computer its id once.
Status ensureChangeTables(Session& s, const std::string& newComputerId);

// The JSON image of one stored record, as the record of changes keeps it; nullopt when the row
// does not exist.
Result<std::optional<std::string>> entryImage(Session& s, const std::string& id);
Result<std::optional<std::string>> projectImage(Session& s, const std::string& id);
// Every entry's id and image, or those of one project.
Result<std::vector<std::pair<std::string, std::string>>> entryImages(Session& s,
                                                                     const std::string& projectId);
Result<std::vector<std::pair<std::string, std::string>>> projectImages(Session& s);

// Writes changes inside the caller's transaction: the clock is read once when the writer is
// made and its newest stamp stored by finish(), so a bulk write costs one row per change.
class ChangeWriter {
 public:
  static Result<ChangeWriter> open(Session& s, Instant now);
  // One change; before/after are the record's images (nullopt before a creation and after a
  // delete). Its base is the stamp of the record's previous change, if any. A change whose
  // images are equal changed nothing and is not recorded.
  Status record(Session& s, const char* entity, const std::string& recordId, const char* kind,
                const char* cause, const std::optional<std::string>& before,
                const std::optional<std::string>& after);
  // The same, the after image read from the stored row.
  Status recordEntry(Session& s, const std::string& id, const char* kind, const char* cause,
                     const std::optional<std::string>& before);
  Status recordProject(Session& s, const std::string& id, const char* kind, const char* cause,
                       const std::optional<std::string>& before);
  // The changes of the entries inserted since the table's largest rowid was afterRowid, in
  // the order they were inserted, as recordEntry with no before image would write them (the
  // ids are new: no base). One statement for all; with manyAtOnce the index by record is made
  // again once afterwards instead of taking each change in turn.
  Status recordNewEntries(Session& s, int64_t afterRowid, const char* kind, const char* cause,
                          bool manyAtOnce);
  // The settings' change, the after image read from the stored settings (settings_image.hpp).
  Status recordSettings(Session& s, const char* kind, const char* cause,
                        const std::optional<std::string>& before);
  // This computer's timer's change, under this computer's id, the after image read from the
  // stored timer (none once it stopped).
  Status recordTimer(Session& s, const char* kind, const char* cause,
                     const std::optional<std::string>& before);
  const std::string& computerId() const { return last_.computer; }
  Status finish(Session& s);

 private:
  ChangeWriter(ChangeStamp last, uint64_t nowMs) : last_(std::move(last)), nowMs_(nowMs) {}
  ChangeStamp last_;
  uint64_t nowMs_;
  bool moved_ = false;
};

// One change of the settings, or of this computer's timer, on a writer of its own.
Status recordSettingsChange(Session& s, Instant now, const char* kind, const char* cause,
                            const std::optional<std::string>& before);
Status recordTimerChange(Session& s, Instant now, const char* kind, const char* cause,
                         const std::optional<std::string>& before);

// One stored change, as the history reads it.
struct StoredChange {
  int64_t seq = 0;
  std::string stamp, entity, recordId, kind, cause;
  std::optional<std::string> before, after;
};
// A record's changes, newest first.
Result<std::vector<StoredChange>> readRecordChanges(Session& s, const char* entity,
                                                    const std::string& recordId);
// The entries whose newest change is a delete stamped at or after `sinceMs` (wall
// milliseconds), newest delete first.
Result<std::vector<StoredChange>> readDeletedEntries(Session& s, uint64_t sinceMs);
// Every change in capture order (for checks that rebuild the records from them).
Result<std::vector<StoredChange>> readAllChanges(Session& s);
// This computer's id.
Result<std::string> readComputerId(Session& s);

}  // namespace hb::store
