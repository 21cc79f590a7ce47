/*
 * Turns numbers into their shortest round-trip text and supplies the strict check of request
 * bodies. shortestDecimal splits a value into sign, digits and decimal point; fixedForm and
 * exponentForm lay these out, and formatJsonNumber and formatFloat32 choose between the two by
 * their own limits. encodeJson passes formatJsonNumber to the JSON writer.
 */
#include "idpsdk/ciam/utils.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace talvane::ciam {
namespace {

// The shortest decimal digits of a value: value = 0.d1d2...dn x 10^point.
struct Decimal {
  bool negative = false;
  std::string digits;  // empty for zero
  // 1500 gives digits "15" and point 4, as 0.15 x 10^4; 0.1 gives "1" and 0.
  int point = 0;
};

// The type matters: to_chars finds the shortest digits for F's own precision, so 0.1f widened to
// double would yield many more.
template <class F>
Decimal shortestDecimal(F value) {
  char buffer[64];
  auto [end, ec] =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
  std::string_view text(buffer, ec == std::errc() ? end - buffer : 0);
  Decimal d;
  if (!text.empty() && text.front() == '-') {
    d.negative = true;
    text.remove_prefix(1);
  }
  size_t e = text.find('e');
  for (char c : text.substr(0, e)) {
    if (c != '.') d.digits += c;
  }
  int exponent = 0;
  if (e != std::string_view::npos) {
    std::string_view exp = text.substr(e + 1);
    // from_chars accepts no leading plus sign; with it the exponent would stay 0.
    if (!exp.empty() && exp.front() == '+') exp.remove_prefix(1);
    std::from_chars(exp.data(), exp.data() + exp.size(), exponent);
  }
  // Zero drops its digits but keeps its sign, so -0.0 is written as -0.
  if (d.digits.find_first_not_of('0') == std::string::npos) {
    d.digits.clear();
    return d;
  }
  d.point = exponent + 1;
  return d;
}

// Fixed form with as many fraction digits as the shortest digits need.
std::string fixedForm(const Decimal& d) {
  std::string out = d.negative ? "-" : "";
  const int n = static_cast<int>(d.digits.size());
  if (d.point > 0) {
    for (int i = 0; i < d.point; ++i) out += i < n ? d.digits[i] : '0';
  } else {
    out += '0';
  }
  const int fraction = std::max(n - d.point, 0);
  if (fraction > 0) {
    out += '.';
    for (int i = 0; i < fraction; ++i) {
      // For 0.000001 point is -5, so index runs from -5 to 0: five zeros, then the digit 1.
      const int index = d.point + i;
      out += index >= 0 && index < n ? d.digits[index] : '0';
    }
  }
  return out;
}

// Exponent form "d.ddde+XX" with at least two exponent digits.
std::string exponentForm(const Decimal& d) {
  std::string out = d.negative ? "-" : "";
  out += d.digits.empty() ? '0' : d.digits[0];
  if (d.digits.size() > 1) {
    out += '.';
    out += d.digits.substr(1);
  }
  int exponent = d.digits.empty() ? 0 : d.point - 1;
  out += exponent < 0 ? "e-" : "e+";
  exponent = std::abs(exponent);
  if (exponent < 10) out += '0';
  out += std::to_string(exponent);
  return out;
}

}  // namespace

std::string formatJsonNumber(double value) {
  if (!std::isfinite(value)) return "null";  // JSON has no such numbers
  const Decimal d = shortestDecimal(value);
  const double magnitude = std::fabs(value);
  // Zero is kept out of the exponent form, which its magnitude below 1e-6 would otherwise select.
  if (magnitude != 0 && (magnitude < 1e-6 || magnitude >= 1e21)) {
    std::string out = exponentForm(d);
    // "1e-07" -> "1e-7"
    const size_t n = out.size();
    if (n >= 4 && out[n - 4] == 'e' && out[n - 3] == '-' && out[n - 2] == '0') {
      out.erase(n - 2, 1);
    }
    return out;
  }
  return fixedForm(d);
}

std::string formatFloat32(float value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value > 0 ? "+Inf" : "-Inf";
  const Decimal d = shortestDecimal(value);
  const int exponent = d.digits.empty() ? 0 : d.point - 1;
  // 100000 has exponent 5 and stays fixed; 1000000 has 6 and becomes 1e+06.
  if (!d.digits.empty() && (exponent < -4 || exponent >= 6)) return exponentForm(d);
  return fixedForm(d);
}

std::string encodeJson(const Json& value, int indent) {
  return json::dump(value, indent, formatJsonNumber);
}

void numbersAsDoubles(Json& value) {
  if (value.is_number_integer()) {
    // Unsigned values are read as uint64_t, since the largest ones don't fit in int64_t.
    value = value.is_number_unsigned() ? static_cast<double>(value.get<uint64_t>())
                                       : static_cast<double>(value.get<int64_t>());
  } else if (value.is_structured()) {
    for (auto& item : value) numbersAsDoubles(item);
  }
}

Error unknownFieldError(std::string_view key) {
  return Error(fmt::format("json: unknown field \"{}\"", key));
}

Status checkStrict(Json& in, std::initializer_list<std::string_view> required,
                   const std::vector<std::string_view>& known) {
  // null turns into an empty object, so a missing required key is what gets reported.
  if (in.is_null()) in = Json::object();
  if (!in.is_object()) return fail(json::typeError(in, "map[string]interface {}", ""));
  for (std::string_view key : required) {
    if (!in.contains(key)) return fail(fmt::format("no value given for required property {}", key));
  }
  // Keys are visited in ascending order, so of several unknown ones the first in byte order is
  // reported.
  for (const auto& [key, value] : in.items()) {
    if (std::find(known.begin(), known.end(), key) == known.end()) {
      return fail(unknownFieldError(key));
    }
  }
  return {};
}

}  // namespace talvane::ciam
