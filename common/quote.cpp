#include "common/quote.hpp"

#include <cstdint>

namespace talvane {

size_t utf8SequenceLength(std::string_view text, size_t i, uint32_t& codepoint) {
  const auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
  unsigned char lead = byte(i);
  size_t length = lead < 0x80           ? 1
                  : (lead >> 5) == 0x6  ? 2
                  : (lead >> 4) == 0xE  ? 3
                  : (lead >> 3) == 0x1E ? 4
                                        : 0;
  if (length == 0 || i + length > text.size()) return 0;
  if (length == 1) {
    codepoint = lead;
    return 1;
  }
  codepoint = lead & (0x7F >> length);
  for (size_t k = 1; k < length; ++k) {
    if ((byte(i + k) & 0xC0) != 0x80) return 0;
    codepoint = (codepoint << 6) | (byte(i + k) & 0x3F);
  }
  static constexpr uint32_t kMinimum[] = {0, 0, 0x80, 0x800, 0x10000};
  if (codepoint < kMinimum[length] || codepoint > 0x10FFFF ||
      (codepoint >= 0xD800 && codepoint <= 0xDFFF)) {
    return 0;
  }
  return length;
}

namespace {

// Whether the octet passes as it is whatever follows it: printable ASCII
// (bar quote and backslash when quoted), and without `quoted` any octet
// from 0x80 up that cannot start a C1 control or a layout control
// (0xC2: U+0080..U+009F; 0xD8: U+061C; 0xE2: U+200E..U+2069).
bool passesAsIs(unsigned char c, bool quoted) {
  if (c < 0x20 || c == 0x7F) return false;
  if (c >= 0x80) return !quoted && c != 0xC2 && c != 0xD8 && c != 0xE2;
  return !quoted || (c != '"' && c != '\\');
}

// Characters that end a line or reorder the text around them when shown:
// a logged value with one could fake a line of its own or hide what follows.
bool isLayoutControl(uint32_t cp) {
  return cp == 0x061C || cp == 0x200E || cp == 0x200F || (cp >= 0x2028 && cp <= 0x202E) ||
         (cp >= 0x2066 && cp <= 0x2069);
}

// Appends `text` with control characters (C0, DEL and the C1 range) as
// backslash sequences. `quoted` also escapes quotes and backslashes, names
// \a \b \f \v, and writes invalid UTF-8 as \xNN; without it those pass as
// they are and only \n \r \t get names.
void appendEscaped(std::string& out, std::string_view text, bool quoted) {
  for (size_t i = 0; i < text.size();) {
    // Plain text goes over in runs: a log line is mostly plain text.
    size_t plain = i;
    while (plain < text.size() && passesAsIs(static_cast<unsigned char>(text[plain]), quoted)) {
      ++plain;
    }
    out.append(text.substr(i, plain - i));
    i = plain;
    if (i == text.size()) break;
    const auto c = static_cast<unsigned char>(text[i]);
    uint32_t cp = c;
    size_t length = 1;
    if (c >= 0x80) {
      length = utf8SequenceLength(text, i, cp);
      if (length == 0) {
        // Invalid UTF-8: escaped when quoted, else as it is.
        if (quoted) {
          out += fmt::format("\\x{:02x}", c);
        } else {
          out += text[i];
        }
        ++i;
        continue;
      }
    }
    const char* name = nullptr;
    switch (cp) {
      // Quote and backslash stop a run only when quoted.
      case '"':
        name = "\\\"";
        break;
      case '\\':
        name = "\\\\";
        break;
      case '\a':
        name = quoted ? "\\a" : nullptr;
        break;
      case '\b':
        name = quoted ? "\\b" : nullptr;
        break;
      case '\f':
        name = quoted ? "\\f" : nullptr;
        break;
      case '\v':
        name = quoted ? "\\v" : nullptr;
        break;
      case '\n':
        name = "\\n";
        break;
      case '\r':
        name = "\\r";
        break;
      case '\t':
        name = "\\t";
        break;
      default:
        break;
    }
    if (name != nullptr) {
      out += name;
    } else if (cp < 0x20 || cp == 0x7F) {
      out += fmt::format("\\x{:02x}", cp);
    } else if ((cp >= 0x80 && cp < 0xA0) || isLayoutControl(cp)) {
      out += fmt::format("\\u{:04x}", cp);
    } else {
      out.append(text.substr(i, length));
    }
    i += length;
  }
}

}  // namespace

std::string quote(std::string_view text) {
  std::string out = "\"";
  appendEscaped(out, text, true);
  out += '"';
  return out;
}

std::string escapeControls(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  appendEscaped(out, text, false);
  return out;
}

}  // namespace talvane
