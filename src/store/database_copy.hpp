#pragma once
// A compact copy of the open database in a new file, written through the one connection.

#include <string>
#include <vector>

#include "store/database.hpp"

namespace hb {

// Copies the main database of `live` into the empty file at `path`: every table with its rows,
// the indexes, triggers and views, and the file's page size, auto-vacuum mode, encoding, user
// version and application id. The indexes named in `leftOut` are not copied. The schema is made
// on a connection of its own, opened with `dsn` (the URI of `path`); the rows are then read in
// one transaction of `live`, so the copy is one consistent state of the file, with whatever the
// write-ahead log holds. While it runs, foreign keys are off on `live`: with them on, SQLite
// would insert row by row instead of copying rows and index entries whole as VACUUM does.
// Triggers and views are made after the rows are in, so that nothing fires during the copy.
Status copyDatabase(Session& live, const std::string& path, const std::string& dsn,
                    const std::vector<std::string>& leftOut);

}  // namespace hb
