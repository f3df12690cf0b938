#pragma once
// Process start-up shared by the desktop app and the development host: the data folder, the
// log file and the service.

#include <spdlog/logger.h>
#include <spdlog/sinks/sink.h>

#include <memory>
#include <string>

#include "app/app.hpp"

namespace hb {

inline constexpr const char* kDataFolder = "Hourbeacon";
inline constexpr const char* kFormerDataFolder = "TocklyTracker";
inline constexpr const char* kLogName = "hourbeacon.log";
inline constexpr const char* kDatabaseName = "tockly.sqlite";
inline constexpr uintmax_t kLogRotateBytes = 5242880;
// The service's line header: "2025/01/31 14:05:09 message", in UTC.
inline constexpr const char* kServiceLogPattern = "%Y/%m/%d %H:%M:%S %v";

// $XDG_CONFIG_HOME, else ~/.config.
Result<std::string> userConfigDir();

// The data folder inside the configuration folder; moves the former folder there once.
Result<std::string> resolveAppDataDir(const std::string& configDir);

// Creates the folder and its parents, owner-only.
Status makeOwnerOnlyDir(const std::string& dir);

// Moves a log of 5 MiB or more to ".previous", then opens the log for appending (0600).
Result<std::shared_ptr<spdlog::sinks::sink>> openLogFile(const std::string& logPath);

// The service's line format, "2025/01/31 14:05:09 message", in UTC.
std::shared_ptr<spdlog::logger> makeServiceLogger(std::shared_ptr<spdlog::sinks::sink> sink);

struct Started {
  std::string dataDir;
  std::shared_ptr<spdlog::sinks::sink> logSink;
  std::unique_ptr<App> app;
};

// Start-up up to the service: data folder, log, "Hourbeacon starting", NewApp. When dataDir
// is given it is used as the data folder as it is. A failure is written (to standard error
// before the log is open, to the log after) and the process exits with status 1.
Started startServiceOrExit(const std::string& dataDir = {});

}  // namespace hb
