#pragma once
// Entries that two computers' timers made over the same time. A timer on each computer can run
// while neither has seen the other's, and both runs become entries; the merge keeps both (no
// entry made is lost) and lists each such pair as a conflict of kind "overlap", under an id
// made from the two entries' ids, so that every computer holding both lists the same pair.
//
// Every change of an entry passes through here once on every computer: this computer's own as
// the journal writes it, the others' as the merge applies them. Each time the entry's origin
// is noted (which computer's timer made it, if one did) and, if a timer made it, it is
// compared with the other computers' timer-made entries as they are stored now. So a pair
// that overlaps once both are stored is found wherever both arrive, in whichever order.

#include <string>

#include "core/error.hpp"
#include "core/time.hpp"
#include "store/database.hpp"

namespace hb {

// One change of an entry, seen here: its kind and cause as the computer that made it
// recorded them, and that computer's id.
struct EntryChangeSeen {
  std::string entryId, kind, cause, computer;
};

// Notes a timer-made entry and lists its overlaps; `me` is this computer's id (the kept side
// of an overlap is this computer's entry when it holds one). Runs in the caller's transaction.
Status noteEntryChange(Session& s, const EntryChangeSeen& change, const std::string& me,
                       const std::string& now);

// Answers an overlap: "keep" settles it and leaves both entries; "other" deletes the kept
// side's entry as a change made now (the other computers follow it) and settles it. One
// transaction. NotFound for an id that names no overlap.
Status resolveOverlapConflict(Session& s, Instant now, const std::string& conflictId,
                              const std::string& choice);

}  // namespace hb
