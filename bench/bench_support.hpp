#pragma once
// What the benchmark programs share beside the generated data.

#include <spdlog/sinks/null_sink.h>
#include <spdlog/spdlog.h>

#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>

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
