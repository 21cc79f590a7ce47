#include "common/json.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

namespace talvane::json {

namespace {

// The numbers of `value` in the order dump writes them: a finite
// floating-point number as itself, any other number as nullopt (its text is
// kept). Non-finite numbers are written as null, not as a number.
template <class Value>
void collectNumbers(const Value& value, std::vector<std::optional<double>>& numbers) {
  if (value.is_number_float()) {
    const double number = value.template get<double>();
    if (std::isfinite(number)) numbers.emplace_back(number);
  } else if (value.is_number()) {
    numbers.emplace_back();
  } else if (value.is_structured()) {
    for (const auto& item : value) collectNumbers(item, numbers);
  }
}

// Rewrites what nlohmann's writer leaves for scripts to trip over: "<", ">"
// and "&" (the only places they can stand are texts), U+2028 and U+2029
// (line ends in older JavaScript) and U+FFFD (what invalid UTF-8 became)
// as \u escapes; with `numbers`, each floating-point number in the form
// `formatFloat` gives.
std::string rewrite(std::string_view text, const std::vector<std::optional<double>>* numbers,
                    FloatFormat formatFloat) {
  std::string out;
  out.reserve(text.size());
  bool inString = false;
  std::size_t number = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (inString) {
      const std::string_view rest = text.substr(i);
      if (c == '\\') {
        out.append(text.substr(i, 2));  // an escape stays as it is
        ++i;
      } else if (c == '"') {
        out += c;
        inString = false;
      } else if (c == '<') {
        out += "\\u003c";
      } else if (c == '>') {
        out += "\\u003e";
      } else if (c == '&') {
        out += "\\u0026";
      } else if (rest.starts_with("\xE2\x80\xA8") || rest.starts_with("\xE2\x80\xA9")) {
        out += rest[2] == '\xA8' ? "\\u2028" : "\\u2029";
        i += 2;
      } else if (rest.starts_with("\xEF\xBF\xBD")) {
        out += "\\ufffd";
        i += 2;
      } else {
        out += c;
      }
      continue;
    }
    if (c == '"') {
      inString = true;
      out += c;
    } else if (numbers != nullptr && (c == '-' || (c >= '0' && c <= '9'))) {
      std::size_t end = i;
      while (end < text.size() &&
             std::string_view("0123456789+-.eE").find(text[end]) != std::string_view::npos) {
        ++end;
      }
      const bool rewritten = number < numbers->size() && (*numbers)[number].has_value();
      if (rewritten) {
        out += formatFloat(*(*numbers)[number]);
      } else {
        out.append(text.substr(i, end - i));
      }
      ++number;
      i = end - 1;
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace

std::string dump(const Ordered& value, int indent) {
  return rewrite(value.dump(indent, ' ', false, Ordered::error_handler_t::replace), nullptr,
                 nullptr);
}

std::string dump(const Json& value, int indent, FloatFormat formatFloat) {
  std::vector<std::optional<double>> numbers;
  collectNumbers(value, numbers);
  return rewrite(value.dump(indent, ' ', false, Json::error_handler_t::replace), &numbers,
                 formatFloat);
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
