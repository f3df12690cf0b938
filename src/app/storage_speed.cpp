// Extra indexes for the entry lists, the project totals and the date filter, and the page
// cache of the one connection.

#include "app/storage_speed.hpp"

#include <fmt/format.h>

#include <atomic>

namespace hb {

namespace {

std::atomic<bool> speedupsOn{true};

}  // namespace

const std::vector<SpeedIndex>& speedIndexes() {
  // julianday() is deterministic, so SQLite accepts it in an index and matches the same
  // expression in a query to it.
  static const std::vector<SpeedIndex> all = {
      // Newest-first by stored start text over all projects (listEntries). Equal starts
      // follow the project id, then insertion (rowid), which is the order the list has
      // always had for them.
      {"entries_started_desc",
       "CREATE INDEX IF NOT EXISTS entries_started_desc ON entries(started_at DESC, project_id)"},
      // Newest-first by instant (the entry page); equal instants in insertion order.
      {"entries_started_day",
       "CREATE INDEX IF NOT EXISTS entries_started_day ON entries(julianday(started_at) DESC)"},
      // Length of each entry, for the longest one: bounds the start side of a date filter.
      {"entries_span",
       "CREATE INDEX IF NOT EXISTS entries_span ON entries(julianday(ended_at)-julianday(started_at))"},
      // Project totals read from the index alone: the hours of each entry are stored in it,
      // so summing a project needs no table rows and no date parsing.
      {"entries_project_hours",
       "CREATE INDEX IF NOT EXISTS entries_project_hours ON entries(project_id, started_at DESC,"
       " (julianday(ended_at)-julianday(started_at))*24, rate_cents, ended_at)"},
  };
  return all;
}

void setStorageSpeedups(bool on) { speedupsOn.store(on); }
bool storageSpeedups() { return speedupsOn.load(); }

Status applySpeedIndexes(Session& s, bool on) {
  auto tx = s.begin();
  if (!tx) return std::unexpected(tx.error());
  for (const auto& index : speedIndexes()) {
    auto r = on ? s.exec(index.create) : s.exec(fmt::format("DROP INDEX IF EXISTS {}", index.name));
    if (!r) return wrap(fmt::format("{} index {}", on ? "create" : "drop", index.name), r.error());
  }
  return tx->commit();
}

Status tuneConnection(Session& s) {
  // Up to 64 MiB of page cache (SQLite grows it on demand) and reads through a memory map of
  // the first 256 MiB of the file; sorts stay in memory.
  return s.exec(
      "PRAGMA cache_size=-65536;"
      "PRAGMA mmap_size=268435456;"
      "PRAGMA temp_store=MEMORY");
}

}  // namespace hb
