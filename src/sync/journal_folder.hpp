#pragma once
// The sync folder on disk: one sub-folder per computer, named by its id, holding that
// computer's numbered segments. A computer writes only into its own sub-folder; it reads the
// others' and never changes them.

#include <cstdint>
#include <string>
#include <vector>

#include "core/error.hpp"

namespace hb::sync {

// The sub-folders that can be a computer's (a name of letters, digits and '-'), sorted.
// A missing or unreadable sync folder is an error in words; the sync card shows it.
Result<std::vector<std::string>> listComputers(const std::string& folder);

// The numbers of the complete-looking segment files in a computer's sub-folder, ascending;
// a missing sub-folder has none. Temporaries and copies are not segments.
Result<std::vector<uint64_t>> listSegments(const std::string& computerFolder);

// Writes a segment whole: a temporary in the same folder, synced, then given its name, which
// must not exist yet (a written segment is never replaced); the folder is synced last.
// Creates the sub-folder when needed.
Status writeSegmentFile(const std::string& computerFolder, uint64_t number, std::string_view bytes);

// The bytes of segment `number`; a file larger than any segment is refused unread.
Result<std::string> readSegmentFile(const std::string& computerFolder, uint64_t number);

// Removes segments below `number` (after a checkpoint that every computer has read past).
Status removeSegmentsBelow(const std::string& computerFolder, uint64_t number);

// Removes the temporaries a write stopped before its rename left in a computer's own folder
// (a dot name of a journal file); only its own computer calls it.
Status removeTemporaries(const std::string& computerFolder);

// The numbers of a computer's checkpoints, ascending.
Result<std::vector<uint64_t>> listCheckpoints(const std::string& computerFolder);
Status removeCheckpointsBelow(const std::string& computerFolder, uint64_t number);

// Any other file of a computer's journal (a checkpoint, the cursors), written whole as a
// segment is; `replace` lets it take the place of an earlier version (the cursors move on).
Status writeJournalFile(const std::string& computerFolder, const std::string& name,
                        std::string_view bytes, bool replace);
Result<std::string> readJournalFile(const std::string& computerFolder, const std::string& name,
                                    uint64_t largest);

}  // namespace hb::sync
