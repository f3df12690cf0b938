#include "store/database_copy.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <string_view>

namespace hb {

namespace {

constexpr std::string_view kAttached = "snapshot_copy";

// A name from the file's own schema as an SQL identifier.
std::string identifier(std::string_view name) {
  std::string out = "\"";
  for (char c : name) {
    out += c;
    if (c == '"') out += '"';
  }
  return out + "\"";
}

struct SchemaObject {
  std::string type;
  std::string name;
  std::string sql;
};

// What the first page of the file says about its layout, and the two numbers an application
// may keep there.
struct Header {
  int64_t pageSize;
  int64_t autoVacuum;
  std::string encoding;
  int64_t userVersion;
  int64_t applicationId;
};

Result<Header> headerOf(Session& s) {
  Header h;
  h.pageSize = HB_TRY(s.queryInt("PRAGMA main.page_size"));
  h.autoVacuum = HB_TRY(s.queryInt("PRAGMA main.auto_vacuum"));
  h.encoding = HB_TRY(s.queryOne("PRAGMA main.encoding")).text(0);
  h.userVersion = HB_TRY(s.queryInt("PRAGMA main.user_version"));
  h.applicationId = HB_TRY(s.queryInt("PRAGMA main.application_id"));
  constexpr std::array<std::string_view, 3> encodings = {"UTF-8", "UTF-16le", "UTF-16be"};
  if (std::find(encodings.begin(), encodings.end(), h.encoding) == encodings.end())
    return fail(ErrorKind::Internal,
                fmt::format("copy database: unknown text encoding {}", h.encoding));
  return h;
}

// The schema in the order it was made (tables before the indexes on them). SQLite's own
// tables (sqlite_sequence, sqlite_stat1) are left to SQLite.
Result<std::vector<SchemaObject>> schemaOf(Session& s, const std::vector<std::string>& leftOut) {
  auto st = HB_TRY(
      s.prepare("SELECT type, name, sql FROM main.sqlite_schema WHERE sql IS NOT NULL ORDER BY rowid"));
  std::vector<SchemaObject> out;
  while (HB_TRY(st.step())) {
    SchemaObject o{st.text(0), st.text(1), st.text(2)};
    if (o.name.starts_with("sqlite_")) continue;
    if (std::find(leftOut.begin(), leftOut.end(), o.name) != leftOut.end()) continue;
    out.push_back(std::move(o));
  }
  return out;
}

bool madeBeforeRows(const SchemaObject& o) {
  return o.type == "table" || o.type == "index";
}

// Makes the objects of one phase in one transaction on a connection of the copy's own: with
// the file's layout, the tables and indexes into the still empty file (the layout pragmas
// first); without it, the triggers and views once the rows are in.
Status makeObjects(const std::string& dsn, const std::vector<SchemaObject>& objects,
                   const Header* layout) {
  const bool beforeRows = layout != nullptr;
  auto opened = HB_TRY(Database::open(dsn));
  auto made = [&]() -> Status {
    auto s = opened->session();
    // A copy that fails is thrown away whole: no journal. The schema made before the rows needs
    // no sync of its own either, as committing the rows syncs the whole file.
    HB_TRY(s->exec(beforeRows ? "PRAGMA journal_mode=OFF;PRAGMA synchronous=OFF"
                              : "PRAGMA journal_mode=OFF"));
    if (layout) {
      HB_TRY(s->exec(fmt::format("PRAGMA page_size={};PRAGMA auto_vacuum={};PRAGMA encoding='{}'",
                                 layout->pageSize, layout->autoVacuum, layout->encoding)));
    }
    auto tx = HB_TRY(s->begin());
    for (const auto& o : objects) {
      if (madeBeforeRows(o) == beforeRows) HB_TRY(s->exec(o.sql));
    }
    if (layout) {
      HB_TRY(s->exec(fmt::format("PRAGMA user_version={};PRAGMA application_id={}",
                                 layout->userVersion, layout->applicationId)));
    }
    return tx.commit();
  }();
  auto closed = opened->close();
  if (!made) return made;
  return closed;
}

// Fills the copy's tables from the live ones in one transaction. The copy has the same tables
// and a subset of the indexes, no trigger and no rows, so SQLite transfers each table's rows
// and its index entries without decoding them.
Status copyRows(Session& live, const std::string& path, const std::vector<SchemaObject>& objects,
                bool hasSequence) {
  HB_TRY(live.run(fmt::format("ATTACH ? AS {}", kAttached), path));
  auto copied = [&]() -> Status {
    HB_TRY(live.exec(fmt::format("PRAGMA {}.journal_mode=OFF", kAttached)));
    auto tx = HB_TRY(live.begin());
    for (const auto& o : objects) {
      if (o.type != "table") continue;
      HB_TRY(live.exec(fmt::format("INSERT INTO {0}.{1} SELECT * FROM main.{1}", kAttached,
                                   identifier(o.name))));
    }
    if (hasSequence) {
      // The copy of an AUTOINCREMENT table noted its largest rowid; the live counters may be
      // higher (rows deleted since), and they are what the next insert continues from.
      HB_TRY(live.exec(fmt::format(
          "DELETE FROM {0}.sqlite_sequence;"
          "INSERT INTO {0}.sqlite_sequence(rowid, name, seq)"
          " SELECT rowid, name, seq FROM main.sqlite_sequence",
          kAttached)));
    }
    return tx.commit();
  }();
  auto detached = live.execUnstopped(fmt::format("DETACH {}", kAttached));
  if (!copied) return copied;
  return detached;
}

}  // namespace

Status copyDatabase(Session& live, const std::string& path, const std::string& dsn,
                    const std::vector<std::string>& leftOut) {
  const Header header = HB_TRY(headerOf(live));
  const auto objects = HB_TRY(schemaOf(live, leftOut));
  const bool hasSequence =
      HB_TRY(live.queryInt("SELECT count(*) FROM main.sqlite_schema WHERE name='sqlite_sequence'")) > 0;
  HB_TRY(makeObjects(dsn, objects, &header));

  const bool foreignKeys = HB_TRY(live.queryInt("PRAGMA foreign_keys")) != 0;
  if (foreignKeys) HB_TRY(live.exec("PRAGMA foreign_keys=OFF"));
  auto copied = copyRows(live, path, objects, hasSequence);
  if (foreignKeys) {
    auto restored = live.execUnstopped("PRAGMA foreign_keys=ON");
    if (copied && !restored) copied = restored;
  }
  HB_TRY(copied);

  const bool later = std::any_of(objects.begin(), objects.end(),
                                 [](const SchemaObject& o) { return !madeBeforeRows(o); });
  if (later) HB_TRY(makeObjects(dsn, objects, nullptr));
  return {};
}

}  // namespace hb
