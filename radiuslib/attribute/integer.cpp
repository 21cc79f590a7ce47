/*
 * Converts between text and a 32-bit number stored in the value octets. Dictionary names take
 * precedence in both directions: SetStringValue tries one before decimal digits, and Value prints
 * one before falling back to the number.
 */
#include "radiuslib/attribute/integer.hpp"

#include <fmt/format.h>

#include <charconv>
#include <system_error>

#include "radiuslib/attribute/codec.hpp"

namespace talvane::radius {

std::uint32_t IntegerAttribute::IntValue() const {
  return RawData.size() < 4 ? 0 : loadUint32(std::span(RawData).first<4>());
}

void IntegerAttribute::SetIntValue(std::uint32_t value) {
  // first<4>() is undefined on a shorter span, so four octets must exist first. A shorter old
  // value is dropped, not padded.
  if (RawData.size() < 4) RawData.assign(4, 0);
  storeUint32(std::span(RawData).first<4>(), value);
}

Status IntegerAttribute::SetStringValue(std::string_view text) {
  if (auto known = entry()) {
    if (auto named = known->EnumValue(text)) {
      SetIntValue(static_cast<std::uint32_t>(*named));
      return {};
    }
  }
  // Plain decimal digits only: from_chars takes no sign for an unsigned
  // type, no prefix and no blanks.
  std::uint32_t number = 0;
  const char* end = text.data() + text.size();
  const auto [stop, problem] = std::from_chars(text.data(), end, number);
  // "12ab" stops at 'a' short of the end, empty text matches nothing, and 4294967296 is out of
  // range; each fails with the octets unchanged.
  if (problem != std::errc() || stop != end) {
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
