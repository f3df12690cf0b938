#include "store/text_fold.hpp"

#include <unicode/bytestream.h>
#include <unicode/casemap.h>
#include <unicode/ucasemap.h>

#include <algorithm>

#include "core/utf8.hpp"

namespace hb {

namespace {

bool isAscii(std::string_view text) {
  return std::all_of(text.begin(), text.end(),
                     [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

void foldSql(sqlite3_context* ctx, int, sqlite3_value** argv) {
  if (sqlite3_value_type(argv[0]) == SQLITE_NULL) return sqlite3_result_null(ctx);
  const auto* bytes = reinterpret_cast<const char*>(sqlite3_value_text(argv[0]));
  if (!bytes) return sqlite3_result_error_nomem(ctx);
  std::string folded =
      foldCase(std::string_view(bytes, static_cast<size_t>(sqlite3_value_bytes(argv[0]))));
  if (sqlite3_user_data(ctx) != nullptr) {
    for (size_t at = folded.find('\0'); at != std::string::npos; at = folded.find('\0', at))
      folded.replace(at, 1, "\xEF\xBF\xBF");
  }
  sqlite3_result_text(ctx, folded.data(), static_cast<int>(folded.size()), SQLITE_TRANSIENT);
}

// The user data that tells the second form from the first.
int nulFree = 1;

}  // namespace

std::string foldCase(std::string_view text) {
  // ASCII folds to its lower case letters: most texts never reach ICU.
  if (isAscii(text)) {
    std::string out(text);
    for (char& c : out)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
  }
  // ICU's case mapping would copy invalid bytes through; the search index reads UTF-8 only.
  const std::string valid = repairUtf8(text);
  std::string out;
  out.reserve(valid.size());
  icu::StringByteSink<std::string> sink(&out);
  UErrorCode status = U_ZERO_ERROR;
  icu::CaseMap::utf8Fold(U_FOLD_CASE_DEFAULT, icu::StringPiece(valid.data(), valid.size()), sink,
                         nullptr, status);
  // ICU fails only on memory or a text over 2 GiB, which SQLite never hands out; the unfolded
  // text is then still a text of the same kind.
  if (U_FAILURE(status)) return valid;
  return out;
}

int registerFoldCase(sqlite3* db) {
  constexpr int flags = SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS;
  if (int rc = sqlite3_create_function_v2(db, "fold_case", 1, flags, nullptr, foldSql, nullptr,
                                          nullptr, nullptr);
      rc != SQLITE_OK)
    return rc;
  return sqlite3_create_function_v2(db, "fold_case_nul_free", 1, flags, &nulFree, foldSql, nullptr,
                                    nullptr, nullptr);
}

}  // namespace hb
