#pragma once
// Process start-up shared by the desktop app and the development host: the data folder, the
// log file and the service.

#include <spdlog/logger.h>
#include <spdlog/sinks/sink.h>

#include <memory>
#include <optional>
#include <string>

#include "app/app.hpp"
#include "core/stored_names.hpp"

namespace hb {

inline constexpr const char* kDataFolder = "Hourbeacon";
inline constexpr const char* kLogName = "hourbeacon.log";
inline constexpr uintmax_t kLogRotateBytes = 5242880;
// The service's line header: "2025/01/31 14:05:09 message", in UTC.
inline constexpr const char* kServiceLogPattern = "%Y/%m/%d %H:%M:%S %v";

// $XDG_CONFIG_HOME, else ~/.config.
Result<std::string> userConfigDir();

// The data folder inside the configuration folder; moves the former folder there once.
Result<std::string> resolveAppDataDir(const std::string& configDir);

// Creates the folder and its parents, owner-only.
Status makeOwnerOnlyDir(const std::string& dir);

// Takes group and other access away from an existing data folder (a folder left 0777 by
// another tool holds the database and the log). Returns the former permission bits when it
// changed them, nothing when the folder was owner-only already.
Result<std::optional<unsigned>> restrictDataDirToOwner(const std::string& dir);

// Moves a log of 5 MiB or more to ".previous", then opens the log for appending (0600).
Result<std::shared_ptr<spdlog::sinks::sink>> openLogFile(const std::string& logPath);

// The service's line format, "2025/01/31 14:05:09 message", in UTC.
std::shared_ptr<spdlog::logger> makeServiceLogger(std::shared_ptr<spdlog::sinks::sink> sink);

struct Started {
  std::string dataDir;
  std::shared_ptr<spdlog::sinks::sink> logSink;
  std::unique_ptr<App> app;
  // The data folder's permission bits before start-up made it owner-only.
  std::optional<unsigned> dataDirModeBefore;
};

// The first half of startServiceOrExit: the data folder and the log (the default logger), but
// neither the "Hourbeacon starting" line nor the database, so that a start that finds another
// instance running can end without touching the live file.
Started openDataFolderOrExit(const std::string& dataDir = {});

// The second half: "Hourbeacon starting", then NewApp with the given clock.
void openServiceOrExit(Started& started, Clock clock = systemNow);

// Start-up up to the service: data folder, log, "Hourbeacon starting", NewApp. When dataDir
// is given it is used as the data folder as it is. A failure is written (to standard error
// before the log is open, to the log after) and the process exits with status 1.
Started startServiceOrExit(const std::string& dataDir = {}, Clock clock = systemNow);

}  // namespace hb
