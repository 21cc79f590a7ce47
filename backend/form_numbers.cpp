/*
 * Reads numbers from form text: wholeNumber takes the whole text or nothing, and timeoutSeconds
 * adds the bounds and the error texts.
 */
#include "backend/form_numbers.hpp"

#include <charconv>

namespace talvane {

std::optional<std::int64_t> wholeNumber(std::string_view text) {
  if (text.starts_with('+')) {
    text.remove_prefix(1);
    if (text.starts_with('-')) return std::nullopt;  // from_chars would take "+-1"
  }
  std::int64_t value = 0;
  const char* end = text.data() + text.size();
  const auto [stop, problem] = std::from_chars(text.data(), end, value);
  // An overflow shows in problem, trailing characters in stop: "12a" parses as 12 but stops before
  // the "a".
  if (text.empty() || problem != std::errc() || stop != end) return std::nullopt;
  return value;
}

Result<std::chrono::seconds> timeoutSeconds(std::string_view text) {
  const std::optional<std::int64_t> seconds = wholeNumber(text);
  if (!seconds || *seconds < 1)
    return fail("time-out must be a whole number of seconds, at least 1");
  if (*seconds > kMaxTimeout.count()) return fail("time-out must be at most 600 seconds");
  return std::chrono::seconds(*seconds);
}

}  // namespace talvane
