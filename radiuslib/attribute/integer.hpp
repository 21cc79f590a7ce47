// 32-bit unsigned integer attributes ("integer" and "date" kinds), with the
// dictionary's value names.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "radiuslib/attribute/attribute.hpp"

namespace talvane::radius {

// The number is kept in the first four value octets, most significant first.
class IntegerAttribute final : public RawAttribute {
 public:
  using RawAttribute::RawAttribute;

  // The first four octets as a number, or 0 when there are fewer.
  std::uint32_t IntValue() const;
  // Writes the first four octets (making four zero octets first when there
  // are fewer); any further octets stay as they are.
  void SetIntValue(std::uint32_t value);

  // A value name of the dictionary, else a decimal number from 0 to
  // 4294967295; fails with "cannot parse integer attribute value: %s".
  Status SetStringValue(std::string_view text) override;
  // The value's name when the dictionary has one, else the decimal number.
  std::string Value() const override;
};

}  // namespace talvane::radius
