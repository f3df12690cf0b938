/*
 * Turns the words after the program's name into a Command without touching any state. The first
 * word picks the verb: help and version are checked by hand, and every other command is looked up
 * in a fixed grammar table giving its word limits and whether --json applies. The remaining words
 * are then split into options and plain words and counted against that entry.
 */
#include "cli/command_line.hpp"

#include <array>

#include "core/quoting.hpp"

namespace hb::cli {

namespace {

struct Grammar {
  std::string_view word;
  Verb verb;
  // The limits count plain words only, not options or the "--" marker. For example, start takes
  // one or two (project, description), and stop takes zero or one.
  size_t minWords;  // after the command
  size_t maxWords;
  bool json;        // whether --json applies
};

constexpr std::array kGrammar = {
    Grammar{"status", Verb::Status, 0, 0, true},   Grammar{"start", Verb::Start, 1, 2, true},
    Grammar{"pause", Verb::Pause, 0, 0, true},     Grammar{"resume", Verb::Resume, 0, 0, true},
    Grammar{"stop", Verb::Stop, 0, 1, true},       Grammar{"toggle", Verb::Toggle, 0, 0, true},
    Grammar{"projects", Verb::Projects, 0, 0, true},
};

}  // namespace

Result<Command> parseCommandLine(const std::vector<std::string>& args) {
  Command c;
  // No words at all leave the default verb, App.
  if (args.empty()) return c;
  const std::string& first = args.front();
  if (first == "--help" || first == "-h" || first == "help") {
    if (args.size() > 1) return fail(ErrorKind::Invalid, "--help takes no arguments");
    c.verb = Verb::Help;
    return c;
  }
  if (first == "--version") {
    if (args.size() > 1) return fail(ErrorKind::Invalid, "--version takes no arguments");
    c.verb = Verb::Version;
    return c;
  }
  const Grammar* g = nullptr;
  for (const auto& candidate : kGrammar)
    if (candidate.word == first) g = &candidate;
  if (!g) return fail(ErrorKind::Invalid, "unknown command " + quote(first));
  c.verb = g->verb;

  std::vector<std::string> words;
  bool optionsEnded = false;
  for (size_t i = 1; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (!optionsEnded && a == "--") {
      optionsEnded = true;
    } else if (!optionsEnded && a == "--json" && g->json) {
      c.json = true;
    } else if (!optionsEnded && a.size() > 1 && a[0] == '-') {
      return fail(ErrorKind::Invalid, std::string(g->word) + ": unknown option " + quote(a));
    } else {
      words.push_back(a);
    }
  }
  // Only start has a nonzero minimum, which is why the message speaks of a project.
  if (words.size() < g->minWords)
    return fail(ErrorKind::Invalid, std::string(g->word) + ": a project is needed");
  if (words.size() > g->maxWords)
    return fail(ErrorKind::Invalid,
                std::string(g->word) + ": unexpected argument " + quote(words[g->maxWords]));
  if (c.verb == Verb::Start) {
    c.project = words[0];
    if (words.size() > 1) c.description = words[1];
  } else if (!words.empty()) {
    c.description = words[0];
  }
  return c;
}

std::string helpText() {
  return "Usage: hourbeacon [COMMAND]\n"
         "\n"
         "Without a command, starts the Hourbeacon app (or shows its window).\n"
         "\n"
         "Commands:\n"
         "  status [--json]               show the running or paused timer\n"
         "  start PROJECT [DESCRIPTION]   start a timer; PROJECT is the exact name, the\n"
         "                                unique beginning of a name (any case) or an id\n"
         "  pause                         pause the running timer\n"
         "  resume                        resume the paused timer\n"
         "  stop [DESCRIPTION]            stop the timer and save its time\n"
         "  toggle                        pause, resume, or start the last used project\n"
         "  projects [--json]             list the active projects\n"
         "  --help                        show this text\n"
         "  --version                     show the version\n"
         "\n"
         "When the app runs, the command is carried out by it and its windows follow.\n"
         "\"--\" ends the options, for a name that begins with \"-\".\n"
         "\n"
         "Exit status: 0 done, 1 refused (the reason on standard error), 2 usage error.\n";
}

}  // namespace hb::cli
