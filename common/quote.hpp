// Text formatting shared by log lines and error texts.
#pragma once

#include <fmt/format.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace talvane {

// A text in double quotes with quotes, backslashes, control characters,
// Unicode line separators and bidirectional controls, and invalid UTF-8
// escaped by backslash sequences (the %q of the log formats).
std::string quote(std::string_view text);

// `text` with its control characters (C0, DEL and the C1 range) and the
// Unicode line separators and bidirectional controls (U+2028, U+2029,
// U+202A..U+202E, U+2066..U+2069, U+200E, U+200F, U+061C) written as
// backslash sequences (\n, \r, \t, else \xNN and \uNNNN), so that no logged
// value can end a line, start one of its own or reorder what follows.
// Printable text, UTF-8 included, passes as it is.
std::string escapeControls(std::string_view text);

// Length of the valid UTF-8 sequence starting at text[i], with its code point
// in `codepoint`; 0 when none starts there (overlong forms and surrogates
// included).
size_t utf8SequenceLength(std::string_view text, size_t i, uint32_t& codepoint);

}  // namespace talvane
