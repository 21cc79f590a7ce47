// Text formatting shared by log lines and error texts.
#pragma once

#include <fmt/format.h>

#include <string>
#include <string_view>

namespace talvane {

// A text in double quotes with quotes, backslashes, control characters and
// invalid UTF-8 escaped by backslash sequences (the %q of the log formats).
std::string quote(std::string_view text);

}  // namespace talvane
