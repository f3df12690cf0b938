#pragma once
// What the benchmark programs share beside the generated data.

#include <benchmark/benchmark.h>
#include <spdlog/sinks/null_sink.h>
#include <spdlog/spdlog.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "desktop/desktop.hpp"

namespace bench {

// A logger that writes nothing, so that logging stays out of the timings.
inline std::shared_ptr<spdlog::logger> quietLogger() {
  static auto logger =
      std::make_shared<spdlog::logger>("bench", std::make_shared<spdlog::sinks::null_sink_mt>());
  return logger;
}

// Ends the program with a message naming it.
[[noreturn]] inline void die(const char* program, const std::string& what) {
  std::cerr << program << ": " << what << "\n";
  std::exit(1);
}

// Reads this program's own options, --entries=N and --data=FOLDER, and hands the rest to
// Google Benchmark; false when an option is unknown to both (the program then ends).
inline bool initialize(int argc, char** argv, int64_t& entries, std::filesystem::path& data) {
  std::vector<char*> rest;
  for (int i = 0; i < argc; ++i) {
    std::string_view arg = argv[i];
    if (arg.starts_with("--entries="))
      entries = std::stoll(std::string(arg.substr(10)));
    else if (arg.starts_with("--data="))
      data = std::string(arg.substr(7));
    else
      rest.push_back(argv[i]);
  }
  int restCount = static_cast<int>(rest.size());
  benchmark::Initialize(&restCount, rest.data());
  return !benchmark::ReportUnrecognizedArguments(restCount, rest.data());
}

// Answers every file dialog with one path; windows and events go nowhere.
class FixedDialogs : public hb::Desktop {
 public:
  std::string path;
  void setTimerWindowSize(int, int) override {}
  void showTimerWindow() override {}
  void hideTimerWindow() override {}
  void emitEvent(const std::string&) override {}
  hb::Result<std::string> saveFileDialog(const hb::SaveDialogOptions&) override { return path; }
  hb::Result<std::string> openFileDialog(const hb::OpenDialogOptions&) override { return path; }
  hb::Status openURL(const std::string&) override { return {}; }
  void quit() override {}
};

}  // namespace bench
