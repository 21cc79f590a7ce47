#include "common/json.hpp"

#include <fmt/format.h>

#include <algorithm>

namespace talvane::json {

std::string dump(const Ordered& value, int indent) {
  std::string text = value.dump(indent, ' ', false, Ordered::error_handler_t::replace);
  // "<", ">" and "&" can only stand inside strings in JSON text.
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '<':
        out += "\\u003c";
        break;
      case '>':
        out += "\\u003e";
        break;
      case '&':
        out += "\\u0026";
        break;
      default:
        out += c;
    }
  }
  return out;
}

namespace {

// The deepest nesting of arrays and objects in `text`, counted without
// recursion; brackets inside strings do not count. Malformed text is left
// for the parser to report.
size_t nestingDepth(std::string_view text) {
  size_t depth = 0;
  size_t deepest = 0;
  bool inString = false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (inString) {
      if (c == '\\') {
        ++i;  // the escaped character cannot end the string
      } else if (c == '"') {
        inString = false;
      }
      continue;
    }
    switch (c) {
      case '"':
        inString = true;
        break;
      case '[':
      case '{':
        deepest = std::max(deepest, ++depth);
        break;
      case ']':
      case '}':
        if (depth > 0) --depth;
        break;
      default:
        break;
    }
  }
  return deepest;
}

}  // namespace

Result<Json> parse(std::string_view text) {
  if (nestingDepth(text) > kMaxDepth) {
    return fail(fmt::format("invalid JSON: nested deeper than {} levels", kMaxDepth));
  }
  try {
    return Json::parse(text);
  } catch (const Json::exception& e) {
    std::string what = e.what();
    // "[json.exception.parse_error.101] parse error at line 1, column 1: ..."
    if (auto pos = what.find("] "); pos != std::string::npos) what = what.substr(pos + 2);
    return fail("invalid JSON: " + what);
  }
}

namespace {

std::string_view kindName(const Json& value) {
  switch (value.type()) {
    case Json::value_t::null:
      return "null";
    case Json::value_t::object:
      return "object";
    case Json::value_t::array:
      return "array";
    case Json::value_t::string:
      return "string";
    case Json::value_t::boolean:
      return "bool";
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
    case Json::value_t::number_float:
      return "number";
    default:
      return "value";
  }
}

}  // namespace

Error typeError(const Json& value, std::string_view type, std::string_view path) {
  std::string where = path.empty() ? std::string() : fmt::format(" for field \"{}\"", path);
  return Error(fmt::format("json: cannot unmarshal {} into value{} of type {}", kindName(value),
                           where, type));
}

}  // namespace talvane::json
