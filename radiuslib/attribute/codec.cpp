#include "radiuslib/attribute/codec.hpp"

#include <fmt/format.h>

#include <cstddef>

#include "radiuslib/attribute/framing.hpp"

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

// The decoder's words for a flaw.
std::string flawText(const framing::Flaw& flaw) {
  switch (flaw.kind) {
    case framing::FlawKind::CutOff:
      return "attribute data too short";
    case framing::FlawKind::LengthTooSmall:
      return fmt::format("attribute length too small: {}", flaw.length);
    case framing::FlawKind::PastTheEnd:
      return "attribute data truncated";
    case framing::FlawKind::NoVendorId:
      return fmt::format("Vendor-Specific attribute too short: {}", flaw.length);
    case framing::FlawKind::SubLengthTooSmall:
      return fmt::format("Vendor-Specific sub-attribute length too small: {}", flaw.length);
    case framing::FlawKind::SubCutOff:
    case framing::FlawKind::SubPastTheEnd:
      break;
  }
  return "Vendor-Specific attribute malformed";
}

// The value attribute of the class the dictionary gives (vendor, type), with
// a fresh copy of its value octets.
AttributePtr valueAttribute(const DictionaryPtr& dictionary, std::int64_t vendorId,
                            std::int64_t type, std::span<const std::uint8_t> value) {
  std::shared_ptr<RawAttribute> made = newValue(dictionary, vendorId, type);
  made->RawData.assign(value.begin(), value.end());
  return made;
}

std::shared_ptr<VendorSpecificAttribute> container(const framing::VendorSpecific& walked,
                                                   const DictionaryPtr& dictionary) {
  auto made = NewVendorSpecificAttribute(walked.vendorId, dictionary);
  for (const framing::Element& sub : walked.subAttributes) {
    made->SubAttributes.push_back(valueAttribute(dictionary, walked.vendorId, sub.type, sub.value));
  }
  return made;
}

// The vendor's framing of its sub-attributes, as the dictionary knows it.
framing::Layout layoutOf(const framing::Element& element, const DictionaryPtr& dictionary) {
  if (!dictionary || element.value.size() < 4) return {};
  return dictionary->FormatOf(loadUint32(element.value.first<4>()));
}

// The attribute an element becomes, or the flaw of a Vendor-Specific one.
std::expected<AttributePtr, framing::Flaw> attributeOf(const framing::Element& element,
                                                       const DictionaryPtr& dictionary) {
  if (element.type != kVendorSpecificType) {
    return valueAttribute(dictionary, kStandardVendor, element.type, element.value);
  }
  auto walked = framing::vendorSpecific(element, layoutOf(element, dictionary));
  if (!walked) return std::unexpected(walked.error());
  return container(*walked, dictionary);
}

}  // namespace

Result<Decoded> Decode(std::span<const std::uint8_t> data, std::size_t position,
                       DictionaryPtr dictionary) {
  const auto element = framing::elementAt(data, position);
  if (!element) return fail(flawText(element.error()));
  auto attribute = attributeOf(*element, dictionary);
  if (!attribute) return fail(flawText(attribute.error()));
  return Decoded{std::move(*attribute), element->value.size() + 2};
}

Result<std::shared_ptr<VendorSpecificAttribute>> DecodeVendorSpecific(
    std::span<const std::uint8_t> data, std::size_t position, std::size_t length,
    DictionaryPtr dictionary) {
  // Too short is told before out of bounds.
  if (length < 6) return fail(fmt::format("Vendor-Specific attribute too short: {}", length));
  if (position > data.size() || length > data.size() - position) {
    return fail("attribute data truncated");
  }
  if (data[position] != kVendorSpecificType) return fail("not a Vendor-Specific attribute");
  const framing::Element element{
      .offset = position, .type = data[position], .value = data.subspan(position + 2, length - 2)};
  auto walked = framing::vendorSpecific(element, layoutOf(element, dictionary));
  if (!walked) return fail(flawText(walked.error()));
  return container(*walked, dictionary);
}

Result<std::vector<AttributePtr>> DecodeAll(std::span<const std::uint8_t> data, std::size_t start,
                                            const DictionaryPtr& dictionary) {
  const auto flawed = [](const framing::Flaw& flaw) {
    return fail(fmt::format("{} at position {}", flawText(flaw), flaw.offset));
  };
  const framing::Walk walk = framing::elements(data, start);
  std::vector<AttributePtr> attributes;
  attributes.reserve(walk.elements.size());
  // Nothing is returned but whole: a flaw anywhere fails the walk.
  for (const framing::Element& element : walk.elements) {
    auto attribute = attributeOf(element, dictionary);
    if (!attribute) return flawed(attribute.error());
    attributes.push_back(std::move(*attribute));
  }
  if (walk.flaw) return flawed(*walk.flaw);
  return attributes;
}

}  // namespace attribute
}  // namespace talvane::radius
