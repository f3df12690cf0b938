#pragma once
// Extra indexes and connection tuning that keep the lists fast on files with a million entries.
// They sit beside the schema: made after the migration on every open, never recorded in
// schema_migrations, and no table changes, so every file and snapshot stays readable by any
// version of the service (an older one simply doesn't use them).

#include <string>
#include <vector>

#include "store/database.hpp"

namespace hb {

// The extra indexes, by name, each with the statement that makes it.
struct SpeedIndex {
  const char* name;
  const char* create;
};
const std::vector<SpeedIndex>& speedIndexes();
// The names of everything in sqlite_schema that opening adds beside the schema: the extra
// indexes, the search index's objects (store/entry_search.hpp) and the day totals' (store/
// day_totals.hpp). Snapshots leave them out.
std::vector<std::string> speedObjectNames();

// Whether opening a database adds the extra indexes and tunes the connection (on unless
// changed). Benchmarks switch it off before NewApp to measure the bare schema; while off,
// opening also drops the extra indexes from the file. Read once per NewApp.
void setStorageSpeedups(bool on);
bool storageSpeedups();

// Creates the missing extra indexes in one transaction, the search index and the day totals
// when they are missing (on), or drops them all (off).
Status applySpeedIndexes(Session& s, bool on);
// Page cache and memory mapping for the service's one connection.
Status tuneConnection(Session& s);

}  // namespace hb
