#include "radiuslib/dictionary/dictionary.hpp"

namespace talvane::radius {

void AttributeType::AddEnum(std::int64_t value, std::string name) {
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
