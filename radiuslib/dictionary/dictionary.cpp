/*
 * Sorts kind words into value classes and keeps an entry's value names in two maps, one for each
 * direction.
 */
#include "radiuslib/dictionary/dictionary.hpp"

namespace talvane::radius {

ValueKind valueKindOf(std::string_view typeName) {
  if (typeName == "string") return ValueKind::String;
  if (typeName == "integer" || typeName == "date") return ValueKind::Integer;
  if (typeName == "ipaddr" || typeName == "ipv6addr") return ValueKind::Address;
  return ValueKind::Octets;
}

void AttributeType::AddEnum(std::int64_t value, std::string name) {
  // Copies the name, as the next line moves it away. Older pairs stay: naming 1 and then 2 "X"
  // leaves EnumName(1) as "X".
  enums_.insert_or_assign(value, name);
  enumsRev_.insert_or_assign(std::move(name), value);
}

std::string AttributeType::EnumName(std::int64_t value) const {
  auto it = enums_.find(value);
  return it == enums_.end() ? std::string() : it->second;
}

std::optional<std::int64_t> AttributeType::EnumValue(std::string_view name) const {
  auto it = enumsRev_.find(name);
  if (it == enumsRev_.end()) return std::nullopt;
  return it->second;
}

}  // namespace talvane::radius
