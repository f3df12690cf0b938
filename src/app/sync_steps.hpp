#pragma once
// The steps of a sync run that more than one source of the service takes: reading and applying
// another computer's change (sync.cpp), and looking after this computer's own journal: its
// checkpoints, its cursors, the removal of segments every computer has read, and the check that
// no other computer writes under its id (sync_journal.cpp).

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "core/error.hpp"
#include "core/time.hpp"
#include "store/database.hpp"
#include "store/sync_queries.hpp"
#include "sync/segment.hpp"

namespace hb::syncstep {

// A change read from another computer's journal, checked field by field.
struct Incoming {
  std::string stamp, entity, recordId, kind;
  std::optional<std::string> base, after;
  std::string cause;  // as the computer that made it recorded it
};

// A line of `computer`'s journal; a segment carries only its own computer's changes, so a
// stamp of another is refused, unless `computer` is empty (a checkpoint carries the state).
std::optional<Incoming> readIncoming(const nlohmann::json& line, const std::string& computer);
nlohmann::json journalLine(const store::JournalChange& c);
// Applies one change inside the caller's transaction; true when it became the record's current
// version. Fails as NotFound when an entry's project is unknown here: its segment waits.
Result<bool> applyIncoming(Session& s, const Incoming& c, const std::string& now);

// Looks for signs that another computer writes under this computer's id (its data folder was
// copied): a segment in its sub-folder past the ones it wrote, or its last segment replaced by
// other bytes. When found, this computer takes a new id and the message for the sync card is
// returned; otherwise an empty text. A sub-folder that cannot be read is left to the writer.
Result<std::string> claimOwnJournal(Session& s, const std::string& folder, Instant now);

// After this computer's segments are written: a checkpoint once `segmentsPerCheckpoint` were
// written since the last one and they hold at least a quarter as many changes as it did, the
// cursors (how far it has read every other computer), and the
// removal of its segments that its newest checkpoint covers and every known computer has read.
Status tendOwnJournal(Session& s, const std::string& folder, const std::string& deviceName,
                      uint64_t segmentsPerCheckpoint);

// When `computer`'s segments from `expected` on are gone (removed after its checkpoint, or
// never seen here), its newest checkpoint that reaches `expected`, to be read in their place.
// A checkpoint that fails its check is skipped with the reason in `problem`.
std::optional<sync::Segment> checkpointInPlaceOf(const std::string& computerFolder,
                                                 const std::string& computer, uint64_t expected,
                                                 const std::vector<uint64_t>& numbers,
                                                 std::string& problem);

}  // namespace hb::syncstep
