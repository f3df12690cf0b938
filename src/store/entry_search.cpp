#include "store/entry_search.hpp"

#include <fmt/format.h>

#include "core/utf8.hpp"

namespace hb::store {

namespace {

// The description as the index holds it.
constexpr const char* kIndexedText = "fold_case_nul_free(description)";

// Notes one rowid (NEW.rowid or OLD.rowid) in a trigger body. Not INSERT OR IGNORE: inside a
// trigger the conflict clause of the statement that fired it wins (an upsert's, say).
std::string noteRowid(std::string_view row) {
  return fmt::format(
      " INSERT INTO entry_search_pending(entry_rowid) SELECT {0}.rowid WHERE NOT EXISTS"
      "(SELECT 1 FROM entry_search_pending WHERE entry_rowid={0}.rowid);",
      row);
}

std::string searchCreateScript() {
  return "CREATE VIRTUAL TABLE IF NOT EXISTS entry_search USING fts5(body,"
         " tokenize='trigram case_sensitive 1', detail=full);"
         "CREATE TABLE IF NOT EXISTS entry_search_pending(entry_rowid INTEGER PRIMARY KEY);"
         "CREATE TRIGGER IF NOT EXISTS entry_search_insert AFTER INSERT ON entries BEGIN" +
         noteRowid("NEW") +
         " END;"
         "CREATE TRIGGER IF NOT EXISTS entry_search_update AFTER UPDATE ON entries"
         " WHEN OLD.rowid IS NOT NEW.rowid OR OLD.description IS NOT NEW.description BEGIN" +
         noteRowid("OLD") + noteRowid("NEW") +
         " END;"
         "CREATE TRIGGER IF NOT EXISTS entry_search_delete AFTER DELETE ON entries BEGIN" +
         noteRowid("OLD") + " END;";
}

constexpr const char* kSearchDropScript =
    "DROP TRIGGER IF EXISTS entry_search_insert;"
    "DROP TRIGGER IF EXISTS entry_search_update;"
    "DROP TRIGGER IF EXISTS entry_search_delete;"
    "DROP TABLE IF EXISTS entry_search_pending;"
    "DROP TABLE IF EXISTS entry_search;";

// Every entry into an empty index.
std::string fillStatement() {
  return fmt::format("INSERT INTO entry_search(rowid,body) SELECT rowid,{} FROM entries",
                     kIndexedText);
}

// Makes the index again from every entry (inside the caller's transaction).
Status rebuildSearch(Session& s) {
  HB_TRY(s.exec(kSearchDropScript));
  HB_TRY(s.exec(searchCreateScript()));
  return s.exec(fillStatement());
}

}  // namespace

const std::vector<std::string>& searchIndexObjects() {
  static const std::vector<std::string> names = {
      "entry_search",         "entry_search_data",    "entry_search_idx",
      "entry_search_content", "entry_search_docsize", "entry_search_config",
      "entry_search_pending", "entry_search_insert",  "entry_search_update",
      "entry_search_delete"};
  return names;
}

Result<bool> searchIndexPresent(Session& s) {
  // Every part must be there: a file changed by hand may have lost one.
  const int64_t parts = HB_TRY(s.queryInt(
      "SELECT COUNT(*) FROM main.sqlite_schema WHERE name IN ('entry_search',"
      "'entry_search_pending','entry_search_insert','entry_search_update','entry_search_delete')"));
  return parts == 5;
}

Status applySearchIndex(Session& s, bool on) {
  if (!on) {
    auto tx = HB_TRY(s.begin());
    HB_TRY(s.exec(kSearchDropScript));
    return tx.commit();
  }
  if (HB_TRY(searchIndexPresent(s))) return syncSearchIndex(s);
  auto tx = HB_TRY(s.begin());
  HB_TRY(rebuildSearch(s));
  return tx.commit();
}

Status syncSearchIndex(Session& s) {
  const int64_t noted = HB_TRY(s.queryInt("SELECT COUNT(*) FROM entry_search_pending"));
  if (noted == 0) return {};
  auto tx = HB_TRY(s.begin());
  // Past a quarter of the entries, one pass over all of them costs less than finding each.
  const int64_t entries = HB_TRY(s.queryInt("SELECT COUNT(*) FROM entries"));
  if (noted > 1000 && noted * 4 > entries) {
    HB_TRY(rebuildSearch(s));
    return tx.commit();
  }
  HB_TRY(s.exec(
      "DELETE FROM entry_search WHERE rowid IN (SELECT entry_rowid FROM entry_search_pending)"));
  HB_TRY(s.exec(fmt::format(
      "INSERT INTO entry_search(rowid,body) SELECT rowid,{} FROM entries"
      " WHERE rowid IN (SELECT entry_rowid FROM entry_search_pending)",
      kIndexedText)));
  HB_TRY(s.exec("DELETE FROM entry_search_pending"));
  return tx.commit();
}

bool searchIndexCopyHolds(std::string_view folded) {
  for (size_t i = 0; i < folded.size();) {
    const Utf8Char c = decodeUtf8(folded, i);
    if (!c.valid || c.cp == 0 || c.cp == 0xFFFF) return false;
    i += c.len;
  }
  return true;
}

Result<std::vector<int64_t>> searchIndexCopyMatches(Session& s, const std::string& folded,
                                                    const std::string& projectId) {
  // The content table FTS5 keeps beside the index: one row per entry (id, its rowid) with the
  // text the index was made from (c0). Both texts are valid UTF-8, so instr()'s byte search
  // finds a run of whole characters.
  auto st = HB_TRY(
      projectId.empty()
          ? s.query("SELECT id FROM entry_search_content WHERE instr(c0,?1)>0 ORDER BY id", folded)
          : s.query("SELECT c.id FROM entries e JOIN entry_search_content c ON c.id=e.rowid"
                    " WHERE e.project_id=?2 AND instr(c.c0,?1)>0 ORDER BY c.id",
                    folded, projectId));
  std::vector<int64_t> out;
  while (HB_TRY(st.step())) out.push_back(st.int64(0));
  return out;
}

std::optional<std::string> searchIndexQuery(std::string_view folded) {
  size_t characters = 0;
  std::string phrase = "\"";
  for (size_t i = 0; i < folded.size();) {
    const Utf8Char c = decodeUtf8(folded, i);
    if (!c.valid || c.cp == 0 || c.cp == 0xFFFF) return std::nullopt;
    phrase.append(folded.substr(i, c.len));
    if (c.cp == '"') phrase += '"';  // a quote inside an FTS5 string is written twice
    ++characters;
    i += c.len;
  }
  if (characters < 3) return std::nullopt;
  return phrase + "\"";
}

Result<std::vector<int64_t>> searchIndexMatches(Session& s, const std::string& query) {
  auto st = HB_TRY(
      s.query("SELECT rowid FROM entry_search WHERE entry_search MATCH ? ORDER BY rowid", query));
  std::vector<int64_t> out;
  while (HB_TRY(st.step())) out.push_back(st.int64(0));
  return out;
}

}  // namespace hb::store
