#pragma once
// The one shared SQLite connection. Every statement of the process runs through a Session,
// which holds the connection until it goes away; a transaction lives inside one Session.
// A stop token passed to the Session interrupts a running statement.

#include <sqlite3.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/error.hpp"

namespace hb {

class Database;

// Bytes bound as a BLOB (a std::string binds as TEXT).
struct Blob {
  std::string_view bytes;
};

// A prepared statement borrowed from the connection's cache; reset when it goes away.
class Stmt {
 public:
  struct Cached {
    sqlite3_stmt* stmt;
    bool inUse;
  };
  // A statement from the cache (entry set) or a private one finalized on destruction.
  Stmt(sqlite3_stmt* stmt, Cached* entry) : stmt_(stmt), entry_(entry) {}
  Stmt(Stmt&& other) noexcept;
  Stmt& operator=(Stmt&&) = delete;
  ~Stmt();

  template <typename... Args>
  Stmt& bindAll(const Args&... args) {
    int i = 1;
    (bind(i++, args), ...);
    return *this;
  }
  void bind(int i, int64_t v) { sqlite3_bind_int64(stmt_, i, v); }
  void bind(int i, int v) { sqlite3_bind_int64(stmt_, i, v); }
  void bind(int i, bool v) { sqlite3_bind_int64(stmt_, i, v ? 1 : 0); }
  void bind(int i, double v) { sqlite3_bind_double(stmt_, i, v); }
  void bind(int i, std::string_view v) {
    sqlite3_bind_text(stmt_, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
  }
  void bind(int i, const std::string& v) { bind(i, std::string_view(v)); }
  void bind(int i, const char* v) { bind(i, std::string_view(v)); }
  void bind(int i, std::nullptr_t) { sqlite3_bind_null(stmt_, i); }
  void bind(int i, Blob v) {
    sqlite3_bind_blob(stmt_, i, v.bytes.data(), static_cast<int>(v.bytes.size()), SQLITE_TRANSIENT);
  }
  void bind(int i, const std::optional<int64_t>& v) {
    if (v)
      bind(i, *v);
    else
      sqlite3_bind_null(stmt_, i);
  }
  void bind(int i, const std::optional<std::string>& v) {
    if (v)
      bind(i, *v);
    else
      sqlite3_bind_null(stmt_, i);
  }

  // Steps once: true when a row is ready, false when done.
  Result<bool> step();
  // Steps until done (for statements that return no rows).
  Status run();

  bool isNull(int col) const { return sqlite3_column_type(stmt_, col) == SQLITE_NULL; }
  int64_t int64(int col) const { return sqlite3_column_int64(stmt_, col); }
  double real(int col) const { return sqlite3_column_double(stmt_, col); }
  std::string text(int col) const;
  // The same text without a copy: valid until the next step, reset or column call.
  std::string_view textView(int col) const;
  // A BLOB's bytes without a copy, valid as long.
  std::string_view blobView(int col) const;
  std::optional<int64_t> optInt64(int col) const {
    if (isNull(col)) return std::nullopt;
    return int64(col);
  }
  std::optional<std::string> optText(int col) const {
    if (isNull(col)) return std::nullopt;
    return text(col);
  }

 private:
  sqlite3_stmt* stmt_;
  Cached* entry_;
};

class Session;

// A transaction inside a Session: rolled back unless committed.
class Tx {
 public:
  explicit Tx(Session* s) : s_(s) {}
  Tx(Tx&& o) noexcept : s_(o.s_) { o.s_ = nullptr; }
  Tx& operator=(Tx&&) = delete;
  ~Tx();
  Status commit();

 private:
  Session* s_;
};

// What interrupts a session's running statement: a stop requested on the token, or the
// optional test answering true (a time limit, say). Both are asked every 1000 SQLite steps.
struct Interrupt {
  std::stop_token token;
  std::function<bool()> giveUp;
  bool requested() const { return token.stop_requested() || (giveUp && giveUp()); }
};

class Session {
 public:
  Session(Database* db, std::unique_lock<std::mutex> lock, Interrupt interrupt);
  Session(Session&&) = delete;
  ~Session();

  Result<Stmt> prepare(std::string_view sql);
  // Runs a script of one or more statements without parameters.
  Status exec(std::string_view sql);
  // The same for clean-up (a rollback, a detach): runs even after a stop was requested.
  Status execUnstopped(std::string_view sql);
  // Runs one statement with parameters, ignoring any rows.
  template <typename... Args>
  Status run(std::string_view sql, const Args&... args) {
    auto st = HB_TRY(prepare(sql));
    st.bindAll(args...);
    return st.run();
  }
  // Prepares and binds a query; step() the result for its rows.
  template <typename... Args>
  Result<Stmt> query(std::string_view sql, const Args&... args) {
    auto st = prepare(sql);
    if (st) st->bindAll(args...);
    return st;
  }
  // A query stepped onto its first row; a NotFound error "sql: no rows in result set" when it
  // has none. Read the row's columns from the statement.
  template <typename... Args>
  Result<Stmt> queryOne(std::string_view sql, const Args&... args) {
    auto st = HB_TRY(query(sql, args...));
    if (!HB_TRY(st.step())) return noRows();
    return st;
  }
  // The first column of a query's first row as an integer; NotFound as queryOne.
  template <typename... Args>
  Result<int64_t> queryInt(std::string_view sql, const Args&... args) {
    auto st = HB_TRY(queryOne(sql, args...));
    return st.int64(0);
  }
  // The error of a query that found no row.
  static std::unexpected<Error> noRows() {
    return fail(ErrorKind::NotFound, "sql: no rows in result set");
  }
  Result<Tx> begin();
  int64_t changes() const;
  sqlite3* handle() const;

 private:
  friend class Tx;
  Status execScript(std::string_view sql);
  Database* db_;
  std::unique_lock<std::mutex> lock_;
  Interrupt interrupt_;
};

class Database {
 public:
  // Opens the URI file name; SQLite's own parameters (mode=ro …) keep their meaning and
  // each _pragma=name(value) parameter runs on the connection before it is used.
  static Result<std::unique_ptr<Database>> open(const std::string& dsn);
  ~Database();

  // Waits for the connection and holds it until the session goes away. A stop requested on
  // the token interrupts a running statement and fails the next one.
  std::unique_ptr<Session> session(std::stop_token token = {});
  // The same, with a statement also interrupted once the interrupt's own test answers true.
  std::unique_ptr<Session> session(Interrupt interrupt);
  Status close();
  bool isOpen() const { return db_ != nullptr; }

  // Error text of the connection's last failure.
  Error lastError() const;

 private:
  friend class Session;
  explicit Database(sqlite3* db) : db_(db) {}

  sqlite3* db_;
  std::mutex mu_;
  std::unordered_map<std::string, Stmt::Cached> cache_;
};

// Parses the _pragma=name(value) parameters of a connection string.
std::vector<std::string> pragmasOf(std::string_view dsn);

}  // namespace hb
