// Text attributes: the value octets are the text, unchanged.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "radiuslib/attribute/attribute.hpp"

namespace talvane::radius {

class StringAttribute final : public RawAttribute {
 public:
  using RawAttribute::RawAttribute;

  // Never fails.
  Status SetStringValue(std::string_view text) override;
  std::string Value() const override;
};

namespace attribute {

// A standard text attribute holding the text's octets.
std::shared_ptr<StringAttribute> NewStringAttribute(std::int64_t typeCode, std::string_view text,
                                                    DictionaryPtr dictionary);

}  // namespace attribute
}  // namespace talvane::radius
