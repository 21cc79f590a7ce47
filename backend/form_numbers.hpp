// Numbers that the test forms hold as text, and the bounds that keep a preset
// from asking for no attempt or a wait that holds a worker for hours.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string_view>

#include "common/error.hpp"

namespace talvane {

inline constexpr std::chrono::seconds kMaxTimeout{600};

// The number a field holds as decimal text: an optional sign and digits,
// nothing else, within 64 bits.
std::optional<std::int64_t> wholeNumber(std::string_view text);

// Seconds to wait for an answer: a whole number from 1 to 600.
Result<std::chrono::seconds> timeoutSeconds(std::string_view text);

}  // namespace talvane
