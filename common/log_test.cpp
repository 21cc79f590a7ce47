#include "common/log.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <regex>
#include <thread>
#include <vector>

namespace talvane::log {
namespace {

TEST(StandardLogger, PrefixesLocalDateAndTime) {
  std::vector<std::string> lines;
  // The view points into a string local to the logging call, so the line has to be copied to be
  // read later.
  ScopedCapture capture([&](std::string_view line) { lines.emplace_back(line); });
  printf("[Auth] host={} port={}", "127.0.0.1", 1812);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_TRUE(std::regex_match(
      lines[0],
      std::regex(R"(\d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2} \[Auth\] host=127\.0\.0\.1 port=1812\n)")))
      << lines[0];
}

// The prefix is made once a second per thread: a line written after the
// second has turned carries the new time, not the kept one.
TEST(StandardLogger, PrefixMovesOnWithTheClock) {
  std::vector<std::string> lines;
  ScopedCapture capture([&](std::string_view line) { lines.emplace_back(line); });
  print("first");
  // Read after the first print, so it is never earlier than the second in that line's prefix; once
  // the clock leaves it, the next prefix must differ.
  const std::time_t written = std::time(nullptr);
  while (std::time(nullptr) == written) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  print("second");
  ASSERT_EQ(lines.size(), 2u);
  // sizeof counts the literal's closing NUL, hence the - 1: 21 - 1 = 20 characters.
  constexpr std::size_t kPrefix = sizeof "YYYY/MM/DD HH:MM:SS " - 1;
  EXPECT_NE(lines[0].substr(0, kPrefix), lines[1].substr(0, kPrefix)) << lines[0] << lines[1];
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
      // Line and paragraph separators, and text that shows reversed.
      {"user=eve\u2028[Auth] forged\u2029", "user=eve\\u2028[Auth] forged\\u2029"},
      {"file\u202Etxt.exe", "file\\u202etxt.exe"},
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
  // The message is quoted because it holds spaces, while 1 is a plain word and stays bare.
  EXPECT_NE(lines[0].find("level=DEBUG msg=\"timeout, retrying\" attempt=1"), std::string::npos)
      << lines[0];
}

// A value from a peer or a form that would end the line in a viewer, or show
// what follows it reversed, stays inside its field.
TEST(StructuredLogger, FieldValuesWithLineSeparatorsOrBidiControlsAreQuotedAndEscaped) {
  std::vector<std::string> lines;
  ScopedCapture capture([&](std::string_view line) { lines.emplace_back(line); });
  Logger logger;
  logger.info("reply\u2028level=ERROR msg=forged",
              {{"user", "eve\u202Egnp.exe"}, {"nel", "a\u0085b"}});
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(
      lines[0].find(
          R"(msg="reply\u2028level=ERROR msg=forged" user="eve\u202egnp.exe" nel="a\u0085b")"),
      std::string::npos)
      << lines[0];
}

}  // namespace
}  // namespace talvane::log
