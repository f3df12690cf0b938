#pragma once
// The shell's structured log: key=value lines written into the service's log file.
//   time=2025-01-31T14:05:09.123Z level=DEBUG msg="bridge call" method=GetSettings ok=true ms=2

#include <spdlog/logger.h>
#include <spdlog/sinks/sink.h>

#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

namespace hb::shell {

// One attribute of a line. Values are text; numbers and flags are turned into text by the
// constructors so that a call site reads like the line it writes.
struct Attr {
  Attr(std::string_view k, std::string_view v) : key(k), value(v) {}
  Attr(std::string_view k, const char* v) : key(k), value(v ? v : "") {}
  Attr(std::string_view k, const std::string& v) : key(k), value(v) {}
  Attr(std::string_view k, bool v) : key(k), value(v ? "true" : "false") {}
  Attr(std::string_view k, int v) : key(k), value(std::to_string(v)) {}
  Attr(std::string_view k, long v) : key(k), value(std::to_string(v)) {}
  Attr(std::string_view k, long long v) : key(k), value(std::to_string(v)) {}
  Attr(std::string_view k, unsigned v) : key(k), value(std::to_string(v)) {}
  Attr(std::string_view k, unsigned long v) : key(k), value(std::to_string(v)) {}
  Attr(std::string_view k, double v);

  std::string key;
  std::string value;
};

using Attrs = std::initializer_list<Attr>;

// A value as it stands in a line: bare when it is a plain word, otherwise a double-quoted
// string with JSON escapes (empty values, spaces, quotes, '=' and control characters).
std::string formatValue(std::string_view value);

// "level=INFO msg=\"...\" key=value ..." — everything after the time stamp.
std::string formatRecord(spdlog::level::level_enum level, std::string_view msg, Attrs attrs);

// The one formatter of the shared log sink: lines of the shell's logger get the key=value
// header, every other line keeps the service's "2025/01/31 14:05:09 message" form (UTC).
class LineFormatter : public spdlog::formatter {
 public:
  LineFormatter();
  void format(const spdlog::details::log_msg& msg, spdlog::memory_buf_t& dest) override;
  std::unique_ptr<spdlog::formatter> clone() const override;

 private:
  std::unique_ptr<spdlog::formatter> service_;
  std::unique_ptr<spdlog::formatter> shell_;
};

inline constexpr std::string_view kShellLoggerName = "shell";

class Log {
 public:
  // Writes through the given sink (the service's open log file), whose formatter it replaces
  // by LineFormatter. The shell logs from DEBUG on.
  explicit Log(std::shared_ptr<spdlog::sinks::sink> sink);

  void debug(std::string_view msg, Attrs attrs = {}) { write(spdlog::level::debug, msg, attrs); }
  void info(std::string_view msg, Attrs attrs = {}) { write(spdlog::level::info, msg, attrs); }
  void warn(std::string_view msg, Attrs attrs = {}) { write(spdlog::level::warn, msg, attrs); }
  void error(std::string_view msg, Attrs attrs = {}) { write(spdlog::level::err, msg, attrs); }

  void write(spdlog::level::level_enum level, std::string_view msg, Attrs attrs);

 private:
  std::shared_ptr<spdlog::logger> logger_;
};

}  // namespace hb::shell
