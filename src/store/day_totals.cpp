// Per local day and project totals of the entries, kept in step through noted changes.

#include "store/day_totals.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <utility>

namespace hb::store {

namespace {

// Notes one side of a change: sign 1 for the entry as it now is (NEW), -1 for what it was (OLD).
std::string noteEntry(int sign, std::string_view row) {
  return fmt::format(
      " INSERT INTO day_totals_pending(sign,entry_rowid,project_id,started_at,ended_at,"
      "rate_cents) VALUES({0},{1}.rowid,{1}.project_id,{1}.started_at,{1}.ended_at,"
      "{1}.rate_cents);",
      sign, row);
}

std::string createScript() {
  return "CREATE TABLE day_totals(day INTEGER NOT NULL, project_id TEXT NOT NULL,"
         " entries INTEGER NOT NULL, seconds INTEGER NOT NULL, value_high INTEGER NOT NULL,"
         " value_low INTEGER NOT NULL, too_large INTEGER NOT NULL,"
         " PRIMARY KEY(day, project_id)) WITHOUT ROWID;"
         "CREATE TABLE day_totals_week(week INTEGER PRIMARY KEY, sums BLOB NOT NULL);"
         "CREATE TABLE day_totals_project(project_id TEXT PRIMARY KEY, n INTEGER NOT NULL)"
         " WITHOUT ROWID;"
         "CREATE TABLE day_totals_apart(start_day REAL NOT NULL, entry_rowid INTEGER NOT NULL,"
         " end_day REAL, week INTEGER, project_id TEXT, started_at TEXT, ended_at TEXT,"
         " rate_cents INTEGER, PRIMARY KEY(start_day, entry_rowid)) WITHOUT ROWID;"
         // Holds every column the chart reads of them (week too, or SQLite reads the row).
         "CREATE INDEX day_totals_apart_across ON day_totals_apart(start_day, end_day, week,"
         " project_id, started_at, ended_at, rate_cents) WHERE week IS NULL;"
         "CREATE TABLE day_totals_state(zone TEXT NOT NULL);"
         "CREATE TABLE day_totals_pending(seq INTEGER PRIMARY KEY, sign INTEGER NOT NULL,"
         " entry_rowid INTEGER NOT NULL, project_id TEXT, started_at TEXT, ended_at TEXT,"
         " rate_cents INTEGER);"
         "CREATE TRIGGER day_totals_insert AFTER INSERT ON entries BEGIN" +
         noteEntry(1, "NEW") +
         " END;"
         "CREATE TRIGGER day_totals_update AFTER UPDATE ON entries"
         " WHEN OLD.rowid IS NOT NEW.rowid OR OLD.project_id IS NOT NEW.project_id"
         " OR OLD.started_at IS NOT NEW.started_at OR OLD.ended_at IS NOT NEW.ended_at"
         " OR OLD.rate_cents IS NOT NEW.rate_cents BEGIN" +
         noteEntry(-1, "OLD") + noteEntry(1, "NEW") +
         " END;"
         "CREATE TRIGGER day_totals_delete AFTER DELETE ON entries BEGIN" + noteEntry(-1, "OLD") +
         " END;";
}

constexpr const char* kDropScript =
    "DROP TRIGGER IF EXISTS day_totals_insert;"
    "DROP TRIGGER IF EXISTS day_totals_update;"
    "DROP TRIGGER IF EXISTS day_totals_delete;"
    "DROP TABLE IF EXISTS day_totals_pending;"
    "DROP TABLE IF EXISTS day_totals_state;"
    "DROP TABLE IF EXISTS day_totals_apart;"
    "DROP TABLE IF EXISTS day_totals_project;"
    "DROP TABLE IF EXISTS day_totals_week;"
    "DROP TABLE IF EXISTS day_totals;";

int64_t secondsOf(Instant t) {
  return static_cast<int64_t>(std::chrono::floor<std::chrono::seconds>(t).time_since_epoch().count());
}

// Sums of one day and project while they are worked out.
struct Sums {
  int64_t entries = 0;
  int64_t seconds = 0;
  Int128 valueCents = 0;
  int64_t tooLarge = 0;
};
using SumsByDay = std::map<std::pair<int64_t, std::string>, Sums>;

void merge(Sums& into, const Sums& more) {
  into.entries += more.entries;
  into.seconds += more.seconds;
  into.valueCents += more.valueCents;
  into.tooLarge += more.tooLarge;
}

// A week's row holds the sums of all its projects in one BLOB, so that a chart of years by
// week reads a row per week: one record per project of six little-endian 64-bit numbers
// (project number, entries, seconds, the value's high and low halves, entries too large).
constexpr size_t kWeekRecordBytes = 48;
using WeekSums = std::map<int64_t, Sums>;  // by project number

void putNumber(std::string& out, uint64_t v) {
  for (int i = 0; i < 8; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}
uint64_t getNumber(const char* p) {
  uint64_t v = 0;
  for (int i = 7; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(p[i]);
  return v;
}

// The records of the projects that still hold an entry.
std::string packWeek(const WeekSums& week) {
  std::string out;
  out.reserve(week.size() * kWeekRecordBytes);
  for (const auto& [number, sum] : week) {
    if (sum.entries == 0) continue;
    const auto value = static_cast<unsigned __int128>(sum.valueCents);
    putNumber(out, static_cast<uint64_t>(number));
    putNumber(out, static_cast<uint64_t>(sum.entries));
    putNumber(out, static_cast<uint64_t>(sum.seconds));
    putNumber(out, static_cast<uint64_t>(value >> 64));
    putNumber(out, static_cast<uint64_t>(value));
    putNumber(out, static_cast<uint64_t>(sum.tooLarge));
  }
  return out;
}

// Hands each record of a week's BLOB to `add(number, sums)`; false when the BLOB is not whole
// records.
template <typename Add>
bool unpackWeek(std::string_view blob, Add&& add) {
  if (blob.size() % kWeekRecordBytes != 0) return false;
  Sums sum;
  for (size_t at = 0; at < blob.size(); at += kWeekRecordBytes) {
    const char* p = blob.data() + at;
    sum.entries = static_cast<int64_t>(getNumber(p + 8));
    sum.seconds = static_cast<int64_t>(getNumber(p + 16));
    const auto high = static_cast<unsigned __int128>(getNumber(p + 24));
    sum.valueCents = static_cast<Int128>((high << 64) | getNumber(p + 32));
    sum.tooLarge = static_cast<int64_t>(getNumber(p + 40));
    add(static_cast<int64_t>(getNumber(p)), sum);
  }
  return true;
}

constexpr const char* kDamagedWeeks = "The kept week totals are damaged.";

// The small numbers the week rows name projects by, read from day_totals_project; a project
// gets the next one the first time its sums are written.
class ProjectNumbers {
 public:
  static Result<ProjectNumbers> load(Session& s) {
    ProjectNumbers out;
    auto st = HB_TRY(s.query("SELECT n,project_id FROM day_totals_project"));
    while (HB_TRY(st.step())) {
      out.known_.emplace(st.text(1), st.int64(0));
      out.last_ = std::max(out.last_, st.int64(0));
    }
    return out;
  }
  Result<int64_t> numberOf(Session& s, const std::string& projectId) {
    if (auto it = known_.find(projectId); it != known_.end()) return it->second;
    HB_TRY(s.run("INSERT INTO day_totals_project(project_id,n) VALUES(?,?)", projectId, last_ + 1));
    return known_[projectId] = ++last_;
  }

 private:
  std::unordered_map<std::string, int64_t> known_;
  int64_t last_ = 0;
};

// One entry's side of a change, from its stored values.
struct Noted {
  int sign = 1;
  int64_t rowid = 0;
  std::string projectId, startedAt, endedAt;
  int64_t rateCents = 0;
};

// The local Monday midnight that begins the week holding the local midnight `day`: the latest
// local day start at or before it that is a Monday, as the chart's week buckets begin.
Instant weekOf(Instant day) {
  Instant start = day;
  while (localTime(start).tm_wday != 1 && start > firstInstant())
    start = localDayStart(start - std::chrono::seconds(1));
  return start;
}

// The local week an entry lies within, from one Monday's midnight to the next one's: the
// week's start, or nothing when the entry crosses one (or does not end after it starts).
// Reuses the last week found, as LocalDays does its day.
class LocalWeeks {
 public:
  std::optional<Instant> keptWeek(Instant from, Instant to) {
    if (!(from < to)) return std::nullopt;
    if (!known_ || from < start_ || from >= next_) {
      const Instant day = localDayStart(from);
      if (day > from) return std::nullopt;
      start_ = weekOf(day);
      next_ = nextLocalDayStart(start_);
      while (next_ < endOfInstants() && localTime(next_).tm_wday != 1)
        next_ = nextLocalDayStart(next_);
      known_ = start_ <= from && from < next_;
      if (!known_) return std::nullopt;
    }
    if (to > next_) return std::nullopt;
    return start_;
  }

 private:
  Instant start_{}, next_{};
  bool known_ = false;
};

// The changes to the rows while they are worked out: sums per day of the entries kept in a day,
// and per week of the entries apart that lie within one week (those across a midnight but not
// a Monday's), which count in their week's row and nowhere else.
struct Tallies {
  LocalDays days;
  LocalWeeks weeks;
  SumsByDay byDay, byWeek;
};

void addTo(Sums& sum, int sign, int64_t seconds, int64_t rateCents) {
  const auto value = checkedValueCents(seconds, rateCents);
  sum.entries += sign;
  sum.seconds += sign * seconds;
  sum.valueCents += sign * Int128{value.value_or(0)};
  sum.tooLarge += sign * (value ? 0 : 1);
}

// Adds (sign 1) or takes away (-1) the entry in the sums, or in the list of entries apart.
// Times that do not parse leave the entry apart; the chart then reads and judges it itself.
Status account(Session& s, const Noted& n, Tallies& t) {
  const auto from = parseRFC3339(n.startedAt);
  const auto to = parseRFC3339(n.endedAt);
  const KeptDay kept = from && to ? t.days.keptDay(*from, *to) : KeptDay{};
  if (kept.kept) {
    addTo(t.byDay[{secondsOf(kept.day), n.projectId}], n.sign, wholeSeconds(*from, *to),
          n.rateCents);
    return {};
  }
  const auto week = from && to ? t.weeks.keptWeek(*from, *to) : std::nullopt;
  if (week)
    addTo(t.byWeek[{secondsOf(*week), n.projectId}], n.sign, wholeSeconds(*from, *to),
          n.rateCents);
  // Listed by their day numbers as the chart's own selection of entries computes them; an
  // entry whose start julianday() can't read is never selected by it, nor listed here.
  if (n.sign < 0)
    return s.run("DELETE FROM day_totals_apart WHERE start_day=julianday(?2) AND entry_rowid=?1",
                 n.rowid, n.startedAt);
  return s.run(
      "INSERT OR REPLACE INTO day_totals_apart(start_day,entry_rowid,end_day,week,project_id,"
      "started_at,ended_at,rate_cents) SELECT julianday(?2),?1,julianday(?3),?4,?5,?2,?3,?6"
      " WHERE julianday(?2) IS NOT NULL",
      n.rowid, n.startedAt, n.endedAt,
      week ? std::optional<int64_t>(secondsOf(*week)) : std::nullopt, n.projectId, n.rateCents);
}

// Adds the sums to the day rows (an empty row is removed). The 128-bit value goes in two
// 64-bit halves, each summed on its own, as the project totals keep theirs.
Status addDaySums(Session& s, const SumsByDay& sums, bool fresh) {
  for (const auto& [at, sum] : sums) {
    const auto high = static_cast<int64_t>(sum.valueCents >> 32);
    const auto low = static_cast<int64_t>(sum.valueCents & 0xFFFFFFFF);
    if (fresh) {
      // Into a table just made: every row is new and none is empty.
      HB_TRY(s.run("INSERT INTO day_totals(day,project_id,entries,seconds,value_high,value_low,"
                   "too_large) VALUES(?1,?2,?3,?4,?5,?6,?7)",
                   at.first, at.second, sum.entries, sum.seconds, high, low, sum.tooLarge));
      continue;
    }
    HB_TRY(s.run("INSERT INTO day_totals(day,project_id,entries,seconds,value_high,value_low,"
                 "too_large) VALUES(?1,?2,?3,?4,?5,?6,?7) ON CONFLICT(day,project_id) DO UPDATE"
                 " SET entries=entries+excluded.entries,seconds=seconds+excluded.seconds,"
                 "value_high=value_high+excluded.value_high,value_low=value_low+excluded.value_low,"
                 "too_large=too_large+excluded.too_large",
                 at.first, at.second, sum.entries, sum.seconds, high, low, sum.tooLarge));
    HB_TRY(s.run("DELETE FROM day_totals WHERE day=? AND project_id=? AND entries=0", at.first,
                 at.second));
  }
  return {};
}

// Adds the sums of each week and project to the week's row (`fresh`: the table was just made,
// so no row is read first); a row left with no entries is removed.
Status addWeekSums(Session& s, const SumsByDay& weeks, bool fresh) {
  auto numbers = HB_TRY(ProjectNumbers::load(s));
  for (auto it = weeks.begin(); it != weeks.end();) {
    const int64_t week = it->first.first;
    WeekSums row;
    if (!fresh) {
      auto st = HB_TRY(s.query("SELECT sums FROM day_totals_week WHERE week=?", week));
      if (HB_TRY(st.step()) &&
          !unpackWeek(st.blobView(0), [&](int64_t n, const Sums& sum) { merge(row[n], sum); }))
        return fail(ErrorKind::Internal, kDamagedWeeks);
    }
    for (; it != weeks.end() && it->first.first == week; ++it)
      merge(row[HB_TRY(numbers.numberOf(s, it->first.second))], it->second);
    const std::string packed = packWeek(row);
    if (packed.empty())
      HB_TRY(s.run("DELETE FROM day_totals_week WHERE week=?", week));
    else
      HB_TRY(s.run("INSERT OR REPLACE INTO day_totals_week(week,sums) VALUES(?,?)", week,
                   Blob{packed}));
  }
  return {};
}

// Adds the sums of each day to its day's row and to its week's, and the sums of the entries
// apart within one week to their week's, so that a chart by week reads a row per week for its
// whole weeks. `fresh`: the tables were just made.
Status addSums(Session& s, const Tallies& t, bool fresh = false) {
  HB_TRY(addDaySums(s, t.byDay, fresh));
  SumsByDay weeks = t.byWeek;
  int64_t lastDay = 0, lastWeek = 0;
  bool known = false;
  for (const auto& [at, sum] : t.byDay) {
    if (!known || at.first != lastDay) {
      lastDay = at.first;
      lastWeek = secondsOf(weekOf(Instant{std::chrono::seconds(at.first)}));
      known = true;
    }
    merge(weeks[{lastWeek, at.second}], sum);
  }
  return addWeekSums(s, weeks, fresh);
}

// Makes everything again from every entry for the current zone (inside the caller's
// transaction). Entries are read in start order, so that one day's are found together.
Status rebuild(Session& s) {
  HB_TRY(s.exec(kDropScript));
  HB_TRY(s.exec(createScript()));
  HB_TRY(s.run("INSERT INTO day_totals_state(zone) VALUES(?)", dayTotalsStateKey()));
  Tallies t;
  auto st = HB_TRY(
      s.query("SELECT rowid,project_id,started_at,ended_at,rate_cents FROM entries"
              " ORDER BY julianday(started_at)"));
  while (HB_TRY(st.step()))
    HB_TRY(account(s, Noted{1, st.int64(0), st.text(1), st.text(2), st.text(3), st.int64(4)}, t));
  return addSums(s, t, true);
}

Result<bool> presentParts(Session& s) {
  // Every part must be there: a file changed by hand may have lost one.
  const int64_t parts = HB_TRY(s.queryInt(
      "SELECT COUNT(*) FROM main.sqlite_schema WHERE name IN ('day_totals','day_totals_week',"
      "'day_totals_project','day_totals_apart','day_totals_apart_across','day_totals_state',"
      "'day_totals_pending','day_totals_insert','day_totals_update','day_totals_delete')"));
  return parts == 10;
}

// Adds and subtracts the noted entries in the order they were noted.
Status applyNoted(Session& s) {
  Tallies t;
  {
    auto st = HB_TRY(
        s.query("SELECT sign,entry_rowid,project_id,started_at,ended_at,rate_cents"
                " FROM day_totals_pending ORDER BY seq"));
    while (HB_TRY(st.step())) {
      HB_TRY(account(s,
                     Noted{static_cast<int>(st.int64(0)), st.int64(1), st.text(2), st.text(3),
                           st.text(4), st.int64(5)},
                     t));
    }
  }
  HB_TRY(addSums(s, t));
  return s.exec("DELETE FROM day_totals_pending");
}

// A small digest (FNV-1a) of the bytes given.
void digest(uint64_t& h, const void* data, size_t size) {
  const auto* p = static_cast<const unsigned char*>(data);
  for (size_t i = 0; i < size; ++i) h = (h ^ p[i]) * 1099511628211ULL;
}

}  // namespace

KeptDay LocalDays::keptDay(Instant from, Instant to) {
  if (!(from < to)) return {};
  if (!known_ || from < start_ || from >= next_) {
    start_ = localDayStart(from);
    next_ = nextLocalDayStart(from);
    known_ = start_ <= from && from < next_;
    if (!known_) return {};
  }
  if (to > next_) return {};
  return KeptDay{true, start_};
}

const std::vector<std::string>& dayTotalsObjects() {
  static const std::vector<std::string> names = {
      "day_totals",         "day_totals_week",         "day_totals_project",
      "day_totals_apart",   "day_totals_apart_across", "day_totals_state",
      "day_totals_pending", "day_totals_insert",       "day_totals_update",
      "day_totals_delete"};
  return names;
}

std::string localZoneKey() {
  std::string named = "TZ=";
  if (const char* tz = std::getenv("TZ")) {
    named += tz;
  } else {
    std::error_code ec;
    named += "(unset) " + std::filesystem::canonical("/etc/localtime", ec).string();
  }
  // The offsets are worked out once per zone name in a process: the C library reads a zone's
  // rules once, when TZ changes.
  static std::mutex mutex;
  static std::map<std::string, std::string> known;
  std::lock_guard lock(mutex);
  if (auto it = known.find(named); it != known.end()) return it->second;
  uint64_t h = 1469598103934665603ULL;
  // Four times a month at noon UTC from 1900 to 2099: each zone's changes of offset and of
  // daylight-saving time within them.
  for (int64_t day = -25567; day < 47482; day += 7) {
    const std::time_t t = static_cast<std::time_t>(day * 86400 + 43200);
    std::tm tm{};
    localtime_r(&t, &tm);
    const int64_t fields[] = {tm.tm_gmtoff, tm.tm_isdst};
    digest(h, fields, sizeof fields);
  }
  return known[named] = fmt::format("{} {:016x}", named, h);
}

std::string dayTotalsStateKey() {
  return localZoneKey() + " +weeks-packed";
}

Status applyDayTotals(Session& s, bool on) {
  if (!on) {
    auto tx = HB_TRY(s.begin());
    HB_TRY(s.exec(kDropScript));
    return tx.commit();
  }
  if (HB_TRY(presentParts(s))) {
    auto zone = HB_TRY(s.query("SELECT zone FROM day_totals_state"));
    const bool sameZone = HB_TRY(zone.step()) && zone.text(0) == dayTotalsStateKey();
    if (sameZone) {
      if (HB_TRY(s.queryInt("SELECT EXISTS(SELECT 1 FROM day_totals_pending)")) == 0) return {};
      auto tx = HB_TRY(s.begin());
      // Past a quarter of the entries (a restore, an import), one pass over all of them costs
      // less than adding each noted one.
      const int64_t noted = HB_TRY(s.queryInt("SELECT COUNT(*) FROM day_totals_pending"));
      const int64_t entries = HB_TRY(s.queryInt("SELECT COUNT(*) FROM entries"));
      if (noted > 1000 && noted * 4 > entries)
        HB_TRY(rebuild(s));
      else
        HB_TRY(applyNoted(s));
      return tx.commit();
    }
  }
  auto tx = HB_TRY(s.begin());
  HB_TRY(rebuild(s));
  return tx.commit();
}

Result<bool> dayTotalsPresent(Session& s) {
  return presentParts(s);
}

Status dropDayTotals(Session& s) {
  return s.exec(kDropScript);
}

Status remakeDayTotals(Session& s) {
  return rebuild(s);
}

namespace {

Status readTotals(Session& s, const std::string& sql, int64_t from, int64_t to,
                  const std::function<void(const DayTotal&)>& add) {
  auto st = HB_TRY(s.query(sql, from, to));
  DayTotal row;
  while (HB_TRY(st.step())) {
    row.day = st.int64(0);
    row.projectId = st.textView(1);
    row.entries = st.int64(2);
    row.seconds = st.int64(3);
    row.valueCents = static_cast<Int128>(st.int64(4)) * (Int128(1) << 32) + st.int64(5);
    row.tooLarge = st.int64(6);
    add(row);
  }
  return {};
}

}  // namespace

Status readDayTotals(Session& s, int64_t fromDay, int64_t toDay,
                     const std::function<void(const DayTotal&)>& add) {
  return readTotals(s,
                    "SELECT day,project_id,entries,seconds,value_high,value_low,too_large"
                    " FROM day_totals WHERE day>=?1 AND day<?2",
                    fromDay, toDay, add);
}

Status readWeekTotals(Session& s, int64_t fromWeek, int64_t toWeek,
                      const std::function<void(const DayTotal&)>& add) {
  std::vector<std::string> ids;  // by project number
  {
    auto st = HB_TRY(s.query("SELECT n,project_id FROM day_totals_project"));
    while (HB_TRY(st.step())) {
      const int64_t n = st.int64(0);
      if (n <= 0 || n > 1'000'000'000) return fail(ErrorKind::Internal, kDamagedWeeks);
      if (static_cast<size_t>(n) >= ids.size()) ids.resize(static_cast<size_t>(n) + 1);
      ids[static_cast<size_t>(n)] = st.text(1);
    }
  }
  auto st = HB_TRY(
      s.query("SELECT week,sums FROM day_totals_week WHERE week>=?1 AND week<?2", fromWeek, toWeek));
  DayTotal row;
  bool known = true;
  while (HB_TRY(st.step())) {
    row.day = st.int64(0);
    const bool whole = unpackWeek(st.blobView(1), [&](int64_t n, const Sums& sum) {
      if (n <= 0 || static_cast<size_t>(n) >= ids.size() || ids[static_cast<size_t>(n)].empty()) {
        known = false;
        return;
      }
      row.projectId = ids[static_cast<size_t>(n)];
      row.project = n;
      row.entries = sum.entries;
      row.seconds = sum.seconds;
      row.valueCents = sum.valueCents;
      row.tooLarge = sum.tooLarge;
      add(row);
    });
    if (!whole || !known) return fail(ErrorKind::Internal, kDamagedWeeks);
  }
  return {};
}

Result<Stmt> queryApartEntries(Session& s, double startDay, double endDay, double marginDays,
                               ApartEntries which, int64_t skipWeeksFrom, int64_t skipWeeksTo) {
  // The rows carry the entries' values, so that no entry is looked up. As for the chart's own
  // selection: an entry that ends after the start began at most the longest entry
  // (entries_span) and a day of rounding before it.
  constexpr const char* kSelect =
      "SELECT project_id,started_at,ended_at,rate_cents FROM day_totals_apart{} AND start_day<?2+?3"
      " AND end_day>?1-?3 AND start_day>?1-1-"
      "(SELECT MAX(julianday(ended_at)-julianday(started_at)) FROM entries)";
  if (which == ApartEntries::AcrossWeeks)
    return s.query(fmt::format(kSelect, " INDEXED BY day_totals_apart_across WHERE week IS NULL"),
                   startDay, endDay, marginDays);
  return s.query(fmt::format(kSelect, " WHERE week IS NOT NULL AND (week<?4 OR week>=?5)"),
                 startDay, endDay, marginDays, skipWeeksFrom, skipWeeksTo);
}

}  // namespace hb::store
