// The shell's key=value lines and the service's lines share one log file.

#include "gtkhost/shell_log.hpp"

#include <gtest/gtest.h>
#include <spdlog/sinks/ostream_sink.h>

#include <regex>
#include <sstream>

#include "startup/startup.hpp"

namespace hb::shell {
namespace {

TEST(ShellLogValue, QuotesOnlyWhatWouldBreakTheLine) {
  struct Case {
    std::string in, out;
  };
  const Case cases[] = {
      {"GetActiveTimer", "GetActiveTimer"},
      {"true", "true"},
      {"app://localhost/?window=timer", "\"app://localhost/?window=timer\""},
      {"", "\"\""},
      {"bridge call", "\"bridge call\""},
      {"say \"hi\"", "\"say \\\"hi\\\"\""},
      {"a\nb", "\"a\\nb\""},
      {"tab\there", "\"tab\\there\""},
      {"back\\slash", "\"back\\\\slash\""},
      {"Zoë", "Zoë"},
  };
  for (const auto& c : cases) EXPECT_EQ(formatValue(c.in), c.out) << c.in;
}

TEST(ShellLogValue, InvalidUtf8IsReplacedNotThrown) {
  std::string bad = "x\xff y";
  std::string out;
  ASSERT_NO_THROW(out = formatValue(bad));
  EXPECT_EQ(out.front(), '"');
  EXPECT_EQ(out.find('\xff'), std::string::npos);
}

TEST(ShellLogRecord, LevelMessageThenAttributesInOrder) {
  EXPECT_EQ(formatRecord(spdlog::level::debug, "bridge call",
                         {{"method", "GetSettings"}, {"ok", true}, {"ms", 3}}),
            "level=DEBUG msg=\"bridge call\" method=GetSettings ok=true ms=3");
  EXPECT_EQ(formatRecord(spdlog::level::warn, "navigation refused", {{"uri", "file:///etc"}}),
            "level=WARN msg=\"navigation refused\" uri=file:///etc");
  EXPECT_EQ(formatRecord(spdlog::level::err, "stopped", {}), "level=ERROR msg=stopped");
  EXPECT_EQ(formatRecord(spdlog::level::info, "x", {{"err", "open database: locked"}}),
            "level=INFO msg=x err=\"open database: locked\"");
}

TEST(ShellLog, SharesTheSinkWithoutChangingTheServiceLines) {
  std::ostringstream out;
  auto sink = std::make_shared<spdlog::sinks::ostream_sink_mt>(out);
  auto service = makeServiceLogger(sink);
  Log shell(sink);

  service->info("Hourbeacon starting");
  shell.info("page loaded", {{"window", "main"}});
  shell.debug("bridge call", {{"method", "GetActiveTimer"}, {"ok", true}});
  service->info("timer.start requested project_id=\"p\"");

  std::istringstream lines(out.str());
  std::string l1, l2, l3, l4, extra;
  ASSERT_TRUE(std::getline(lines, l1) && std::getline(lines, l2) && std::getline(lines, l3) &&
              std::getline(lines, l4));
  EXPECT_FALSE(std::getline(lines, extra));
  const std::regex serviceLine(R"(^\d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2} (.*)$)");
  const std::regex shellLine(R"(^time=\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}\.\d{3}Z (level=.*)$)");
  std::smatch m;
  ASSERT_TRUE(std::regex_match(l1, m, serviceLine)) << l1;
  EXPECT_EQ(m[1], "Hourbeacon starting");
  ASSERT_TRUE(std::regex_match(l2, m, shellLine)) << l2;
  EXPECT_EQ(m[1], "level=INFO msg=\"page loaded\" window=main");
  ASSERT_TRUE(std::regex_match(l3, m, shellLine)) << l3;
  EXPECT_EQ(m[1], "level=DEBUG msg=\"bridge call\" method=GetActiveTimer ok=true");
  ASSERT_TRUE(std::regex_match(l4, m, serviceLine)) << l4;
  EXPECT_EQ(m[1], "timer.start requested project_id=\"p\"");
}

}  // namespace
}  // namespace hb::shell
