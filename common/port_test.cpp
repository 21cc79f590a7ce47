/*
 * Runs parsePort over a table of texts, each paired with the port it must give, or with none when
 * the text is not wholly a decimal number up to 65535.
 */
#include "common/port.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string_view>

namespace talvane {
namespace {

TEST(ParsePort, WholeDecimalNumbersInRange) {
  struct Case {
    std::string_view text;
    std::optional<std::uint16_t> port;
  };
  // The last literal is split so that \0 and 1 do not merge into one octal escape; parsing stops
  // at the NUL, short of the end.
  const Case cases[] = {
      {"0", 0},
      {"1", 1},
      {"1812", 1812},
      {"65535", 65535},
      {"08080", 8080},
      {"65536", std::nullopt},
      {"4294967297", std::nullopt},  // wraps to 1 if narrowed
      {"-1", std::nullopt},
      {"+80", std::nullopt},
      {"", std::nullopt},
      {" 80", std::nullopt},
      {"80 ", std::nullopt},
      {"80x", std::nullopt},
      {"0x50", std::nullopt},
      {"1e3", std::nullopt},
      {std::string_view("80\0"
                        "1",
                        4),
       std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(parsePort(c.text), c.port) << '"' << c.text << '"';
  }
}

}  // namespace
}  // namespace talvane
