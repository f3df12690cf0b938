/*
 * Opens the SQLite connection and hands it out one Session at a time. Each Session holds the
 * connection's mutex until it is destroyed, and meanwhile installs a progress handler that asks
 * its Interrupt every 1000 steps. Sessions prepare statements through a cache keyed by SQL text; a
 * Stmt returns its cached statement on destruction or finalizes a private one. Tx rolls back on
 * destruction unless committed. Failures map to ErrorKind, and _pragma parameters of the
 * connection string run at open.
 */
#include "store/database.hpp"

#include <fmt/format.h>

#include <cctype>

#include "store/text_fold.hpp"

namespace hb {

namespace {

// A nonzero return makes SQLite abort the running statement with SQLITE_INTERRUPT, which kindOf
// turns into Cancelled.
int onProgress(void* arg) {
  return static_cast<const Interrupt*>(arg)->requested() ? 1 : 0;
}

// A uniqueness refusal is the caller's record clashing with another one (a project name
// taken in another letter case), not a storage fault: pages tell it apart by its kind.
ErrorKind kindOf(int extendedCode) {
  // The low byte of an extended code is its primary code, so every interrupt variant counts as a
  // cancellation.
  if ((extendedCode & 0xff) == SQLITE_INTERRUPT) return ErrorKind::Cancelled;
  if (extendedCode == SQLITE_CONSTRAINT_UNIQUE || extendedCode == SQLITE_CONSTRAINT_PRIMARYKEY)
    return ErrorKind::Conflict;
  return ErrorKind::Internal;
}

Error errorOf(sqlite3* db) {
  return Error{sqlite3_errmsg(db), kindOf(sqlite3_extended_errcode(db))};
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string percentDecode(std::string_view s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    // A '%' not followed by two hex digits is kept as it is; for example "%zz" stays "%zz".
    if (s[i] == '%' && i + 2 < s.size() && hexValue(s[i + 1]) >= 0 && hexValue(s[i + 2]) >= 0) {
      out += static_cast<char>(hexValue(s[i + 1]) * 16 + hexValue(s[i + 2]));
      i += 2;
    } else {
      out += s[i];
    }
  }
  return out;
}

bool isPragmaWord(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s)
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-')) return false;
  return true;
}

}  // namespace

std::vector<std::string> pragmasOf(std::string_view dsn) {
  std::vector<std::string> out;
  auto q = dsn.find('?');
  if (q == std::string_view::npos) return out;
  std::string_view query = dsn.substr(q + 1);
  while (!query.empty()) {
    auto amp = query.find('&');
    std::string_view param = query.substr(0, amp);
    query = amp == std::string_view::npos ? std::string_view{} : query.substr(amp + 1);
    // The prefix is checked before decoding, so an encoded "_pragma" name does not count.
    if (!param.starts_with("_pragma=")) continue;
    std::string value = percentDecode(param.substr(8));
    // name(value) with plain words only: the text becomes a statement.
    auto open = value.find('(');
    if (open == std::string::npos || value.back() != ')') continue;
    std::string_view name(value.data(), open);
    std::string_view arg(value.data() + open + 1, value.size() - open - 2);
    if (!isPragmaWord(name) || !isPragmaWord(arg)) continue;
    out.push_back(fmt::format("PRAGMA {}({})", name, arg));
  }
  return out;
}

// ---- Stmt ----

Stmt::Stmt(Stmt&& o) noexcept : stmt_(o.stmt_), entry_(o.entry_) {
  // The source gives up the statement so that its destructor does nothing.
  o.stmt_ = nullptr;
}

Stmt::~Stmt() {
  if (!stmt_) return;
  // A cached statement is reset and unbound so the next prepare of the same SQL can reuse it.
  // Clearing inUse hands it back.
  if (entry_) {
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
    entry_->inUse = false;
  } else {
    sqlite3_finalize(stmt_);
  }
}

std::string Stmt::text(int col) const {
  // The length comes from sqlite3_column_bytes after the text call. A NULL column reads as an
  // empty string.
  auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, col));
  if (!p) return {};
  return std::string(p, static_cast<size_t>(sqlite3_column_bytes(stmt_, col)));
}

std::string_view Stmt::textView(int col) const {
  auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, col));
  if (!p) return {};
  return std::string_view(p, static_cast<size_t>(sqlite3_column_bytes(stmt_, col)));
}

std::string_view Stmt::blobView(int col) const {
  const void* p = sqlite3_column_blob(stmt_, col);
  if (!p) return {};
  return std::string_view(static_cast<const char*>(p),
                          static_cast<size_t>(sqlite3_column_bytes(stmt_, col)));
}

Result<bool> Stmt::step() {
  int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  return std::unexpected(errorOf(sqlite3_db_handle(stmt_)));
}

Status Stmt::run() {
  for (;;) {
    // Rows are stepped through and dropped; the first error ends the loop.
    if (!HB_TRY(step())) return {};
  }
}

// ---- Tx ----

Tx::~Tx() {
  // Rolling back must not be stopped by a cancelled token.
  if (s_ && sqlite3_get_autocommit(s_->handle()) == 0) (void)s_->execUnstopped("ROLLBACK");
}

Status Tx::commit() {
  auto r = s_->exec("COMMIT");
  // Only a successful commit detaches the Tx. After a failed commit, the destructor still rolls
  // back.
  if (r) s_ = nullptr;
  return r;
}

// ---- Session ----

Session::Session(Database* db, std::unique_lock<std::mutex> lock, Interrupt interrupt)
    : db_(db), lock_(std::move(lock)), interrupt_(std::move(interrupt)) {
  // The handler points at this session's own interrupt_; Session cannot move, so the pointer stays
  // valid until the destructor removes it.
  sqlite3_progress_handler(db_->db_, 1000, onProgress, &interrupt_);
}

Session::~Session() {
  // The handler is removed in the body, before lock_ is released, so the next session never sees
  // this one's interrupt.
  sqlite3_progress_handler(db_->db_, 0, nullptr, nullptr);
}

sqlite3* Session::handle() const {
  return db_->db_;
}

int64_t Session::changes() const {
  return sqlite3_changes64(db_->db_);
}

Result<Stmt> Session::prepare(std::string_view sql) {
  if (!db_->db_) return fail(ErrorKind::Internal, "sql: database is closed");
  if (interrupt_.token.stop_requested()) return fail(ErrorKind::Cancelled, "context canceled");
  // The cache is keyed by the whole SQL text. A free entry is marked in use and lent out; a busy
  // one, as in a nested query of the same SQL, falls through to a fresh prepare.
  auto it = db_->cache_.find(std::string(sql));
  if (it != db_->cache_.end() && !it->second.inUse) {
    it->second.inUse = true;
    return Stmt(it->second.stmt, &it->second);
  }
  sqlite3_stmt* stmt = nullptr;
  // Only the first statement in sql is compiled; any remaining text is ignored.
  int rc = sqlite3_prepare_v3(db_->db_, sql.data(), static_cast<int>(sql.size()),
                              SQLITE_PREPARE_PERSISTENT, &stmt, nullptr);
  if (rc != SQLITE_OK) {
    sqlite3_finalize(stmt);
    return std::unexpected(errorOf(db_->db_));
  }
  if (it == db_->cache_.end()) {
    auto [pos, _] = db_->cache_.emplace(std::string(sql), Stmt::Cached{stmt, true});
    return Stmt(stmt, &pos->second);
  }
  // This private statement is finalized when its Stmt goes away, and the busy cache entry is kept.
  return Stmt(stmt, nullptr);  // the cached one is busy: use a private copy
}

Status Session::exec(std::string_view sql) {
  if (!db_->db_) return fail(ErrorKind::Internal, "sql: database is closed");
  if (interrupt_.token.stop_requested()) return fail(ErrorKind::Cancelled, "context canceled");
  return execScript(sql);
}

Status Session::execUnstopped(std::string_view sql) {
  if (!db_->db_) return fail(ErrorKind::Internal, "sql: database is closed");
  // Without the handler nothing can interrupt the script, so a rollback finishes even after a
  // stop. It is reinstalled afterwards for the rest of the session.
  sqlite3_progress_handler(db_->db_, 0, nullptr, nullptr);
  auto r = execScript(sql);
  sqlite3_progress_handler(db_->db_, 1000, onProgress, &interrupt_);
  return r;
}

// The connection is open here (both callers check).
Status Session::execScript(std::string_view sql) {
  // The copy gives sqlite3_exec the NUL-terminated text it needs, since a string_view may not end
  // in one.
  std::string script(sql);
  char* msg = nullptr;
  int rc = sqlite3_exec(db_->db_, script.c_str(), nullptr, nullptr, &msg);
  if (rc != SQLITE_OK) {
    Error e{msg ? msg : sqlite3_errstr(rc)};
    sqlite3_free(msg);
    return std::unexpected(e);
  }
  return {};
}

Result<Tx> Session::begin() {
  HB_TRY(exec("BEGIN"));
  return Tx(this);
}

// ---- Database ----

Result<std::unique_ptr<Database>> Database::open(const std::string& dsn) {
  sqlite3* db = nullptr;
  int rc = sqlite3_open_v2(
      dsn.c_str(), &db,
      SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX, nullptr);
  if (rc != SQLITE_OK) {
    Error e{db ? sqlite3_errmsg(db) : sqlite3_errstr(rc)};
    // A failed open can still leave a handle to release.
    sqlite3_close_v2(db);
    return std::unexpected(e);
  }
  // Extended codes let kindOf tell a uniqueness or primary-key refusal apart from other constraint
  // failures.
  sqlite3_extended_result_codes(db, 1);
  // The search's comparison form, on every connection, so that every copy or check of a file
  // can run the same statements.
  if (int frc = registerFoldCase(db); frc != SQLITE_OK) {
    Error e{sqlite3_errstr(frc)};
    sqlite3_close_v2(db);
    return std::unexpected(e);
  }
  for (const auto& pragma : pragmasOf(dsn)) {
    char* msg = nullptr;
    if (sqlite3_exec(db, pragma.c_str(), nullptr, nullptr, &msg) != SQLITE_OK) {
      Error e{msg ? msg : sqlite3_errmsg(db)};
      sqlite3_free(msg);
      sqlite3_close_v2(db);
      return std::unexpected(e);
    }
  }
  return std::unique_ptr<Database>(new Database(db));
}

Database::~Database() {
  (void)close();
}

std::unique_ptr<Session> Database::session(std::stop_token token) {
  return session(Interrupt{std::move(token), {}});
}

std::unique_ptr<Session> Database::session(Interrupt interrupt) {
  // This blocks until the previous Session is destroyed and its lock released.
  std::unique_lock lock(mu_);
  return std::make_unique<Session>(this, std::move(lock), std::move(interrupt));
}

Error Database::lastError() const {
  return errorOf(db_);
}

Status Database::close() {
  // Holding the mutex waits for any session in progress. Cached statements are finalized first,
  // because SQLite refuses to close a connection that still has statements.
  std::lock_guard lock(mu_);
  if (!db_) return {};
  for (auto& [sql, c] : cache_) sqlite3_finalize(c.stmt);
  cache_.clear();
  int rc = sqlite3_close(db_);
  // On failure db_ stays set, so isOpen() still answers true.
  if (rc != SQLITE_OK) return std::unexpected(errorOf(db_));
  db_ = nullptr;
  return {};
}

}  // namespace hb
