// A bridge call as the development host and the desktop bridge receive it: the request body is
// parsed, the envelope checked ({"method": text, "args": array}) and the method table decodes
// the arguments and runs the method against a real service on a scratch database. Any input
// must end in an answer (a value or an error text), never a crash.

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
#include "bridge/methods.hpp"
#include "desktop/desktop.hpp"
#include "known_faults.hpp"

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
    auto opened = hb::NewApp((scratch / "tockly.sqlite").string(), logger);
    if (!opened) {
      std::fprintf(stderr, "NewApp: %s\n", opened.error().message.c_str());
      std::abort();
    }
    (*opened)->desktop = &desktop;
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

// A rate large enough that seconds × rate leaves 64 bits (known fault "money-overflow").
bool holdsHugeRate(const std::string& method, const hb::Json& args) {
  constexpr int64_t kLargest = 100'000'000;  // cents per hour
  auto huge = [](const hb::Json& v) {
    if (v.is_number_unsigned()) return v.get<uint64_t>() > uint64_t(kLargest);
    if (v.is_number_integer()) return v.get<int64_t>() > kLargest;
    return false;  // not an integer: refused by the decoding
  };
  if (method == "UpdateSettings" && args.size() > 1 && huge(args[1])) return true;
  for (const auto& a : args)
    if (a.is_object() && a.contains("rateCents") && huge(a["rateCents"])) return true;
  return false;
}

// Methods that write files outside the database are left to the crash and full-disk harnesses:
// thousands of snapshot files per second would measure the disk, not the decoding.
bool skipped(const std::string& method) { return method == "CreateBackup"; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  hb::App& app = service();
  std::string_view text(reinterpret_cast<const char*>(data), size);
  if (hb::fuzz::known("deep-nesting") && hb::fuzz::nestingDepth(text) > 2000) return 0;
  // The same steps as the development host's /bridge/call handler.
  hb::Json body = hb::Json::parse(data, data + size, nullptr, /*allow_exceptions=*/false);
  if (body.is_discarded()) return 0;
  if (!body.is_object() || !body.contains("method") || !body["method"].is_string()) return 0;
  hb::Json args = body.contains("args") ? body["args"] : hb::Json::array();
  if (!args.is_array()) return 0;
  if (hb::fuzz::known("instant-range") && hb::fuzz::holdsYearOutsideInstants(args)) return 0;
  const std::string method = body["method"].get<std::string>();
  if (skipped(method)) return 0;
  if (hb::fuzz::known("money-overflow") && holdsHugeRate(method, args)) return 0;
  substituteIds(args);
  auto result = hb::MethodTable::instance().call(app, method, args);
  if (!result && result.error().message.empty()) {
    std::fprintf(stderr, "%s: an error without a text\n", method.c_str());
    std::abort();
  }
  // The answer is sent as JSON: it must serialise (invalid UTF-8 is replaced, not thrown).
  hb::Json answer = result ? hb::Json{{"ok", true}, {"value", std::move(*result)}}
                           : hb::Json{{"ok", false}, {"error", result.error().message}};
  (void)answer.dump(-1, ' ', false, hb::Json::error_handler_t::replace);
  return 0;
}
