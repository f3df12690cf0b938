#pragma once
// The trigram index of entry descriptions that answers the entry search without reading every
// entry. It sits beside the extra indexes of storage_speed: made on open when missing, dropped
// with them, and left out of snapshots, which carry rows only.
//
// The index holds each description in the search's comparison form (foldCase, store/
// text_fold.hpp) and is tokenized without any folding of its own, so a phrase of the folded
// search text finds exactly the descriptions whose folded form contains it: a trigram phrase
// is a run of consecutive characters.
//
// Triggers in the file keep it in step whoever writes: they note the rowid of every entry
// inserted, deleted or given a new description in entry_search_pending, in plain SQL that any
// connection (an older version of the service, the sqlite3 shell) can run. The service folds
// the noted entries into the index before it reads it (syncSearchIndex), so the index never
// answers for an entry it has not seen as it is now.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "store/database.hpp"

namespace hb::store {

// The names of the index's objects in sqlite_schema (the table, its shadow tables, the noted
// entries and the triggers): a snapshot leaves them out.
const std::vector<std::string>& searchIndexObjects();

// Makes the index and fills it when it is missing, else brings it in step (on); drops all of
// it (off).
Status applySearchIndex(Session& s, bool on);
// Whether the file holds the index.
Result<bool> searchIndexPresent(Session& s);
// Folds the entries noted since the last call into the index, in one transaction. When most
// of the file is noted (a restore, an import) the index is made again instead.
Status syncSearchIndex(Session& s);

// The index's query for a folded search text: nullopt when the index cannot answer it, for a
// text of fewer than three characters (no trigram) or one holding a NUL character or U+FFFF
// (the index writes a description's NUL characters as U+FFFF, as its tokenizer ends a text at
// NUL).
std::optional<std::string> searchIndexQuery(std::string_view folded);
// Whether the index's copy of the folded descriptions can be searched for the folded text: it
// holds neither a NUL character nor U+FFFF, so a run of it lies in a description's folded form
// exactly when it lies in the copy, where NUL characters read U+FFFF.
bool searchIndexCopyHolds(std::string_view folded);
// The rowids of the entries whose folded description contains `folded`, ascending, found by
// reading the index's own copy of the folded descriptions: no description is folded again.
// For texts of one or two characters, which have no trigram; `folded` must pass
// searchIndexCopyHolds. With a project id, only that project's entries are read.
Result<std::vector<int64_t>> searchIndexCopyMatches(Session& s, const std::string& folded,
                                                    const std::string& projectId);
// The rowids of the entries whose folded description contains the text the query was made
// from, ascending.
Result<std::vector<int64_t>> searchIndexMatches(Session& s, const std::string& query);

}  // namespace hb::store
