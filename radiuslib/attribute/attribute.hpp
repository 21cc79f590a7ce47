// RADIUS attributes: one type-length-value element of a packet (RFC 2865 §5).
// The dictionary decides which value class an attribute gets; every class can
// read and write its value as text and encode itself for the wire.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.hpp"
#include "radiuslib/dictionary/dictionary.hpp"

namespace talvane::radius {

using Octets = std::vector<std::uint8_t>;

// Longest attribute value: 255 octets minus type and length.
inline constexpr std::size_t kMaxAttributeValue = 253;

class Attribute {
 public:
  virtual ~Attribute() = default;

  // Value octets as they go on the wire.
  virtual Octets Data() const = 0;
  // The dictionary used for names; may be null.
  virtual DictionaryPtr Dictionary() const = 0;
  // The complete type-length-value element.
  Result<Octets> Encode() const;
  // Appends the complete element to `out`; on a failure `out` is left as it was.
  virtual Status EncodeTo(Octets& out) const = 0;
  virtual void SetData(Octets data) = 0;
  virtual void SetDictionary(DictionaryPtr dictionary) = 0;
  // Sets the value from its text form.
  virtual Status SetStringValue(std::string_view text) = 0;
  // "Name: value".
  virtual std::string String() const = 0;
  virtual std::int64_t Type() const = 0;
  // The value's text form.
  virtual std::string Value() const = 0;
  // kStandardVendor, or the vendor of a vendor sub-attribute.
  virtual std::int64_t VendorID() const = 0;
};

using AttributePtr = std::shared_ptr<Attribute>;

// Raw octets; the base of the string, integer and address classes.
class RawAttribute : public Attribute {
 public:
  RawAttribute() = default;
  RawAttribute(std::int64_t typeCode, std::int64_t vendorCode, DictionaryPtr dictionary)
      : TypeCode(typeCode), VendorCode(vendorCode), Dict(std::move(dictionary)) {}

  std::int64_t TypeCode = 0;
  std::int64_t VendorCode = kStandardVendor;
  Octets RawData;
  DictionaryPtr Dict;

  Octets Data() const override { return RawData; }
  DictionaryPtr Dictionary() const override { return Dict; }
  // The value classes encode as raw octets.
  Status EncodeTo(Octets& out) const final;
  void SetData(Octets data) override { RawData = std::move(data); }
  void SetDictionary(DictionaryPtr dictionary) override { Dict = std::move(dictionary); }
  // Raw octets have no text form to set from: always fails.
  Status SetStringValue(std::string_view text) override;
  // Serves every value class: they differ only in Value().
  std::string String() const override;
  std::int64_t Type() const override { return TypeCode; }
  // "0x" and the octets in lower-case hexadecimal.
  std::string Value() const override;
  std::int64_t VendorID() const override { return VendorCode; }

 protected:
  // The dictionary's entry for this attribute, or null.
  AttributeTypePtr entry() const;
  // The dictionary name, or "Unknown-Attribute-%d" / "Unknown-Sub-Attribute-%d".
  std::string attributeName() const;
};

namespace attribute {

// An attribute of the class the dictionary's kind for (vendor, type) selects:
// "string" → StringAttribute; "integer", "date" → IntegerAttribute (four zero
// octets); "ipaddr", "ipv6addr" → IPAttribute; anything else, an unknown
// attribute or no dictionary → RawAttribute.
AttributePtr New(DictionaryPtr dictionary, std::int64_t vendorId, std::int64_t typeCode);

// New, typed as the value classes' common base (all of them are raw
// attributes underneath).
std::shared_ptr<RawAttribute> newValue(DictionaryPtr dictionary, std::int64_t vendorId,
                                       std::int64_t typeCode);

// The value class New picks for (vendor, type); a null dictionary gives raw
// octets.
ValueKind kindOf(const Dictionary* dictionary, std::int64_t vendorId, std::int64_t typeCode);

// New, then SetStringValue(text); fails with "setting value for attribute %d: %w".
Result<AttributePtr> NewWithValue(DictionaryPtr dictionary, std::int64_t vendorId,
                                  std::int64_t typeCode, std::string_view text);

}  // namespace attribute

// Octets in lower-case hexadecimal, two digits each.
std::string hexOctets(std::span<const std::uint8_t> octets);

}  // namespace talvane::radius
