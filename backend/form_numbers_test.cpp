/*
 * Pins down which form texts count as numbers and which of two messages a refused time-out gets.
 */
#include "backend/form_numbers.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <utility>

namespace talvane {
namespace {

TEST(WholeNumber, AnOptionalSignAndDigitsOnly) {
  // The largest 64-bit value passes; the twenty-digit one overflows and is refused like malformed
  // text.
  const std::pair<const char*, std::optional<std::int64_t>> cases[] = {
      {"1812", 1812},
      {"+7", 7},
      {"-3", -3},
      {"007", 7},
      {"9223372036854775807", 9223372036854775807},
      {"abc", std::nullopt},
      {"", std::nullopt},
      {"+", std::nullopt},
      {"12a", std::nullopt},
      {" 1", std::nullopt},
      {"1 ", std::nullopt},
      {"+-1", std::nullopt},
      {"0x10", std::nullopt},
      {"1.5", std::nullopt},
      {"99999999999999999999", std::nullopt},
  };
  for (const auto& [text, number] : cases) EXPECT_EQ(wholeNumber(text), number) << text;
}

TEST(TimeoutSeconds, OneTo600) {
  EXPECT_EQ(timeoutSeconds("1"), std::chrono::seconds(1));
  EXPECT_EQ(timeoutSeconds("600"), kMaxTimeout);
  // Malformed text and numbers below 1 share one message.
  for (const char* text : {"0", "-1", "", "ten", "2.5"}) {
    const auto refused = timeoutSeconds(text);
    ASSERT_FALSE(refused) << text;
    EXPECT_EQ(refused.error().text(), "time-out must be a whole number of seconds, at least 1");
  }
  // The second value still fits 64 bits, so it gets past wholeNumber and fails on the upper bound.
  for (const char* text : {"601", "9223372036854775807"}) {
    const auto refused = timeoutSeconds(text);
    ASSERT_FALSE(refused) << text;
    EXPECT_EQ(refused.error().text(), "time-out must be at most 600 seconds");
  }
}

}  // namespace
}  // namespace talvane
