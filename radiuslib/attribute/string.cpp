/*
 * Copies text to value octets and back one for one, without checking encoding or length, so
 * embedded zero octets survive.
 */
#include "radiuslib/attribute/string.hpp"

namespace talvane::radius {

Status StringAttribute::SetStringValue(std::string_view text) {
  RawData.assign(text.begin(), text.end());
  return {};
}

std::string StringAttribute::Value() const { return std::string(RawData.begin(), RawData.end()); }

namespace attribute {

std::shared_ptr<StringAttribute> NewStringAttribute(std::int64_t typeCode, std::string_view text,
                                                    DictionaryPtr dictionary) {
  // The attribute always gets the standard vendor; vendor-specific text needs the constructor
  // directly.
  auto attribute =
      std::make_shared<StringAttribute>(typeCode, kStandardVendor, std::move(dictionary));
  attribute->RawData.assign(text.begin(), text.end());
  return attribute;
}

}  // namespace attribute
}  // namespace talvane::radius
