#include "radiuslib/attribute/integer.hpp"

#include <fmt/format.h>

#include <charconv>
#include <system_error>

namespace talvane::radius {

std::uint32_t IntegerAttribute::IntValue() const {
  if (RawData.size() < 4) return 0;
  return std::uint32_t{RawData[0]} << 24 | std::uint32_t{RawData[1]} << 16 |
         std::uint32_t{RawData[2]} << 8 | std::uint32_t{RawData[3]};
}

void IntegerAttribute::SetIntValue(std::uint32_t value) {
  if (RawData.size() < 4) RawData.assign(4, 0);
  RawData[0] = static_cast<std::uint8_t>(value >> 24);
  RawData[1] = static_cast<std::uint8_t>(value >> 16);
  RawData[2] = static_cast<std::uint8_t>(value >> 8);
  RawData[3] = static_cast<std::uint8_t>(value);
}

Status IntegerAttribute::SetStringValue(std::string_view text) {
  if (auto known = entry()) {
    if (auto named = known->EnumValue(text)) {
      SetIntValue(static_cast<std::uint32_t>(*named));
      return {};
    }
  }
  // Plain decimal digits only: no sign, no prefix, no blanks.
  std::uint32_t number = 0;
  const char* end = text.data() + text.size();
  const bool digits = !text.empty() && text.find_first_not_of("0123456789") == text.npos;
  const auto [stop, problem] = std::from_chars(text.data(), end, number);
  if (!digits || problem != std::errc() || stop != end) {
    return fail(fmt::format("cannot parse integer attribute value: {}", text));
  }
  SetIntValue(number);
  return {};
}

std::string IntegerAttribute::Value() const {
  const std::uint32_t number = IntValue();
  if (auto known = entry()) {
    if (std::string name = known->EnumName(number); !name.empty()) return name;
  }
  return std::to_string(number);
}

}  // namespace talvane::radius
