#pragma once
// Test support: a temporary folder, a service on a real database file with a fixed clock,
// a captured log and a desktop that records what the service asked of it. Tests reach the
// state behind App (connection, backup steps, the clock) through stateOf and StateDoor.

#include <gtest/gtest.h>
#include <spdlog/sinks/ostream_sink.h>

#include <filesystem>
#include <memory>
#include <mutex>
#include <set>
#include <source_location>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/app.hpp"
#include "app/state_door.hpp"
#include "bridge/envelope.hpp"
#include "bridge/methods.hpp"
#include "store/database.hpp"
#include "support/in_zone.hpp"

namespace hb::test {

// Under AddressSanitizer or ThreadSanitizer the service runs ten to forty times slower. Suites
// whose point is a volume (a size limit, many generated rows, many random seeds) run it whole
// in the normal build and a smaller share of it, or none, under a sanitizer.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
inline constexpr bool kSanitized = true;
#else
inline constexpr bool kSanitized = false;
#endif

class TempDir {
 public:
  TempDir();
  ~TempDir();
  const std::filesystem::path& path() const { return path_; }
  std::string file(const std::string& name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

// A clock the test moves by hand.
struct FakeClock {
  Instant now;
  explicit FakeClock(std::string_view start = "2025-01-31T14:05:09Z");
  void advance(std::chrono::nanoseconds d) { now += d; }
  void set(std::string_view rfc3339);
  Clock fn() {
    return [this] { return now; };
  }
};

class RecordingDesktop : public Desktop {
 public:
  struct State {
    bool visible = false;
    int width = 320, height = 140;
  };
  void setTimerWindowSize(int w, int h) override;
  void showTimerWindow() override;
  void hideTimerWindow() override;
  void emitEvent(const std::string& name) override;
  Result<std::string> saveFileDialog(const SaveDialogOptions& options) override;
  Result<std::string> openFileDialog(const OpenDialogOptions& options) override;
  Result<std::string> chooseFolder(const std::string& title) override;
  Status openURL(const std::string& url) override;
  void quit() override;

  State timer() const;
  std::vector<std::string> calls() const;  // "size 440x96", "show", "hide", "event timer:changed"
  int events() const;
  void clear();

  // Scripted dialog answers, taken in order; an empty queue answers "cancelled". An answer
  // that starts with "error:" is returned as an error with the text after the colon (the
  // GTK shell reports a cancelled dialog as "error:cancelled by user").
  std::vector<std::string> dialogAnswers;
  // The options of the last save and open dialog.
  SaveDialogOptions lastSave;
  OpenDialogOptions lastOpen;
  std::string lastFolderTitle;

 private:
  Result<std::string> nextAnswer();
  mutable std::mutex mu_;
  State state_;
  std::vector<std::string> calls_;
};

// A service on a fresh database in a temporary folder.
class ServiceTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // The lines logged since the start (or the last clearLog), without their time prefix.
  std::vector<std::string> logLines() const;
  void clearLog();

  // Helpers that must succeed.
  Project makeProject(const std::string& name, std::optional<int64_t> rate = std::nullopt);
  Entry makeEntry(const std::string& projectId, const std::string& start, const std::string& end,
                  int64_t rate = 7500, const std::string& description = "");
  // Runs one SQL query and returns the first column of the first row as text; the second form
  // binds one value to ?1.
  std::string scalar(const std::string& sql);
  std::string scalar(const std::string& sql, const std::string& param);
  int64_t count(const std::string& table);

  TempDir dir;
  FakeClock clock;
  std::shared_ptr<std::ostringstream> logText = std::make_shared<std::ostringstream>();
  std::unique_ptr<App> app;
};

// A call the way the hosts make it: through bridge::dispatchText, its reply envelope written
// as text and read back; the value, or the error with its text, kind and field.
Result<Json> callBridge(App& app, const std::string& method, const Json& args);

// A service test that calls through the method table, with one project "Alpha" made first.
class BridgeServiceTest : public ServiceTest {
 protected:
  void SetUp() override;
  Result<Json> call(const std::string& method, const Json& args);
  Project project;
};

// The names of the files in a folder; none when the folder is missing.
inline std::set<std::string> namesIn(const std::filesystem::path& dir) {
  std::set<std::string> out;
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(dir, ec))
    out.insert(e.path().filename().string());
  return out;
}

inline std::string repeat(std::string_view s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

// The value of a result that must succeed; otherwise the test fails with the error's text.
template <typename T>
T must(Result<T> r, std::source_location loc = std::source_location::current()) {
  if (!r) {
    ADD_FAILURE_AT(loc.file_name(), static_cast<int>(loc.line())) << r.error().message;
    throw std::runtime_error(r.error().message);
  }
  return std::move(*r);
}
inline void must(Status r, std::source_location loc = std::source_location::current()) {
  if (!r) {
    ADD_FAILURE_AT(loc.file_name(), static_cast<int>(loc.line())) << r.error().message;
    throw std::runtime_error(r.error().message);
  }
}

// The error text of a result that must fail.
template <typename T>
std::string errorOf(const std::expected<T, Error>& r) {
  return r ? std::string("<succeeded>") : r.error().message;
}

}  // namespace hb::test
