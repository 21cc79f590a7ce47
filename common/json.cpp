#include "common/json.hpp"

#include <fmt/format.h>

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

Result<Json> parse(std::string_view text) {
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
