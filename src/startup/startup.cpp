/*
 * Prepares the process for the service. It finds or moves the data folder, makes it owner-only,
 * opens the log as spdlog's default logger, and then opens the app's database.
 * openDataFolderOrExit must run before openServiceOrExit, because the second relies on the default
 * logger and on the Started fields the first fills in. A failure before the logger exists is
 * printed to standard error with a local-time stamp, and a later failure goes to the log; either
 * way the process exits with status 1.
 */
#include "startup/startup.hpp"

#include <fcntl.h>
#include <spdlog/sinks/basic_file_sink.h>
#include <spdlog/spdlog.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>

namespace fs = std::filesystem;

namespace hb {

Result<std::string> userConfigDir() {
  // $XDG_CONFIG_HOME counts only when it is set, non-empty and absolute; a relative value falls
  // back to $HOME/.config.
  if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg && xdg[0] == '/') return xdg;
  const char* home = std::getenv("HOME");
  if (!home || !*home)
    return fail(ErrorKind::Internal, "neither $XDG_CONFIG_HOME nor $HOME are defined");
  return std::string(home) + "/.config";
}

Result<std::string> resolveAppDataDir(const std::string& configDir) {
  fs::path dir = fs::path(configDir) / kDataFolder;
  fs::path former = fs::path(configDir) / kFormerDataFolder;
  std::error_code ec;
  (void)fs::symlink_status(dir, ec);
  if (!ec) return dir.string();
  // Any stat failure other than absence is reported instead of being treated as no folder.
  if (ec != std::errc::no_such_file_or_directory)
    return fail(ErrorKind::Internal, "stat " + dir.string() + ": " + ec.message());
  (void)fs::symlink_status(former, ec);
  // When neither folder exists, the new path is returned without being created; makeOwnerOnlyDir
  // creates it later.
  if (ec == std::errc::no_such_file_or_directory) return dir.string();
  if (ec) return fail(ErrorKind::Internal, "stat " + former.string() + ": " + ec.message());
  // Reached only when the new folder is absent, so an existing data folder is never overwritten by
  // the former one.
  fs::rename(former, dir, ec);
  if (ec)
    return fail(ErrorKind::Internal,
                "rename " + former.string() + " " + dir.string() + ": " + ec.message());
  return dir.string();
}

Status makeOwnerOnlyDir(const std::string& dir) {
  std::error_code ec;
  fs::path p(dir);
  fs::path partial;
  // Walks the path one component at a time, like mkdir -p, and skips the root. Example: "/a/b"
  // yields "/" (skipped), then "/a", then "/a/b".
  for (const auto& part : p) {
    partial /= part;
    if (partial == p.root_path()) continue;
    // Folders that already exist keep their mode here; only a folder this loop creates is forced
    // to 0700.
    if (::mkdir(partial.c_str(), 0700) == 0) {
      // The umask may have taken bits away; a new folder is owner-only whatever it says.
      if (::chmod(partial.c_str(), 0700) != 0)
        return fail(ErrorKind::Internal, "chmod " + partial.string() + ": " + std::strerror(errno));
    } else if (errno != EEXIST) {
      return fail(ErrorKind::Internal, "mkdir " + partial.string() + ": " + std::strerror(errno));
    }
  }
  // mkdir also reports EEXIST for a file of that name, so this check catches a final component
  // that is not a directory.
  if (!fs::is_directory(p, ec))
    return fail(ErrorKind::Internal, "mkdir " + dir + ": not a directory");
  return {};
}

Result<std::optional<unsigned>> restrictDataDirToOwner(const std::string& dir) {
  struct stat st {};
  // lstat does not follow links, so a symlink at the data path is refused as not a directory.
  if (::lstat(dir.c_str(), &st) != 0)
    return fail(ErrorKind::Internal, "stat " + dir + ": " + std::strerror(errno));
  if (!S_ISDIR(st.st_mode)) return fail(ErrorKind::Internal, "mkdir " + dir + ": not a directory");
  // Example: mode 0755 has group and other bits 055, so chmod gets 0755 & 07700 = 0700 and 0755 is
  // returned. Mode 0700 returns an empty optional with no chmod. Special bits and owner bits are
  // kept.
  const unsigned former = st.st_mode & 07777;
  if ((former & 077) == 0) return std::optional<unsigned>();
  if (::chmod(dir.c_str(), former & 07700) != 0)
    return fail(ErrorKind::Internal, "chmod " + dir + ": " + std::strerror(errno));
  return std::optional<unsigned>(former);
}

Result<std::shared_ptr<spdlog::sinks::sink>> openLogFile(const std::string& logPath) {
  struct stat st {};
  // Rotation happens only here, when the log is opened. A log of kLogRotateBytes or more replaces
  // any earlier ".previous"; if stat fails, for example because there is no log yet, the file is
  // simply created.
  if (::stat(logPath.c_str(), &st) == 0 && static_cast<uintmax_t>(st.st_size) >= kLogRotateBytes) {
    std::string previous = logPath + ".previous";
    // A missing ".previous" is not an error.
    if (::unlink(previous.c_str()) != 0 && errno != ENOENT)
      return fail(ErrorKind::Internal, "remove " + previous + ": " + std::strerror(errno));
    if (::rename(logPath.c_str(), previous.c_str()) != 0)
      return fail(ErrorKind::Internal,
                  "rename " + logPath + " " + previous + ": " + std::strerror(errno));
  }
  // Create it owner-only before the sink opens it for appending.
  int fd = ::open(logPath.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return fail(ErrorKind::Internal, "open " + logPath + ": " + std::strerror(errno));
  ::close(fd);
  try {
    // The sink reopens the file by path, so the open above only sets the mode when it creates the
    // file. spdlog reports open failures by throwing spdlog_ex, which is turned into a Result
    // here.
    return std::shared_ptr<spdlog::sinks::sink>(
        std::make_shared<spdlog::sinks::basic_file_sink_mt>(logPath, false));
  } catch (const spdlog::spdlog_ex& e) {
    return fail(ErrorKind::Internal, std::string("open ") + logPath + ": " + e.what());
  }
}

std::shared_ptr<spdlog::logger> makeServiceLogger(std::shared_ptr<spdlog::sinks::sink> sink) {
  auto logger = std::make_shared<spdlog::logger>("hourbeacon", std::move(sink));
  logger->set_pattern(kServiceLogPattern, spdlog::pattern_time_type::utc);
  logger->set_level(spdlog::level::trace);
  // Every level is written, and each line is flushed as soon as it is logged.
  logger->flush_on(spdlog::level::trace);
  return logger;
}

namespace {

// Called only from openDataFolderOrExit, before the log file and the default logger exist.
[[noreturn]] void exitBeforeLog(const std::string& message) {
  // Same line format as the log, in local time, on standard error.
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y/%m/%d %H:%M:%S", &tm);
  std::cerr << stamp << ' ' << message << std::endl;
  std::exit(1);
}

}  // namespace

Started openDataFolderOrExit(const std::string& dataDirOverride) {
  // A write past the file-size limit (ulimit -f) would end the process; ignored, it fails
  // with EFBIG like a full disk, and the operation reports it and cleans up.
  std::signal(SIGXFSZ, SIG_IGN);
  Started out;
  if (dataDirOverride.empty()) {
    auto config = userConfigDir();
    if (!config) exitBeforeLog(config.error().message);
    auto dir = resolveAppDataDir(*config);
    if (!dir) exitBeforeLog(dir.error().message);
    out.dataDir = *dir;
  } else {
    // An override is used exactly as given, skipping the configuration-folder lookup and the move
    // of the former folder.
    out.dataDir = dataDirOverride;
  }
  // The folder is created first and then tightened, so a folder that already existed with a wide
  // mode is also made owner-only.
  if (auto r = makeOwnerOnlyDir(out.dataDir); !r) exitBeforeLog(r.error().message);
  auto tightened = restrictDataDirToOwner(out.dataDir);
  if (!tightened) exitBeforeLog(tightened.error().message);
  // Kept so that openServiceOrExit can report the change once the log is open.
  out.dataDirModeBefore = *tightened;
  auto sink = openLogFile((fs::path(out.dataDir) / kLogName).string());
  if (!sink) exitBeforeLog(sink.error().message);
  out.logSink = *sink;
  spdlog::set_default_logger(makeServiceLogger(out.logSink));
  return out;
}

void openServiceOrExit(Started& started, Clock clock) {
  auto logger = spdlog::default_logger();
  logger->info("Hourbeacon starting");
  // The former mode is printed as four octal digits, for example 0755.
  if (started.dataDirModeBefore)
    logger->info("data folder {} was accessible to others (mode {:04o}); now owner-only",
                 started.dataDir, *started.dataDirModeBefore);
  auto app = NewApp((fs::path(started.dataDir) / kDatabaseName).string(),
                    AppOptions{.logger = logger, .clock = std::move(clock)});
  if (!app) {
    // NewApp's failure is logged, and the process exits instead of returning a Started without an
    // app.
    logger->info("{}", app.error().message);
    std::exit(1);
  }
  started.app = std::move(*app);
}

Started startServiceOrExit(const std::string& dataDirOverride, Clock clock) {
  Started out = openDataFolderOrExit(dataDirOverride);
  openServiceOrExit(out, std::move(clock));
  return out;
}

}  // namespace hb
