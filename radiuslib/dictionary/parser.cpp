/*
 * Turns dictionary text into entries of a MemoryDictionary, one line at a time. The public
 * functions all end up in the stream overload of ParseDictionaryInto, which switches stream
 * exceptions off around readLines. That loop cuts the input into numbered lines in one reused
 * buffer and hands them to LineParser, which picks a member function from a table by keyword and
 * writes straight into the caller's dictionary. The first error ends the loop. A VALUE line looks
 * its attribute up, so that attribute must already be in the dictionary.
 */
#include "radiuslib/dictionary/parser.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <ios>
#include <span>
#include <spanstream>
#include <string>
#include <vector>

#include "common/quote.hpp"

namespace talvane::radius {
namespace {

constexpr std::string_view kWhiteSpace = " \t\n\v\f\r";

std::string_view trim(std::string_view text) {
  const auto first = text.find_first_not_of(kWhiteSpace);
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(kWhiteSpace);
  return text.substr(first, last - first + 1);
}

std::vector<std::string_view> splitFields(std::string_view line) {
  std::vector<std::string_view> fields;
  std::size_t pos = 0;
  while ((pos = line.find_first_not_of(kWhiteSpace, pos)) != std::string_view::npos) {
    // The last field has no white space after it, so npos is cut down to the line's length.
    // "VENDOR 9" gives [0, 6) and [7, 8), and the search from 8 then ends the loop.
    const auto end = std::min(line.find_first_of(kWhiteSpace, pos), line.size());
    fields.push_back(line.substr(pos, end - pos));
    pos = end;
  }
  return fields;
}

char asciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string lower(std::string_view text) {
  std::string out(text);
  std::ranges::transform(out, out.begin(), asciiLower);
  return out;
}

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
  return std::ranges::equal(a, b, {}, asciiLower, asciiLower);
}

// A signed decimal 64-bit integer: optional sign, then digits only. The error
// names the text and whether its syntax or its range was wrong.
Result<std::int64_t> parseDecimal(std::string_view text) {
  std::string_view digits = text;
  if (digits.starts_with('+')) digits.remove_prefix(1);
  std::int64_t value = 0;
  // A minus counts only as the first character of the whole text. For "+-1" the digits start one
  // past the text, so the minus is refused; for "-1" both start at the same place and from_chars
  // reads the sign.
  if (!digits.empty() && (digits.front() != '-' || digits.data() == text.data())) {
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (ec == std::errc::result_out_of_range) {
      return fail(fmt::format("parsing {}: value out of range", quote(text)));
    }
    // from_chars stops at the first character it cannot use, so without the check of the end "1e3"
    // would pass as 1.
    if (ec == std::errc() && end == digits.data() + digits.size()) return value;
  }
  return fail(fmt::format("parsing {}: invalid syntax", quote(text)));
}

class LineParser {
 public:
  explicit LineParser(MemoryDictionary& dictionary) : dictionary_(dictionary) {}

  Status parse(std::string_view line, std::int64_t lineNo) {
    line = trim(line);
    if (line.empty() || line.front() == '#') return {};
    const auto fields = splitFields(line);
    const std::string_view keyword = fields.front();
    const std::span args = std::span(fields).subspan(1);

    // Tested before the table lookup, so the argument count does not matter and a bare $INCLUDE
    // passes too.
    if (equalsIgnoringCase(keyword, "$INCLUDE")) return {};  // include files are not read
    const auto kind = std::ranges::find_if(
        kLineKinds, [&](const LineKind& k) { return equalsIgnoringCase(keyword, k.keyword); });
    if (kind == std::ranges::end(kLineKinds)) {
      return fail(fmt::format("unknown line type: {} line: {}", keyword, lineNo));
    }
    // The count must match exactly, which lets the readers index args without checks. A trailing
    // remark counts as fields: "ATTRIBUTE A 1 string #" has four arguments, not three.
    if (args.size() != kind->arguments) return fail(fmt::format("syntax error on line {}", lineNo));
    return (this->*kind->read)(args, lineNo);
  }

 private:
  using Args = std::span<const std::string_view>;

  // ATTRIBUTE name code kind
  Status attribute(Args args, std::int64_t lineNo) {
    auto code = parseDecimal(args[1]);
    if (!code) return invalid("invalid attribute code", lineNo, code.error());
    std::string kind = lower(args[2]);
    if (*code == 26) kind = "octets";  // Vendor-Specific is a container, never a plain value
    // The name is copied because args points into the line buffer, which the next line overwrites.
    // An error of the dictionary itself, such as a duplicate code, is returned without a line
    // number.
    return dictionary_.AddAttribute(
        std::make_shared<AttributeType>(*code, std::string(args[0]), kStandardVendor, kind));
  }

  // VALUE attribute-name value-name number
  Status value(Args args, std::int64_t lineNo) {
    auto number = parseDecimal(args[2]);
    if (!number) return invalid("invalid enum value", lineNo, number.error());
    auto entry = dictionary_.MutableAttributeByName(args[0]);
    if (!entry) return fail(fmt::format("unknown attribute type: {}, line: {}", args[0], lineNo));
    entry->AddEnum(*number, std::string(args[1]));
    return {};
  }

  // VENDOR number name
  Status vendor(Args args, std::int64_t lineNo) {
    auto id = parseDecimal(args[0]);
    if (!id) return invalid("invalid vendor ID", lineNo, id.error());
    return dictionary_.AddVendor(*id, args[1]);
  }

  // VENDORATTR vendor-number name code kind
  Status vendorAttribute(Args args, std::int64_t lineNo) {
    auto id = parseDecimal(args[0]);
    if (!id) return invalid("invalid vendor ID", lineNo, id.error());
    auto code = parseDecimal(args[2]);
    if (!code) return invalid("invalid attribute code", lineNo, code.error());
    return dictionary_.AddAttribute(
        std::make_shared<AttributeType>(*code, std::string(args[1]), *id, lower(args[3])));
  }

  struct LineKind {
    std::string_view keyword;
    std::size_t arguments;
    Status (LineParser::*read)(Args, std::int64_t);
  };
  static constexpr LineKind kLineKinds[] = {
      {"ATTRIBUTE", 3, &LineParser::attribute},
      {"VALUE", 3, &LineParser::value},
      {"VENDOR", 2, &LineParser::vendor},
      {"VENDORATTR", 4, &LineParser::vendorAttribute},
  };

  static std::unexpected<Error> invalid(std::string_view what, std::int64_t lineNo,
                                        const Error& cause) {
    return fail(fmt::format("{} on line {}: {}", what, lineNo, cause.text()));
  }

  MemoryDictionary& dictionary_;
};

std::unexpected<Error> readError() {
  return fail("radius: error reading dictionary", &ErrDictionaryRead);
}

Status readLines(std::istream& source, MemoryDictionary& dictionary) {
  // A stream that comes in with both eofbit and failbit set would otherwise look like the end of
  // an empty text below.
  if (source.fail()) return readError();
  LineParser parser(dictionary);
  // getline stores at most size-1 characters, so a line fits when its text
  // and its terminator together take at most kMaxDictionaryLine bytes.
  std::vector<char> buffer(kMaxDictionaryLine);
  for (std::int64_t lineNo = 1;; ++lineNo) {
    source.getline(buffer.data(), static_cast<std::streamsize>(buffer.size()));
    const auto extracted = static_cast<std::size_t>(source.gcount());
    // Tested before the end and length checks, so that a line cut short by a failing device is not
    // parsed as if it were whole.
    if (source.bad()) return readError();
    const bool atEnd = source.eof();
    if (atEnd && extracted == 0) return {};
    if (source.fail() && !atEnd) {
      // A line that is too long leaves the buffer full: getline has then taken 65535 characters,
      // one below the buffer size. With another count the read itself failed.
      if (extracted + 1 != buffer.size()) return readError();
      return fail(fmt::format("dictionary line too long on line {} (limit {} bytes)", lineNo,
                              kMaxDictionaryLine),
                  &ErrLineTooLong);
    }
    // gcount includes the newline, which getline takes but does not store: "VENDOR 9" counts 9
    // when terminated and 8 at the end of input. Using the count keeps NUL bytes in the text.
    std::string_view line(buffer.data(), atEnd ? extracted : extracted - 1);
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (auto status = parser.parse(line, lineNo); !status) return status;
    if (atEnd) return {};
  }
}

}  // namespace

Status ParseDictionaryInto(std::istream& source, MemoryDictionary& dictionary) {
  // The reader tells end of input and long lines apart by the stream's state
  // bits, so it runs with stream exceptions off and restores them afterwards.
  const auto exceptions = source.exceptions();
  Status status;
  try {
    // With badbit in the mask, getline would rethrow whatever the stream buffer threw, which need
    // not be an ios_base::failure and could pass the handler below. With an empty mask it only
    // sets badbit, which readLines tests.
    source.exceptions(std::ios_base::goodbit);
    status = readLines(source, dictionary);
  } catch (const std::ios_base::failure&) {
    status = readError();
  }
  try {
    // Setting the mask throws at once if the stream's state matches it, but the mask is already in
    // place by then.
    source.exceptions(exceptions);
  } catch (const std::ios_base::failure&) {
    // The caller asked for exceptions on a state the stream is now in; the
    // status already tells what happened.
  }
  return status;
}

Status ParseDictionaryInto(std::string_view source, MemoryDictionary& dictionary) {
  std::ispanstream stream(std::span<const char>(source.data(), source.size()));
  return ParseDictionaryInto(stream, dictionary);
}

Result<std::shared_ptr<MemoryDictionary>> ParseDictionary(std::istream& source) {
  auto dictionary = NewMemoryDictionary();
  if (auto status = ParseDictionaryInto(source, *dictionary); !status) {
    return std::unexpected(std::move(status).error());
  }
  return dictionary;
}

Result<std::shared_ptr<MemoryDictionary>> ParseDictionary(std::string_view source) {
  std::ispanstream stream(std::span<const char>(source.data(), source.size()));
  return ParseDictionary(stream);
}

}  // namespace talvane::radius
