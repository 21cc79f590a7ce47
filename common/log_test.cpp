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

TEST(StandardLogger, ControlCharactersInAMessageAreEscaped) {
  struct Case {
    std::string message;
    std::string written;
  };
  const Case cases[] = {
      {"user=eve\n2026/01/01 00:00:00 [Auth] forged",
       "user=eve\\n2026/01/01 00:00:00 [Auth] forged"},
      {"a\r\nb", "a\\r\\nb"},
      {"tab\there", "tab\\there"},
      {"\x1b[31mred\x1b[0m", "\\x1b[31mred\\x1b[0m"},
      {std::string("nul\0del\x7f", 8), "nul\\x00del\\x7f"},
      {"next line\xc2\x85", "next line\\u0085"},
      // Printable UTF-8, invalid bytes and backslashes stay as they are.
      {"Jürgen ✓ \xff back\\slash", "Jürgen ✓ \xff back\\slash"},
      // One final line feed is the caller's way to end the line.
      {"ends with a line feed\n", "ends with a line feed"},
      {"two\n\n", "two\\n"},
      {"", ""},
  };
  for (const auto& c : cases) {
    std::vector<std::string> lines;
    ScopedCapture capture([&](std::string_view line) { lines.emplace_back(line); });
    print(c.message);
    ASSERT_EQ(lines.size(), 1u) << c.message;
    const std::string& line = lines[0];
    EXPECT_EQ(line.substr(std::string_view("YYYY/MM/DD HH:MM:SS ").size()), c.written + "\n")
        << c.message;
    EXPECT_EQ(line.find_first_of("\r\n"), line.size() - 1) << line;
  }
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
