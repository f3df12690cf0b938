#pragma once
// Letter case folded for every script, the one comparison form the entry search uses, in C++
// and, as the SQL function fold_case(text), on every connection the service opens.
//
// The folding is Unicode's full, locale-free case folding as ICU applies it (CaseFolding.txt,
// status C and F): "Ромашка", "РОМАШКА" and "ромашка" fold alike, German ß folds to "ss" (so
// "strasse" finds "Straße"), Greek final ς folds to σ. Being locale-free it keeps Turkish
// apart: dotless ı folds to itself and dotted İ to "i" with a combining dot, so "ı" never
// finds "I". Folding is a character-by-character mapping without context, so the fold of
// two texts joined is the two folds joined.

#include <sqlite3.h>

#include <string>
#include <string_view>

namespace hb {

// The folded text. Bytes that are not UTF-8 each become U+FFFD, so the result is always valid
// UTF-8; NUL characters stay.
std::string foldCase(std::string_view text);

// Registers fold_case(text) on the connection: NULL stays NULL, anything else is read as
// text and folded by foldCase. Also fold_case_nul_free(text), the same with every NUL
// character written as U+FFFF, for readers that end a text at NUL (SQLite's replace() can't
// do it: it takes a pattern starting with NUL for an empty one).
int registerFoldCase(sqlite3* db);

}  // namespace hb
