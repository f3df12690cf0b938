#pragma once
// Carrying out a command: as one bridge call in the running app over the instance socket, or,
// when no app runs, on the database itself under the instance lock. Either, never both: the
// socket is tried only while another process holds the lock, and a call that reached the app
// is never repeated here.

#include <chrono>
#include <iosfwd>
#include <string>
#include <vector>

#include "app/app.hpp"
#include "cli/command_line.hpp"

namespace hb::cli {

inline constexpr int kExitOk = 0;
inline constexpr int kExitRefused = 1;
inline constexpr int kExitUsage = 2;

struct RunOptions {
  // The data folder; empty: the user's, found as the app finds it.
  std::string dataDir;
  // The service's clock when the command opens the database itself, and the clock the
  // printed elapsed time is counted on.
  Clock clock = systemNow;
  // How long a lock held by a process that does not answer yet (an app starting up or
  // quitting) is tried again, lock first, then the socket.
  std::chrono::milliseconds reachFor{3000};
  // How long the running app may take to answer one call.
  std::chrono::milliseconds answerWait{30000};
};

// Runs a parsed command (not Verb::App) and returns the exit status; what it prints goes to
// out, a refusal's text to err.
int runCommand(const Command& command, const RunOptions& options, std::ostream& out,
               std::ostream& err);

// Parses and runs the words after the program's name (at least one); a usage error is
// written to err with a pointer to --help, status 2.
int runCommandLine(const std::vector<std::string>& args, const RunOptions& options,
                   std::ostream& out, std::ostream& err);

}  // namespace hb::cli
