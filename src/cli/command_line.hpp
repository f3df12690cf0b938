#pragma once
// The command line's grammar: which command, its words and its flag. Reading it touches
// nothing, so a usage error costs no lock and no database.

#include <string>
#include <vector>

#include "core/error.hpp"

namespace hb::cli {

enum class Verb { App, Help, Version, Status, Start, Pause, Resume, Stop, Toggle, Projects };

struct Command {
  Verb verb = Verb::App;
  bool json = false;        // print the bridge's value as it writes it
  std::string project;      // start: a name, a name's beginning or an id
  std::string description;  // start, stop
};

// The words after the program's name; none starts the app. A usage error is Invalid with the
// reason (`unknown command "frob"`).
Result<Command> parseCommandLine(const std::vector<std::string>& args);

// The --help text.
std::string helpText();

}  // namespace hb::cli
