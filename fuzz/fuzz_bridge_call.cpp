// A bridge call as the development host and the desktop bridge receive it: the shared envelope
// reads the message ({"method": text, "args": array}, nesting bounded) and dispatches it through
// the method table against a real service on a scratch database. Any input must end in an
// answer (a value or an error text), never a crash.

#include <spdlog/logger.h>
#include <spdlog/sinks/null_sink.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "app/app.hpp"
#include "bridge/envelope.hpp"
#include "desktop/desktop.hpp"

namespace {

// Windows do nothing, dialogs are cancelled, links are not opened.
class QuietDesktop : public hb::Desktop {
 public:
  void setTimerWindowSize(int, int) override {}
  void showTimerWindow() override {}
  void hideTimerWindow() override {}
  void emitEvent(const std::string&) override {}
  hb::Result<std::string> saveFileDialog(const hb::SaveDialogOptions&) override {
    return std::string();
  }
  hb::Result<std::string> openFileDialog(const hb::OpenDialogOptions&) override {
    return std::string();
  }
  hb::Status openURL(const std::string&) override { return {}; }
  void quit() override {}
};

std::filesystem::path scratch;
// A project made at start: the text "@p" anywhere in the arguments stands for its id, so that
// entry and timer calls get past "Choose an active project." and into their real work.
std::string projectId;

void removeScratch() {
  std::error_code ec;
  if (!scratch.empty()) std::filesystem::remove_all(scratch, ec);
}

hb::App& service() {
  static QuietDesktop desktop;
  static std::unique_ptr<hb::App> app = [] {
    // Under $TMPDIR: fuzz/run points it at a folder of its own and empties it afterwards, since
    // a crashing or timed-out run never reaches the atexit handler.
    std::string folder =
        (std::filesystem::temp_directory_path() / "hb-fuzz-bridge-XXXXXX").string();
    if (!mkdtemp(folder.data())) std::abort();
    scratch = folder;
    std::atexit(removeScratch);
    auto logger =
        std::make_shared<spdlog::logger>("fuzz", std::make_shared<spdlog::sinks::null_sink_mt>());
    hb::AppOptions options;
    options.logger = logger;
    options.desktop = &desktop;
    auto opened = hb::NewApp((scratch / "tockly.sqlite").string(), std::move(options));
    if (!opened) {
      std::fprintf(stderr, "NewApp: %s\n", opened.error().message.c_str());
      std::abort();
    }
    hb::Project p;
    p.name = "Fuzz";
    auto saved = (*opened)->SaveProject(p);
    if (!saved) std::abort();
    projectId = saved->id;
    return std::move(*opened);
  }();
  return *app;
}

void substituteIds(hb::Json& v, int depth = 0) {
  if (depth > 8) return;
  if (v.is_string() && v.get_ref<const std::string&>() == "@p") {
    v = projectId;
  } else if (v.is_structured()) {
    for (auto& item : v) substituteIds(item, depth + 1);
  }
}

// Methods that write files outside the database are left to the crash and full-disk harnesses:
// thousands of snapshot files per second would measure the disk, not the decoding.
bool skipped(const std::string& method) { return method == "CreateBackup"; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  hb::App& app = service();
  std::string_view text(reinterpret_cast<const char*>(data), size);
  auto call = hb::bridge::parseCall(text);
  if (!call) {
    if (call.error().message.empty()) {
      std::fprintf(stderr, "parseCall: a refusal without a text\n");
      std::abort();
    }
    return 0;
  }
  if (!call->args.is_array()) {
    std::fprintf(stderr, "parseCall: arguments that are not an array\n");
    std::abort();
  }
  if (skipped(call->method)) return 0;
  substituteIds(call->args);
  auto result = hb::bridge::dispatchText(app, *call);
  if (!result && result.error().message.empty()) {
    std::fprintf(stderr, "%s: an error without a text\n", call->method.c_str());
    std::abort();
  }
  // The answer goes back as the hosts send it: an envelope that reads as JSON.
  const std::string reply = hb::bridge::envelopeText(result);
  if (!nlohmann::json::accept(reply)) {
    std::fprintf(stderr, "%s: a reply that is not JSON\n", call->method.c_str());
    std::abort();
  }
  return 0;
}
