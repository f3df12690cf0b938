/*
 * Builds the shell's key=value log lines and sends every line of the shared sink through one
 * formatter that picks its header by logger name. Log::write renders the record with formatRecord
 * and hands it to spdlog as one preformatted string. LineFormatter then prefixes the shell's UTC
 * time stamp when the logger is the shell's, or applies the service's pattern otherwise.
 */
#include "gtkhost/shell_log.hpp"

#include "startup/startup.hpp"

#include <spdlog/pattern_formatter.h>

#include <cstdio>
#include <nlohmann/json.hpp>

namespace hb::shell {

Attr::Attr(std::string_view k, double v) : key(k) {
  char buf[32];
  // %g keeps six significant digits: 2.5 gives "2.5", 1234567.0 gives "1.23457e+06".
  std::snprintf(buf, sizeof buf, "%g", v);
  value = buf;
}

namespace {

bool needsQuotes(std::string_view value) {
  if (value.empty()) return true;
  // Every byte up to and including space, plus DEL, quote, '=' and backslash, forces quoting;
  // bytes from 0x80 up pass, so a plain UTF-8 word stays bare.
  for (unsigned char c : value)
    if (c <= ' ' || c == '"' || c == '=' || c == '\\' || c == 0x7f) return true;
  return false;
}

std::string_view levelName(spdlog::level::level_enum level) {
  switch (level) {
    // Trace has no name of its own here and reads as DEBUG; critical and off fall to ERROR.
    case spdlog::level::trace:
    case spdlog::level::debug:
      return "DEBUG";
    case spdlog::level::info:
      return "INFO";
    case spdlog::level::warn:
      return "WARN";
    default:
      return "ERROR";
  }
}

}  // namespace

std::string formatValue(std::string_view value) {
  if (!needsQuotes(value)) return std::string(value);
  // Invalid UTF-8 is replaced rather than refused: a log line must always be written.
  return nlohmann::json(std::string(value))
      .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string formatRecord(spdlog::level::level_enum level, std::string_view msg, Attrs attrs) {
  std::string out = "level=";
  out += levelName(level);
  out += " msg=";
  out += formatValue(msg);
  for (const auto& a : attrs) {
    out += ' ';
    out += a.key;
    out += '=';
    out += formatValue(a.value);
  }
  return out;
}

namespace {
constexpr const char* kShellPattern = "time=%Y-%m-%dT%H:%M:%S.%eZ %v";
}  // namespace

LineFormatter::LineFormatter()
    : service_(std::make_unique<spdlog::pattern_formatter>(kServiceLogPattern,
                                                           spdlog::pattern_time_type::utc)),
      shell_(std::make_unique<spdlog::pattern_formatter>(kShellPattern,
                                                         spdlog::pattern_time_type::utc)) {}

void LineFormatter::format(const spdlog::details::log_msg& msg, spdlog::memory_buf_t& dest) {
  std::string_view name(msg.logger_name.data(), msg.logger_name.size());
  (name == kShellLoggerName ? shell_ : service_)->format(msg, dest);
}

std::unique_ptr<spdlog::formatter> LineFormatter::clone() const {
  // A clone builds its two pattern formatters afresh rather than copying them.
  return std::make_unique<LineFormatter>();
}

Log::Log(std::shared_ptr<spdlog::sinks::sink> sink) {
  // A pattern set on a logger is set on its sinks, and this sink is shared with the service's
  // logger: the header is chosen per line by the sink's formatter instead.
  sink->set_formatter(std::make_unique<LineFormatter>());
  logger_ = std::make_shared<spdlog::logger>(std::string(kShellLoggerName), std::move(sink));
  logger_->set_level(spdlog::level::debug);
  logger_->flush_on(spdlog::level::debug);
}

void Log::write(spdlog::level::level_enum level, std::string_view msg, Attrs attrs) {
  // The level check comes first, so a line below the logger's level costs no formatting.
  if (!logger_->should_log(level)) return;
  logger_->log(level, "{}", formatRecord(level, msg, attrs));
}

}  // namespace hb::shell
