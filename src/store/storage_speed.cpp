// Extra indexes for the entry lists, the project totals and the date filter, and the page
// cache of the one connection.

#include "store/storage_speed.hpp"

#include <fmt/format.h>

#include <atomic>

#include "store/entry_search.hpp"

namespace hb {

namespace {

std::atomic<bool> speedupsOn{true};

// Extra indexes of earlier versions, dropped when a file is opened.
constexpr const char* kRetiredIndexes[] = {"entries_project_hours"};

}  // namespace

const std::vector<SpeedIndex>& speedIndexes() {
  // julianday() is deterministic, so SQLite accepts it in an index and matches the same
  // expression in a query to it.
  static const std::vector<SpeedIndex> all = {
      // Newest-first by stored start text over all projects (queryEntries). Equal starts
      // follow the project id, then insertion (rowid), which is the order the list has
      // always had for them.
      {"entries_started_desc",
       "CREATE INDEX IF NOT EXISTS entries_started_desc ON entries(started_at DESC, project_id)"},
      // Newest-first by instant (the entry page); equal instants in insertion order.
      {"entries_started_day",
       "CREATE INDEX IF NOT EXISTS entries_started_day ON entries(julianday(started_at) DESC)"},
      // Length of each entry, for the longest one: bounds the start side of a date filter.
      {"entries_span",
       "CREATE INDEX IF NOT EXISTS entries_span ON "
       "entries(julianday(ended_at)-julianday(started_at))"},
      // One project's entries newest first by instant (its entry pages), each with its hours
      // and rate: the per-project totals are summed from this index alone, with no table row
      // read and no date parsed.
      {"entries_project_day",
       "CREATE INDEX IF NOT EXISTS entries_project_day ON entries(project_id,"
       " julianday(started_at) DESC, (julianday(ended_at)-julianday(started_at))*24, rate_cents)"},
  };
  return all;
}

void setStorageSpeedups(bool on) {
  speedupsOn.store(on);
}
bool storageSpeedups() {
  return speedupsOn.load();
}

Status applySpeedIndexes(Session& s, bool on) {
  auto tx = HB_TRY(s.begin());
  for (const char* name : kRetiredIndexes) {
    if (auto r = s.exec(fmt::format("DROP INDEX IF EXISTS {}", name)); !r)
      return wrap(fmt::format("drop index {}", name), r.error());
  }
  for (const auto& index : speedIndexes()) {
    auto r = on ? s.exec(index.create) : s.exec(fmt::format("DROP INDEX IF EXISTS {}", index.name));
    if (!r) return wrap(fmt::format("{} index {}", on ? "create" : "drop", index.name), r.error());
  }
  HB_TRY(tx.commit());
  if (auto r = store::applySearchIndex(s, on); !r)
    return wrap(fmt::format("{} search index", on ? "create" : "drop"), r.error());
  return {};
}

std::vector<std::string> speedObjectNames() {
  std::vector<std::string> names;
  for (const auto& index : speedIndexes()) names.emplace_back(index.name);
  for (const auto& name : store::searchIndexObjects()) names.push_back(name);
  return names;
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
