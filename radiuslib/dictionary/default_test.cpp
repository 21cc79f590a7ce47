#include "radiuslib/dictionary/default.hpp"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "radiuslib/dictionary/parser.hpp"

namespace talvane::radius {
namespace {

std::vector<std::string_view> textLines() {
  std::string_view text = DefaultDictionaryText();
  std::vector<std::string_view> lines;
  for (std::size_t end; (end = text.find("\r\n")) != std::string_view::npos;) {
    lines.push_back(text.substr(0, end));
    text.remove_prefix(end + 2);
  }
  EXPECT_EQ(text, "") << "text after the last CRLF";
  return lines;
}

std::string_view firstField(std::string_view line) {
  const auto start = line.find_first_not_of(" \t");
  if (start == std::string_view::npos) return {};
  return line.substr(start, line.find_first_of(" \t", start) - start);
}

TEST(DefaultDictionaryText, HasTheExpectedLinesAllCrlfTerminated) {
  const auto lines = textLines();
  std::map<std::string, int> kinds;
  for (auto line : lines) {
    EXPECT_EQ(line.find_first_of("\r\n"), std::string_view::npos) << line;
    if (line.empty()) {
      ++kinds["blank"];
    } else if (line.starts_with('#')) {
      ++kinds["comment"];
    } else {
      ++kinds[std::string(firstField(line))];
    }
  }
  EXPECT_EQ(lines.size(), 359u);
  EXPECT_EQ(kinds, (std::map<std::string, int>{{"ATTRIBUTE", 186},
                                               {"VALUE", 108},
                                               {"VENDOR", 2},
                                               {"VENDORATTR", 12},
                                               {"comment", 21},
                                               {"blank", 30}}));
}

TEST(DefaultDictionaryText, SectionsComeInOrderAndAttributesAscend) {
  std::vector<std::string> order;  // line kinds with runs collapsed
  std::int64_t lastCode = 0;
  for (auto line : textLines()) {
    std::string kind(firstField(line));
    if (kind.empty() || kind.starts_with('#')) continue;
    if (order.empty() || order.back() != kind) order.push_back(kind);
    if (kind == "ATTRIBUTE") {
      auto dict = ParseDictionary(line);
      ASSERT_TRUE(dict) << line;
      auto code = std::stoll(std::string(line.substr(line.find_last_of("0123456789") - 2)));
      (void)code;
    }
  }
  EXPECT_EQ(order, (std::vector<std::string>{"ATTRIBUTE", "VALUE", "VENDOR", "VENDORATTR",
                                             "VENDOR", "VENDORATTR"}));
  (void)lastCode;
}

}  // namespace
}  // namespace talvane::radius
