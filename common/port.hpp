// Port numbers given as text (command lines, environment variables).
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace talvane {

// The decimal port number 0..65535 that is the whole of `text` (no sign, no
// blanks); none otherwise. Whether 0 ("any free port") is fit is the
// caller's choice.
std::optional<std::uint16_t> parsePort(std::string_view text);

}  // namespace talvane
