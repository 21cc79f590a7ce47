// The Vendor-Specific attribute (type 26, RFC 2865 §5.26): a container of one
// vendor's sub-attributes, each a type-length-value element in the vendor's
// own type space.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "radiuslib/attribute/attribute.hpp"

namespace talvane::radius {

inline constexpr std::int64_t kVendorSpecificType = 26;

class VendorSpecificAttribute final : public Attribute {
 public:
  VendorSpecificAttribute(std::int64_t vendorId, DictionaryPtr dictionary)
      : ChildVendorID(vendorId), Dict(std::move(dictionary)) {}

  // Vendor of all sub-attributes (an unsigned 32-bit number on the wire).
  std::int64_t ChildVendorID;
  std::vector<AttributePtr> SubAttributes;
  DictionaryPtr Dict;

  // The Vendor-Id octets and every sub-attribute's element; a sub-attribute
  // that cannot be encoded is left out.
  Octets Data() const override;
  DictionaryPtr Dictionary() const override { return Dict; }
  Status EncodeTo(Octets& out) const override;
  // The container's octets come from its sub-attributes: does nothing.
  void SetData(Octets) override {}
  // Also gives every sub-attribute the dictionary.
  void SetDictionary(DictionaryPtr dictionary) override;
  // Always fails with "cannot set string value on Vendor-Specific attribute".
  Status SetStringValue(std::string_view text) override;
  std::string String() const override;
  std::int64_t Type() const override { return kVendorSpecificType; }
  // The sub-attributes' String texts joined by ", ".
  std::string Value() const override;
  // The container itself is a standard attribute.
  std::int64_t VendorID() const override { return kStandardVendor; }

  // Appends a sub-attribute of this container's vendor; fails with
  // "sub-attribute has incorrect vendor ID: got %d, want %d".
  Status AddSubAttribute(AttributePtr attribute);
  // The first sub-attribute of the type, or null.
  AttributePtr SubAttribute(std::int64_t typeCode) const;
};

namespace attribute {

std::shared_ptr<VendorSpecificAttribute> NewVendorSpecificAttribute(std::int64_t vendorId,
                                                                    DictionaryPtr dictionary);

}  // namespace attribute
}  // namespace talvane::radius
