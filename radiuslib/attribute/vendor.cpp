/*
 * Encodes, prints and edits a container whose octets are built afresh from its sub-attributes on
 * each call. EncodeTo appends one complete element to a shared buffer and either succeeds whole or
 * restores the buffer's old size. Data is the lenient counterpart, giving only the value part and
 * skipping sub-attributes that fail.
 */
#include "radiuslib/attribute/vendor.hpp"

#include <fmt/format.h>

#include "radiuslib/attribute/codec.hpp"

namespace talvane::radius {

Octets VendorSpecificAttribute::Data() const {
  Octets data(4);
  storeUint32(std::span(data).first<4>(), static_cast<std::uint32_t>(ChildVendorID));
  // Leaving a failure out relies on the failing EncodeTo not leaving partial octets in data.
  for (const auto& sub : SubAttributes) (void)sub->EncodeTo(data);  // failures left out
  return data;
}

Status VendorSpecificAttribute::EncodeTo(Octets& out) const {
  const std::size_t start = out.size();
  // Sub-attributes append behind these six octets, and their total size is known only afterwards,
  // so the length octet is filled in last.
  out.resize(start + 6);  // type, the length once known, Vendor-Id
  out[start] = static_cast<std::uint8_t>(kVendorSpecificType);
  storeUint32(std::span(out).subspan(start + 2).first<4>(),
              static_cast<std::uint32_t>(ChildVendorID));
  for (const auto& sub : SubAttributes) {
    if (auto status = sub->EncodeTo(out); !status) {
      out.resize(start);
      return fail(Error::wrap("encoding sub-attribute: ", std::move(status.error())));
    }
  }
  const std::size_t subOctets = out.size() - start - 6;
  // The four Vendor-Id octets count towards the value limit.
  if (subOctets + 4 > kMaxAttributeValue) {
    out.resize(start);
    return fail(fmt::format("Vendor-Specific attribute too long: {}", subOctets + 4));
  }
  // The length covers the whole element: 20 octets of sub-attributes give 26.
  out[start + 1] = static_cast<std::uint8_t>(subOctets + 6);
  return {};
}

void VendorSpecificAttribute::SetDictionary(DictionaryPtr dictionary) {
  // Each sub-attribute gets a copy of the pointer, so the move into Dict has to come last.
  for (const auto& sub : SubAttributes) sub->SetDictionary(dictionary);
  Dict = std::move(dictionary);
}

Status VendorSpecificAttribute::SetStringValue(std::string_view) {
  return fail("cannot set string value on Vendor-Specific attribute");
}

std::string VendorSpecificAttribute::String() const {
  std::string text = "Vendor-Specific: ";
  const std::string vendorName = Dict ? Dict->VendorName(ChildVendorID) : std::string();
  if (!vendorName.empty()) {
    text += fmt::format("{} ({})", vendorName, ChildVendorID);
  } else {
    text += fmt::format("vendor ID {}", ChildVendorID);
  }
  for (const auto& sub : SubAttributes) text += "\n  " + sub->String();
  return text;
}

std::string VendorSpecificAttribute::Value() const {
  std::string text;
  for (std::size_t i = 0; i < SubAttributes.size(); ++i) {
    if (i > 0) text += ", ";
    text += SubAttributes[i]->String();
  }
  return text;
}

Status VendorSpecificAttribute::AddSubAttribute(AttributePtr attribute) {
  // The pointer is dereferenced at once and must not be null.
  if (attribute->VendorID() != ChildVendorID) {
    return fail(fmt::format("sub-attribute has incorrect vendor ID: got {}, want {}",
                            attribute->VendorID(), ChildVendorID));
  }
  SubAttributes.push_back(std::move(attribute));
  return {};
}

AttributePtr VendorSpecificAttribute::SubAttribute(std::int64_t typeCode) const {
  for (const auto& sub : SubAttributes) {
    // Types may repeat, as adding does not check for duplicates; the one added earliest wins.
    if (sub->Type() == typeCode) return sub;
  }
  return nullptr;
}

namespace attribute {

std::shared_ptr<VendorSpecificAttribute> NewVendorSpecificAttribute(std::int64_t vendorId,
                                                                    DictionaryPtr dictionary) {
  return std::make_shared<VendorSpecificAttribute>(vendorId, std::move(dictionary));
}

}  // namespace attribute
}  // namespace talvane::radius
