#pragma once
// Generated time-tracking data for benchmarks and tests: N entries over P projects across a
// number of years, written into a database that already has the schema, in one transaction
// with prepared inserts. The same spec and seed always give the same rows in the same order.
//
// What it makes, so that lists, totals and orderings meet the cases of real files:
// - projects with and without their own rate, some archived, the last two without entries;
//   a few projects hold most of the entries;
// - hand-made entries on whole minutes and timer-made ones with nanosecond fractions;
//   durations of minutes to hours and a few of several days;
// - descriptions from a small vocabulary (some empty, some with non-ASCII letters), so that a
//   search text matches a realistic share of entries;
// - insertion order mostly by time, with some entries added later for earlier days;
// - optionally, entries that start on exactly the same text as another one (in another or
//   the same project) and entries that start within the same millisecond as another;
// - a running timer with two closed work intervals.

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "core/time.hpp"

namespace hb::datagen {

struct Spec {
  int64_t entries = 10000;
  int projects = 200;
  uint64_t seed = 1;
  int years = 10;
  // The newest entries end about here; the running timer starts an hour after it.
  std::string newest = "2025-06-30T17:00:00Z";
  // Share of entries that start on the same text as the entry before them (a quarter of
  // that share again start 100 µs after it: the same instant to the millisecond).
  double ties = 0.0;
};

namespace detail {

inline void check(sqlite3* db, int rc, const char* what) {
  if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW)
    throw std::runtime_error(fmt::format("{}: {}", what, sqlite3_errmsg(db)));
}

struct Statement {
  sqlite3* db;
  sqlite3_stmt* st = nullptr;
  Statement(sqlite3* d, const char* sql) : db(d) {
    check(db, sqlite3_prepare_v2(db, sql, -1, &st, nullptr), sql);
  }
  ~Statement() { sqlite3_finalize(st); }
  void text(int i, const std::string& v) {
    sqlite3_bind_text(st, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
  }
  void integer(int i, int64_t v) { sqlite3_bind_int64(st, i, v); }
  void null(int i) { sqlite3_bind_null(st, i); }
  void run() {
    check(db, sqlite3_step(st), "insert");
    sqlite3_reset(st);
    sqlite3_clear_bindings(st);
  }
};

inline void exec(sqlite3* db, const char* sql) {
  check(db, sqlite3_exec(db, sql, nullptr, nullptr, nullptr), sql);
}

inline std::string uuid(std::mt19937_64& rng) {
  uint64_t a = rng(), b = rng();
  return fmt::format("{:08x}-{:04x}-4{:03x}-{:x}{:03x}-{:012x}", a >> 32, (a >> 16) & 0xffff,
                     a & 0xfff, 8 + (b >> 62), (b >> 48) & 0xfff, b & 0xffffffffffffULL);
}

struct Row {
  int project;
  std::string description;
  Instant start, end;
};

}  // namespace detail

inline void generate(sqlite3* db, const Spec& spec) {
  using namespace std::chrono;
  using detail::Row;
  if (spec.projects < 3) throw std::invalid_argument("at least three projects");
  std::mt19937_64 rng(spec.seed);
  auto uniform = [&rng](double lo, double hi) {
    return std::uniform_real_distribution<double>(lo, hi)(rng);
  };
  auto chance = [&](double p) { return uniform(0, 1) < p; };

  const auto newestOpt = parseRFC3339(spec.newest);
  if (!newestOpt) throw std::invalid_argument("newest is not an RFC 3339 time");
  const Instant newest = *newestOpt;
  const Instant oldest = newest - duration_cast<nanoseconds>(days(365) * spec.years);
  const std::string created = timestamp(oldest - hours(24));

  static const char* const clients[] = {"Acme", "Northwind", "Café Müller", "Globex", "Initech",
                                        "Umbrella", "Hooli", "Stark", "Wayne", "Tyrell"};
  static const char* const kinds[] = {"Website", "Mobile app", "Accounting", "Support",
                                      "Data migration", "Design", "Consulting", "Research"};
  static const char* const verbs[] = {"Review", "Fix", "Write", "Plan", "Refactor", "Test",
                                      "Deploy", "Discuss", "Design", "Document"};
  static const char* const objects[] = {"invoice export",  "login page",    "weekly report",
                                        "database schema", "release notes", "client call",
                                        "API endpoints",   "onboarding",    "Überweisung flow",
                                        "search filters",  "backup script", "budget sheet"};

  detail::exec(db, "BEGIN");
  std::vector<std::string> projectIds;
  std::vector<int64_t> projectRates;
  {
    detail::Statement ins(db,
                          "INSERT INTO projects(id,name,description,rate_cents,archived_at,"
                          "created_at,updated_at) VALUES(?,?,?,?,?,?,?)");
    int64_t global = 7500;
    for (int i = 0; i < spec.projects; ++i) {
      std::string id = detail::uuid(rng);
      ins.text(1, id);
      ins.text(2, fmt::format("{} {} {:03}", clients[i % 10], kinds[(i / 10) % 8], i));
      ins.text(3, i % 4 == 0 ? "" : "Work for the client, billed monthly.");
      int64_t rate = global;
      if (i % 3 == 0) {
        ins.null(4);
      } else {
        rate = 5000 + (i * 37 % 100) * 125;
        ins.integer(4, rate);
      }
      if (i % 10 == 9) ins.text(5, timestamp(newest - hours(24 * (i + 1))));
      else ins.null(5);
      ins.text(6, created);
      ins.text(7, created);
      ins.run();
      projectIds.push_back(std::move(id));
      projectRates.push_back(rate);
    }
  }

  // The entries in time order, then a few moved later in insertion order.
  const int withEntries = spec.projects - 2;
  const double gapNs = duration_cast<nanoseconds>(newest - oldest).count() /
                       static_cast<double>(std::max<int64_t>(spec.entries, 1));
  std::vector<Row> rows;
  rows.reserve(static_cast<size_t>(spec.entries));
  for (int64_t i = 0; i < spec.entries; ++i) {
    Row r;
    // A few projects hold most of the entries.
    double u = uniform(0, 1);
    r.project = std::min(withEntries - 1, static_cast<int>(withEntries * u * u * u));
    const bool timerMade = chance(0.3);
    Instant start = oldest + nanoseconds(static_cast<int64_t>(gapNs * (i + uniform(0, 0.5))));
    if (!rows.empty() && chance(spec.ties)) {
      start = rows.back().start;
      if (chance(0.25)) start += microseconds(100);
    } else if (timerMade) {
      start += nanoseconds(static_cast<int64_t>(uniform(0, 1e9)));
    } else {
      start = floor<minutes>(start);
    }
    nanoseconds length = chance(0.001) ? duration_cast<nanoseconds>(hours(24) * uniform(1, 3))
                                       : duration_cast<nanoseconds>(minutes(5) * uniform(1, 48));
    if (!timerMade) length = ceil<minutes>(length);
    r.start = start;
    r.end = start + length;
    if (chance(0.05)) {
      r.description = "";
    } else {
      r.description = fmt::format("{} {}", verbs[rng() % 10], objects[rng() % 12]);
      if (chance(0.2)) r.description += fmt::format(" #{}", rng() % 5000);
    }
    rows.push_back(std::move(r));
  }
  for (size_t i = 0; i + 1 < rows.size(); ++i) {
    if (chance(0.03)) std::swap(rows[i], rows[std::min(rows.size() - 1, i + 1 + rng() % 500)]);
  }

  {
    detail::Statement ins(db,
                          "INSERT INTO entries(id,project_id,description,started_at,ended_at,"
                          "rate_cents,created_at,updated_at) VALUES(?,?,?,?,?,?,?,?)");
    for (const Row& r : rows) {
      const std::string end = timestamp(r.end);
      ins.text(1, detail::uuid(rng));
      ins.text(2, projectIds[static_cast<size_t>(r.project)]);
      ins.text(3, r.description);
      ins.text(4, timestamp(r.start));
      ins.text(5, end);
      ins.integer(6, projectRates[static_cast<size_t>(r.project)]);
      ins.text(7, end);
      ins.text(8, end);
      ins.run();
    }
  }

  // A running timer on the first project, with two closed work intervals behind it.
  {
    const Instant started = newest + hours(1);
    detail::Statement timer(db,
                            "INSERT INTO active_timer(singleton,project_id,description,started_at,"
                            "rate_cents,paused_at,segment_started_at) VALUES(1,?,?,?,?,NULL,?)");
    timer.text(1, projectIds[0]);
    timer.text(2, "Review release notes");
    timer.text(3, timestamp(started));
    timer.integer(4, projectRates[0]);
    timer.text(5, timestamp(started + minutes(50)));
    timer.run();
    detail::Statement seg(db,
                          "INSERT INTO active_timer_segments(singleton,started_at,ended_at,"
                          "duration_seconds) VALUES(1,?,?,?)");
    const Instant bounds[][2] = {{started, started + minutes(20)},
                                 {started + minutes(30), started + minutes(45)}};
    for (const auto& b : bounds) {
      seg.text(1, timestamp(b[0]));
      seg.text(2, timestamp(b[1]));
      seg.integer(3, wholeSeconds(b[0], b[1]));
      seg.run();
    }
  }
  detail::exec(db, "COMMIT");
}

}  // namespace hb::datagen
