// Test support: regular-expression matchers on std::regex (ECMAScript). On
// Windows gtest's own MatchesRegex and ContainsRegex take its simple syntax,
// which has no bracket expressions such as [0-9].
#pragma once

#include <gmock/gmock.h>

#include <regex>
#include <string>

namespace talvane::testing {

MATCHER_P(FullyMatches, pattern, "matches the regular expression " + std::string(pattern)) {
  return std::regex_match(std::string(arg), std::regex(std::string(pattern)));
}

MATCHER_P(ContainsMatch, pattern, "contains a match of " + std::string(pattern)) {
  return std::regex_search(std::string(arg), std::regex(std::string(pattern)));
}

}  // namespace talvane::testing
