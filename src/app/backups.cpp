// Snapshot backups: verified copies of the live database in the "backups" folder beside it,
// their listing, and the pruning of the daily automatic copies.

#include "app/backups.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <set>
#include <utility>
#include <vector>

#include "app/handles.hpp"
#include "app/state.hpp"
#include "store/database.hpp"
#include "store/database_copy.hpp"
#include "store/storage_speed.hpp"

namespace hb {

namespace fs = std::filesystem;
using namespace std::chrono;

namespace {

constexpr std::string_view kSuffix = ".sqlite";
constexpr std::string_view kTemporarySuffix = ".sqlite.tmp";
constexpr std::string_view kAutoPrefix = "auto-";
constexpr std::string_view kManualPrefix = "manual-";
constexpr std::string_view kBeforeRestorePrefix = "before-restore-";
constexpr std::string_view kBeforeImportPrefix = "before-import-";

// SQLite reads a file name that starts with "file:" as a URI; an absolute path never does.
std::string absolutePath(const std::string& path) {
  std::error_code ec;
  fs::path abs = fs::absolute(path, ec);
  return ec ? path : abs.string();
}

void removeQuietly(const std::string& path) { (void)::unlink(path.c_str()); }

// The empty target of a snapshot, owner-only whatever the umask: SQLite writes into an empty
// file and keeps its permission bits.
Status createOwnerOnlyFile(const std::string& path) {
  UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!fd) return osError("open", path, errno);
  if (::fchmod(fd.get(), 0600) != 0) {
    int err = errno;
    fd.reset();
    removeQuietly(path);
    return osError("chmod", path, err);
  }
  return {};
}

// Makes a finished rename durable; a failure here loses nothing that is not already on disk.
void syncFolder(const std::string& dir) {
  UniqueFd fd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd) (void)::fsync(fd.get());
}

year_month_day localDate(Instant t) {
  std::tm tm = localTime(t);
  return year_month_day{year{tm.tm_year + 1900}, month{unsigned(tm.tm_mon + 1)},
                        day{unsigned(tm.tm_mday)}};
}

// The ISO 8601 week-numbering year and week of a date.
std::pair<int, unsigned> isoWeek(year_month_day date) {
  sys_days d{date};
  unsigned iso = weekday{d}.iso_encoding();  // Monday 1 … Sunday 7
  sys_days thursday = d + days{4 - static_cast<int>(iso)};
  year y = year_month_day{thursday}.year();
  auto week = (thursday - sys_days{y / January / 1}).count() / 7 + 1;
  return {int(y), static_cast<unsigned>(week)};
}

bool twoDigits(std::string_view s, size_t pos, unsigned& out) {
  if (s[pos] < '0' || s[pos] > '9' || s[pos + 1] < '0' || s[pos + 1] > '9') return false;
  out = unsigned(s[pos] - '0') * 10 + unsigned(s[pos + 1] - '0');
  return true;
}

// One entry of a folder, without following a symbolic link.
struct FolderEntry {
  std::string name;
  std::string path;
  struct stat info;
};

// The entries of a folder (without "." and ".."), in name order.
Result<std::vector<std::string>> readFolderNames(const std::string& dir) {
  DirHandle d(::opendir(dir.c_str()));
  if (!d) return osError("open", dir, errno);
  std::vector<std::string> names;
  errno = 0;
  while (dirent* e = ::readdir(d.get())) {
    std::string_view name = e->d_name;
    if (name != "." && name != "..") names.emplace_back(name);
    errno = 0;
  }
  if (int err = errno; err != 0) return osError("readdir", dir, err);
  std::sort(names.begin(), names.end());
  return names;
}

Result<FolderEntry> inspect(const std::string& dir, const std::string& name) {
  FolderEntry entry{name, (fs::path(dir) / name).string(), {}};
  if (::lstat(entry.path.c_str(), &entry.info) != 0) return osError("lstat", entry.path, errno);
  return entry;
}

// "C:" and the like, which Windows reads as a drive whatever follows.
bool startsWithDrive(std::string_view name) {
  return name.size() >= 2 && name[1] == ':' &&
         ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z'));
}

}  // namespace

// ---- Names

std::string backupFileName(BackupKind kind, Instant t) {
  std::tm tm = localTime(t);
  auto fraction = static_cast<int64_t>((t - floor<seconds>(t)).count());
  auto dateTime = [&] {
    return fmt::format("{:04d}{:02d}{:02d}-{:02d}{:02d}{:02d}", tm.tm_year + 1900, tm.tm_mon + 1,
                       tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
  };
  switch (kind) {
    case BackupKind::Manual:
      return fmt::format("{}{}{}", kManualPrefix, dateTime(), kSuffix);
    case BackupKind::Automatic:
      return fmt::format("{}{:04d}-{:02d}-{:02d}{}", kAutoPrefix, tm.tm_year + 1900,
                         tm.tm_mon + 1, tm.tm_mday, kSuffix);
    case BackupKind::BeforeRestore:
      return fmt::format("{}{}.{:09d}{}", kBeforeRestorePrefix, dateTime(), fraction, kSuffix);
    case BackupKind::BeforeImport:
      return fmt::format("{}{}.{:09d}{}", kBeforeImportPrefix, dateTime(), fraction, kSuffix);
  }
  return {};
}

std::string backupKindLabel(std::string_view name) {
  if (name.starts_with(kAutoPrefix)) return "Automatic";
  if (name.starts_with(kBeforeRestorePrefix)) return "Before restore";
  if (name.starts_with(kBeforeImportPrefix)) return "Before import";
  return "Manual";
}

std::string localRFC3339(const std::tm& tm) {
  std::string out = fmt::format("{:04d}-{:02d}-{:02d}T{:02d}:{:02d}:{:02d}", tm.tm_year + 1900,
                                tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
  long offset = tm.tm_gmtoff;
  if (offset == 0) return out + "Z";
  char sign = offset < 0 ? '-' : '+';
  offset = offset < 0 ? -offset : offset;
  return out + fmt::format("{}{:02d}:{:02d}", sign, offset / 3600, offset % 3600 / 60);
}

std::string localRFC3339(Instant t) { return localRFC3339(localTime(t)); }

std::optional<year_month_day> automaticBackupDate(std::string_view name) {
  if (!name.starts_with(kAutoPrefix) || !name.ends_with(kSuffix)) return std::nullopt;
  std::string_view mid = name.substr(kAutoPrefix.size());
  mid.remove_suffix(kSuffix.size());
  if (mid.size() != 10 || mid[4] != '-' || mid[7] != '-') return std::nullopt;
  unsigned hi, lo, mo, d;
  if (!twoDigits(mid, 0, hi) || !twoDigits(mid, 2, lo) || !twoDigits(mid, 5, mo) ||
      !twoDigits(mid, 8, d))
    return std::nullopt;
  year_month_day date{year{int(hi * 100 + lo)}, month{mo}, day{d}};
  if (!date.ok()) return std::nullopt;
  return date;
}

// ---- Files

Status makeBackupFolder(const std::string& dir) {
  fs::path target = absolutePath(dir);
  fs::path partial;
  for (const auto& part : target) {
    partial /= part;
    if (partial == target.root_path()) continue;
    if (::mkdir(partial.c_str(), 0700) == 0) {
      // Owner-only whatever the umask allowed.
      if (::chmod(partial.c_str(), 0700) != 0) return osError("chmod", partial.string(), errno);
    } else if (errno != EEXIST) {
      return osError("mkdir", partial.string(), errno);
    }
  }
  struct stat st{};
  if (::stat(target.c_str(), &st) != 0) return osError("stat", target.string(), errno);
  if (!S_ISDIR(st.st_mode)) return osError("mkdir", target.string(), ENOTDIR);
  return {};
}

Interrupt SnapshotReadBound::interrupt() const {
  if (!clock) return Interrupt{token, {}};
  return Interrupt{token, [clock = clock, deadline = deadline] { return clock() >= deadline; }};
}

Result<std::unique_ptr<Database>> openSnapshotFile(const std::string& path,
                                                   const SnapshotReadBound& bound) {
  const std::string abs = absolutePath(path);
  // stat never opens the file: opening a FIFO waits for a writer, a device may do anything.
  // A missing file is left to SQLite, whose own text reports it.
  struct stat st{};
  if (::stat(abs.c_str(), &st) == 0 && !S_ISREG(st.st_mode))
    return fail(ErrorKind::Invalid, "not a regular file");
  if (bound.token.stop_requested()) return fail(ErrorKind::Cancelled, "context canceled");
  // mode=ro drops the create flag, so a missing file fails to open instead of appearing;
  // immutable=1 reads the file alone, without locks and without any journal or log beside it.
  return Database::open(sqliteDSN(abs) +
                        "&mode=ro&immutable=1&_pragma=query_only(1)&_pragma=cache_size(16384)");
}

std::string SnapshotReadBound::timedOutMessage() const {
  return fmt::format("reading it took longer than {} seconds", limit.count());
}

Status verifySQLiteFile(const std::string& path, const SnapshotReadBound& bound) {
  auto opened = openSnapshotFile(path, bound);
  if (!opened) return std::unexpected(opened.error());
  std::unique_ptr<Database> copy = std::move(*opened);
  Result<std::string> first = [&]() -> Result<std::string> {
    auto s = copy->session(bound.interrupt());
    auto st = s->prepare("PRAGMA integrity_check");
    if (!st) return std::unexpected(st.error());
    auto row = st->step();
    if (!row) return std::unexpected(row.error());
    return *row ? st->text(0) : std::string();
  }();
  (void)copy->close();
  if (!first && bound.timedOut(first.error()))
    return fail(ErrorKind::Internal, bound.timedOutMessage());
  if (!first) return std::unexpected(first.error());
  if (*first != "ok") return fail(ErrorKind::Invalid, "backup integrity check failed: " + *first);
  return {};
}

Status pruneAutomaticBackups(const std::string& dir, Instant now) {
  auto names = readFolderNames(dir);
  if (!names) return std::unexpected(names.error());
  std::vector<datedBackup> candidates;
  for (const auto& name : *names) {
    auto date = automaticBackupDate(name);
    if (!date) continue;
    auto entry = inspect(dir, name);
    if (!entry) return std::unexpected(entry.error());
    if (S_ISDIR(entry->info.st_mode)) continue;
    candidates.push_back({entry->path, *date});
  }
  std::sort(candidates.begin(), candidates.end(),
            [](const datedBackup& a, const datedBackup& b) { return a.date > b.date; });

  const year_month_day firstDaily{sys_days{localDate(now)} - days{13}};
  std::set<std::pair<int, unsigned>> weeks;
  int weekly = 0;
  for (const auto& c : candidates) {
    if (c.date >= firstDaily) continue;
    if (weekly < 4 && weeks.insert(isoWeek(c.date)).second) {
      ++weekly;
      continue;
    }
    if (::unlink(c.path.c_str()) != 0)
      return wrap("remove expired backup", osError("remove", c.path, errno).error());
  }
  return {};
}

bool isBackupTemporary(std::string_view name) {
  for (std::string_view side : {"", "-journal", "-wal", "-shm"}) {
    if (name.size() > kTemporarySuffix.size() + side.size() && name.ends_with(side) &&
        name.substr(0, name.size() - side.size()).ends_with(kTemporarySuffix))
      return true;
  }
  return false;
}

Result<std::vector<std::string>> removeStaleBackupTemporaries(const std::string& dir) {
  std::vector<std::string> removed;
  struct stat st{};
  if (::lstat(dir.c_str(), &st) != 0) {
    if (errno == ENOENT) return removed;
    return osError("lstat", dir, errno);
  }
  if (!S_ISDIR(st.st_mode)) return removed;
  auto names = readFolderNames(dir);
  if (!names) return std::unexpected(names.error());
  for (const auto& name : *names) {
    if (!isBackupTemporary(name)) continue;
    auto entry = inspect(dir, name);
    if (!entry) return std::unexpected(entry.error());
    if (!S_ISREG(entry->info.st_mode)) continue;
    if (::unlink(entry->path.c_str()) != 0 && errno != ENOENT)
      return osError("remove", entry->path, errno);
    removed.push_back(name);
  }
  return removed;
}

steady_clock::time_point nextBackupTick(steady_clock::time_point due, steady_clock::time_point now,
                                        nanoseconds interval) {
  auto period = std::max(duration_cast<steady_clock::duration>(interval),
                         steady_clock::duration{1});
  auto next = due + period;
  if (next <= now) next += ((now - next) / period) * period;
  return next;
}

// ---- The state's steps and the bound methods

std::string App::State::backupDirectory() const {
  return (fs::path(path_).parent_path() / "backups").string();
}

Result<std::string> App::State::backupPath(const std::string& id) const {
  // Only a bare file name of the folder: no separator of either platform, no leading drive
  // prefix ("C:"), no "." or "..", and no NUL that would cut the name short. A colon further
  // in is an ordinary character of the name.
  bool bare = !id.empty() && id != "." && id != ".." && !startsWithDrive(id) &&
              id.find_first_of(std::string_view("/\\\0", 3)) == std::string::npos;
  if (!bare || !id.ends_with(kSuffix)) return fail(ErrorKind::Invalid, "Choose a valid backup.");
  return (fs::path(backupDirectory()) / id).string();
}

SnapshotReadBound App::State::snapshotReadBound(std::stop_token token) const {
  const Instant now = clock_();
  return SnapshotReadBound{std::move(token), clock_, now + snapshotReadLimit_, snapshotReadLimit_};
}

Status App::State::snapshotTo(const std::string& target, std::stop_token token) {
  auto s = db_->session(std::move(token));
  return snapshotTo(*s, target);
}

Status App::State::snapshotTo(Session& s, const std::string& target) {
  if (auto r = s.run("PRAGMA wal_checkpoint(FULL)"); !r) return r;
  // The copy leaves out the extra list indexes and the search index: every open of a file
  // makes them again and a restore only reads rows, while checking them would more than double
  // the time of every snapshot. Otherwise the copy holds what VACUUM INTO would write.
  const std::vector<std::string> leftOut = speedObjectNames();
  const std::string path = absolutePath(target);
  return copyDatabase(s, path, sqliteDSN(path), leftOut);
}

namespace {

// A damaged table page can send the copy round an overflow chain that loops back on itself until
// the disk is full, and SQLite then reports the full disk (or, past a file-size limit, its I/O
// error). So after a failed copy the live file gets a quick check: when that finds damage, the
// damage is the cause worth telling, in SQLite's own words. A sound file keeps the copy's error.
Error snapshotError(Session& s, Error err) {
  if (err.is(ErrorKind::Cancelled)) return err;
  auto st = s.prepare("PRAGMA quick_check(1)");
  if (!st) return err;
  auto row = st->step();
  if (!row) return row.error().is(ErrorKind::Cancelled) ? err : Error{row.error().message, err.kind};
  if (*row && st->text(0) == "ok") return err;
  return Error{sqlite3_errstr(SQLITE_CORRUPT), err.kind};
}

}  // namespace

Status App::State::writeVerifiedSnapshot(const std::string& finalPath) {
  return writeVerifiedSnapshot(finalPath, ctx_);
}

Status App::State::writeVerifiedSnapshot(const std::string& finalPath, std::stop_token token) {
  std::lock_guard one(backupWriteMu_);
  auto s = db_->session(std::move(token));
  return writeVerifiedSnapshotHeld(*s, finalPath);
}

Status App::State::writeVerifiedSnapshotHeld(Session& s, const std::string& finalPath) {
  const std::string tmp = finalPath + ".tmp";  // "….sqlite.tmp", removed at the next start
  removeQuietly(tmp);  // left by an earlier attempt that could not finish
  if (auto r = createOwnerOnlyFile(tmp); !r) return wrap("create backup", r.error());
  ScopeGuard dropTmp([&] { removeQuietly(tmp); });  // on every failure below
  if (auto r = snapshotTo(s, tmp); !r) {
    removeQuietly(tmp + "-journal");  // a copy that failed writing can leave its journal
    return wrap("create backup", snapshotError(s, r.error()));
  }
  // The copy was written just now by this process and is read unbounded, as before a quit.
  if (auto r = verifySQLiteFile(tmp); !r)
    return wrap("verify backup", r.error());
  if (::rename(tmp.c_str(), finalPath.c_str()) != 0) {
    int err = errno;
    return wrap("finish backup", osError("rename", tmp + " " + finalPath, err).error());
  }
  dropTmp.dismiss();
  syncFolder(fs::path(finalPath).parent_path().string());
  return {};
}

Result<std::string> App::CreateBackup() {
  const std::string dir = state_->backupDirectory();
  HB_TRY(makeBackupFolder(dir));
  std::string target = (fs::path(dir) / backupFileName(BackupKind::Manual, state_->now())).string();
  HB_TRY(state_->writeVerifiedSnapshot(target));
  return target;
}

Status App::State::createAutomaticBackup() {
  return createAutomaticBackup(ctx_);
}

Status App::State::createAutomaticBackup(std::stop_token token) {
  const std::string dir = backupDirectory();
  if (auto r = makeBackupFolder(dir); !r) return r;
  const Instant now = clock_();
  const std::string today = (fs::path(dir) / backupFileName(BackupKind::Automatic, now)).string();
  struct stat st{};
  if (::stat(today.c_str(), &st) != 0) {
    if (errno != ENOENT) return osError("stat", today, errno);
    if (auto r = writeVerifiedSnapshot(today, std::move(token)); !r) return r;
  } else if (auto r = verifySQLiteFile(today, snapshotReadBound(ctx_)); !r) {
    // Bounded like the snapshot statements, by the application's context: quitting interrupts
    // it, a stop of the schedule alone lets the run finish.
    // Left in place for the user to look at; pruning waits for a sound copy.
    return wrap("daily backup exists but failed verification", r.error());
  }
  return pruneAutomaticBackups(dir, now);
}

Result<std::vector<BackupInfo>> App::ListBackups() {
  const std::string dir = state_->backupDirectory();
  HB_TRY(makeBackupFolder(dir));
  auto names = readFolderNames(dir);
  if (!names) return std::unexpected(names.error());
  struct Listed {
    BackupInfo info;
    Instant modified;
  };
  std::vector<Listed> listed;
  for (const auto& name : *names) {
    if (!name.ends_with(kSuffix)) continue;
    auto entry = inspect(dir, name);
    if (!entry) return std::unexpected(entry.error());
    // A backup is a file: no folder, FIFO, device or socket, nor a link to one (a link to a
    // file is listed with the file's time and size).
    if (S_ISLNK(entry->info.st_mode) && ::stat(entry->path.c_str(), &entry->info) != 0) continue;
    if (!S_ISREG(entry->info.st_mode)) continue;
    Instant modified{seconds{entry->info.st_mtim.tv_sec} + nanoseconds{entry->info.st_mtim.tv_nsec}};
    listed.push_back({BackupInfo{name, localRFC3339(modified),
                                 static_cast<int64_t>(entry->info.st_size), backupKindLabel(name)},
                      modified});
  }
  // Newest first by the instant itself: local texts on both sides of a daylight-saving change
  // do not sort in time order.
  std::stable_sort(listed.begin(), listed.end(), [](const Listed& a, const Listed& b) {
    return a.modified > b.modified;
  });
  std::vector<BackupInfo> out;
  out.reserve(listed.size());
  for (auto& l : listed) out.push_back(std::move(l.info));
  return out;
}

}  // namespace hb
