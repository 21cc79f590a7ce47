#include "cli/command_line.hpp"

#include <gtest/gtest.h>

namespace talvane::cli {
namespace {

constexpr OptionSpec kSpecs[] = {{"host", true}, {"json", false}, {"attribute", true}};

TEST(ParseOptions, ValuesFlagsAndOperands) {
  const std::vector<std::string> args = {"--host",    "h1",          "FILE", "--json",
                                         "--host=h2", "--attribute", "A=1",  "--attribute=B=2",
                                         "--",        "--json"};
  auto options = parseOptions(args, kSpecs);
  ASSERT_TRUE(options) << options.error().text();
  EXPECT_EQ(options->value("host"), "h2");
  EXPECT_TRUE(options->has("json"));
  EXPECT_EQ(options->values("attribute"), (std::vector<std::string>{"A=1", "B=2"}));
  EXPECT_EQ(options->operands, (std::vector<std::string>{"FILE", "--json"}));
  EXPECT_FALSE(options->value("json-nothing"));
  // An empty value is a value: --host= gives "".
  const std::vector<std::string> empty = {"--host="};
  EXPECT_EQ(parseOptions(empty, kSpecs)->value("host"), "");
}

TEST(ParseOptions, RefusesWhatTheCommandDoesNotTake) {
  const struct {
    std::vector<std::string> args;
    const char* error;
  } cases[] = {
      {{"--secret", "s"}, "unknown option --secret"},
      {{"--host"}, "option --host needs a value"},
      {{"--json=yes"}, "option --json takes no value"},
  };
  for (const auto& c : cases) {
    auto options = parseOptions(c.args, kSpecs);
    ASSERT_FALSE(options) << c.error;
    EXPECT_EQ(options.error().text(), c.error);
  }
}

TEST(BoundedNumber, WholeNumbersInRangeOnly) {
  EXPECT_EQ(boundedNumber("port", "1812", 1, 65535), 1812);
  EXPECT_EQ(boundedNumber("port", "65535", 1, 65535), 65535);
  for (const char* bad :
       {"", "0", "65536", "-1", "+5", "18 12", "0x10", "1.5", "99999999999999999999"}) {
    auto number = boundedNumber("port", bad, 1, 65535);
    ASSERT_FALSE(number) << bad;
    EXPECT_EQ(number.error().text(), "--port must be a whole number from 1 to 65535");
  }
}

}  // namespace
}  // namespace talvane::cli
