#include "common/log.hpp"

#include <gtest/gtest.h>

#include <regex>
#include <vector>

namespace talvane::log {
namespace {

TEST(StandardLogger, PrefixesLocalDateAndTime) {
  std::vector<std::string> lines;
  ScopedCapture capture([&](std::string_view line) { lines.emplace_back(line); });
  printf("[Auth] host={} port={}", "127.0.0.1", 1812);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_TRUE(std::regex_match(
      lines[0],
      std::regex(R"(\d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2} \[Auth\] host=127\.0\.0\.1 port=1812\n)")))
      << lines[0];
}

TEST(StructuredLogger, DefaultThresholdHidesDebug) {
  std::vector<std::string> lines;
  ScopedCapture capture([&](std::string_view line) { lines.emplace_back(line); });
  Logger logger;
  logger.debug("timeout, retrying", {{"attempt", "1"}});
  EXPECT_TRUE(lines.empty());

  logger.setThreshold(Level::Debug);
  logger.debug("timeout, retrying", {{"attempt", "1"}});
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("level=DEBUG msg=\"timeout, retrying\" attempt=1"), std::string::npos)
      << lines[0];
}

}  // namespace
}  // namespace talvane::log
