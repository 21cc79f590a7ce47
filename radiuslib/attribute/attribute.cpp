/*
 * Builds attribute objects from a vendor and a type code, and gives raw octets their text and wire
 * forms. The factories ask kindOf() for a value kind and construct the matching class;
 * NewWithValue() then sets the text on the result. For printing, String() looks the name up in the
 * dictionary and appends what the class's own Value() returns.
 */
#include "radiuslib/attribute/attribute.hpp"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "radiuslib/attribute/codec.hpp"
#include "radiuslib/attribute/integer.hpp"
#include "radiuslib/attribute/ip.hpp"
#include "radiuslib/attribute/string.hpp"

namespace talvane::radius {
namespace {

// A null result stands for both a missing dictionary and an unknown attribute, so callers need
// only one check.
AttributeTypePtr lookup(const radius::Dictionary* dictionary, std::int64_t vendorId,
                        std::int64_t typeCode) {
  if (dictionary == nullptr) return nullptr;
  if (vendorId == kStandardVendor) return dictionary->AttributeByCode(typeCode);
  return dictionary->VendorAttributeByCode(vendorId, typeCode);
}

}  // namespace

std::string hexOctets(std::span<const std::uint8_t> octets) {
  return fmt::format("{:02x}", fmt::join(octets, ""));
}

Result<Octets> Attribute::Encode() const {
  Octets out;
  if (auto status = EncodeTo(out); !status) return fail(std::move(status.error()));
  return out;
}

Status RawAttribute::EncodeTo(Octets& out) const { return appendElement(out, TypeCode, RawData); }

Status RawAttribute::SetStringValue(std::string_view) {
  return fail(fmt::format("cannot set value of attribute {} as string", TypeCode));
}

std::string RawAttribute::String() const { return attributeName() + ": " + Value(); }

std::string RawAttribute::Value() const { return "0x" + hexOctets(RawData); }

AttributeTypePtr RawAttribute::entry() const { return lookup(Dict.get(), VendorCode, TypeCode); }

// The name is looked up on each call, so a dictionary or type code set later changes what is
// printed.
std::string RawAttribute::attributeName() const {
  if (auto known = entry()) return known->Name;
  if (VendorCode == kStandardVendor) return fmt::format("Unknown-Attribute-{}", TypeCode);
  return fmt::format("Unknown-Sub-Attribute-{}", TypeCode);
}

namespace attribute {

AttributePtr New(DictionaryPtr dictionary, std::int64_t vendorId, std::int64_t typeCode) {
  return newValue(std::move(dictionary), vendorId, typeCode);
}

std::shared_ptr<RawAttribute> newValue(DictionaryPtr dictionary, std::int64_t vendorId,
                                       std::int64_t typeCode) {
  // The kind is read through the plain pointer before a case moves the shared one into the new
  // object.
  switch (kindOf(dictionary.get(), vendorId, typeCode)) {
    case ValueKind::String:
      return std::make_shared<StringAttribute>(typeCode, vendorId, std::move(dictionary));
    case ValueKind::Integer: {
      auto integer = std::make_shared<IntegerAttribute>(typeCode, vendorId, std::move(dictionary));
      // A new integer thus encodes as a full four-octet zero rather than as an empty value.
      integer->RawData.assign(4, 0);
      return integer;
    }
    case ValueKind::Address:
      return std::make_shared<IPAttribute>(typeCode, vendorId, std::move(dictionary));
    case ValueKind::Octets:
      break;
  }
  return std::make_shared<RawAttribute>(typeCode, vendorId, std::move(dictionary));
}

ValueKind kindOf(const radius::Dictionary* dictionary, std::int64_t vendorId,
                 std::int64_t typeCode) {
  if (dictionary == nullptr) return ValueKind::Octets;
  // Codes that fit one octet index the vendor's table directly, without a lookup of the entry; the
  // range check keeps the index within 0 to 255. Other codes take their kind from the entry's type
  // name.
  if (typeCode >= 0 && typeCode <= 255) {
    const CodeTable* codes = dictionary->CodesOf(vendorId);
    return codes == nullptr ? ValueKind::Octets : (*codes)[static_cast<std::size_t>(typeCode)].kind;
  }
  const AttributeTypePtr known = lookup(dictionary, vendorId, typeCode);
  return known ? valueKindOf(known->TypeName) : ValueKind::Octets;
}

Result<AttributePtr> NewWithValue(DictionaryPtr dictionary, std::int64_t vendorId,
                                  std::int64_t typeCode, std::string_view text) {
  AttributePtr attribute = New(std::move(dictionary), vendorId, typeCode);
  // On a failure the new attribute is dropped. A raw kind ends here for whatever text, since its
  // setter rejects them all.
  if (auto status = attribute->SetStringValue(text); !status) {
    return fail(Error::wrap(fmt::format("setting value for attribute {}: ", typeCode),
                            std::move(status.error())));
  }
  return attribute;
}

}  // namespace attribute
}  // namespace talvane::radius
