#include "radiuslib/attribute/codec.hpp"

#include <fmt/format.h>

#include <cstddef>

namespace talvane::radius {

Status appendElement(Octets& out, std::int64_t typeCode, std::span<const std::uint8_t> value) {
  if (value.size() > kMaxAttributeValue) {
    return fail(fmt::format("attribute data too long: {}", value.size()));
  }
  out.push_back(static_cast<std::uint8_t>(typeCode));
  out.push_back(static_cast<std::uint8_t>(value.size() + 2));
  out.insert(out.end(), value.begin(), value.end());
  return {};
}

namespace attribute {
namespace {

// What a check of an element finds: the number of value attributes it
// becomes, or the flaw that makes it malformed. Decoding checks every element
// before it builds anything, so the sound case costs no error value; the text
// is made only for a flaw that is reported.
struct Checked {
  enum Flaw : std::uint8_t {
    kSound,
    kTooShort,
    kLengthTooSmall,
    kTruncated,
    kVendorTooShort,
    kVendorMalformed,
    kSubLengthTooSmall,
  };
  Flaw flaw = kSound;
  std::size_t count = 0;  // with a flaw: the length it names, if any

  explicit operator bool() const { return flaw == kSound; }

  std::string text() const {
    switch (flaw) {
      case kSound:
        break;
      case kTooShort:
        return "attribute data too short";
      case kLengthTooSmall:
        return fmt::format("attribute length too small: {}", count);
      case kTruncated:
        return "attribute data truncated";
      case kVendorTooShort:
        return fmt::format("Vendor-Specific attribute too short: {}", count);
      case kVendorMalformed:
        return "Vendor-Specific attribute malformed";
      case kSubLengthTooSmall:
        return fmt::format("Vendor-Specific sub-attribute length too small: {}", count);
    }
    return {};
  }
};

// Checks the sub-attribute area of a Vendor-Specific element of `length`
// octets (within `data`) and counts its sub-attributes.
Checked checkVendorSpecific(std::span<const std::uint8_t> data, std::size_t position,
                            std::size_t length) {
  if (length < 6) return {Checked::kVendorTooShort, length};
  const auto area = data.subspan(position + 6, length - 6);
  std::size_t objects = 0;
  std::size_t offset = 0;
  while (offset < area.size()) {
    if (area.size() - offset < 2) return {Checked::kVendorMalformed};
    const std::size_t subLength = area[offset + 1];
    if (subLength < 2) return {Checked::kSubLengthTooSmall, subLength};
    offset += subLength;
    ++objects;
  }
  if (offset > area.size()) return {Checked::kVendorMalformed};
  return {Checked::kSound, objects};
}

// Checks the element at `position` the way Decode reads it and counts the
// value attributes it becomes (a Vendor-Specific container aside).
Checked checkElement(std::span<const std::uint8_t> data, std::size_t position) {
  if (position > data.size() || data.size() - position < 2) return {Checked::kTooShort};
  const std::size_t length = data[position + 1];
  if (length < 2) return {Checked::kLengthTooSmall, length};
  if (length > data.size() - position) return {Checked::kTruncated};
  if (data[position] != kVendorSpecificType) return {Checked::kSound, 1};
  return checkVendorSpecific(data, position, length);
}

// The value attribute of the class the dictionary gives (vendor, type), with
// a fresh copy of its value octets.
AttributePtr valueAttribute(const DictionaryPtr& dictionary, std::int64_t vendorId,
                            std::uint8_t type, std::span<const std::uint8_t> value) {
  std::shared_ptr<RawAttribute> made = newValue(dictionary, vendorId, type);
  made->RawData.assign(value.begin(), value.end());
  return made;
}

// The Vendor-Specific element that checkVendorSpecific accepted.
std::shared_ptr<VendorSpecificAttribute> vendorSpecific(std::span<const std::uint8_t> data,
                                                        std::size_t position, std::size_t length,
                                                        const DictionaryPtr& dictionary) {
  const std::uint32_t vendorId = loadUint32(data.subspan(position + 2).first<4>());
  auto container = NewVendorSpecificAttribute(vendorId, dictionary);
  const auto area = data.subspan(position + 6, length - 6);
  for (std::size_t offset = 0; offset < area.size(); offset += area[offset + 1]) {
    container->SubAttributes.push_back(valueAttribute(
        dictionary, vendorId, area[offset], area.subspan(offset + 2, area[offset + 1] - 2)));
  }
  return container;
}

// The element that checkElement accepted.
AttributePtr element(std::span<const std::uint8_t> data, std::size_t position,
                     const DictionaryPtr& dictionary) {
  const std::uint8_t type = data[position];
  const std::size_t length = data[position + 1];
  if (type == kVendorSpecificType) return vendorSpecific(data, position, length, dictionary);
  return valueAttribute(dictionary, kStandardVendor, type, data.subspan(position + 2, length - 2));
}

}  // namespace

Result<Decoded> Decode(std::span<const std::uint8_t> data, std::size_t position,
                       DictionaryPtr dictionary) {
  const Checked checked = checkElement(data, position);
  if (!checked) return fail(checked.text());
  return Decoded{element(data, position, dictionary), data[position + 1]};
}

Result<std::shared_ptr<VendorSpecificAttribute>> DecodeVendorSpecific(
    std::span<const std::uint8_t> data, std::size_t position, std::size_t length,
    DictionaryPtr dictionary) {
  // Too short is told before out of bounds; the check reads nothing then.
  if (length < 6) return fail(checkVendorSpecific(data, position, length).text());
  if (position > data.size() || length > data.size() - position) {
    return fail("attribute data truncated");
  }
  if (data[position] != kVendorSpecificType) return fail("not a Vendor-Specific attribute");
  if (const Checked subs = checkVendorSpecific(data, position, length); !subs) {
    return fail(subs.text());
  }
  return vendorSpecific(data, position, length, dictionary);
}

Result<std::vector<AttributePtr>> DecodeAll(std::span<const std::uint8_t> data, std::size_t start,
                                            const DictionaryPtr& dictionary) {
  std::size_t elements = 0;
  for (std::size_t position = start; position < data.size(); position += data[position + 1]) {
    const Checked checked = checkElement(data, position);
    if (!checked) return fail(fmt::format("{} at position {}", checked.text(), position));
    ++elements;
  }
  std::vector<AttributePtr> attributes;
  attributes.reserve(elements);
  for (std::size_t position = start; position < data.size(); position += data[position + 1]) {
    attributes.push_back(element(data, position, dictionary));
  }
  return attributes;
}

}  // namespace attribute
}  // namespace talvane::radius
