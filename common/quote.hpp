// Text formatting shared by log lines and error texts.
#pragma once

#include <fmt/format.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace talvane {

// A text in double quotes with quotes, backslashes, control characters and
// invalid UTF-8 escaped by backslash sequences (the %q of the log formats).
std::string quote(std::string_view text);

// `text` with its control characters (C0, DEL and the C1 range) written as
// backslash sequences (\n, \r, \t, else \xNN and \u00NN), so that no logged
// value can end a line or start one of its own. Printable text, UTF-8
// included, passes as it is.
std::string escapeControls(std::string_view text);

// Length of the valid UTF-8 sequence starting at text[i], with its code point
// in `codepoint`; 0 when none starts there (overlong forms and surrogates
// included).
size_t utf8SequenceLength(std::string_view text, size_t i, uint32_t& codepoint);

}  // namespace talvane
