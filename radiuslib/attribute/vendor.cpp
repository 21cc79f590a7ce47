#include "radiuslib/attribute/vendor.hpp"

#include <fmt/format.h>

namespace talvane::radius {
namespace {

Octets vendorIdOctets(std::int64_t vendorId) {
  const auto id = static_cast<std::uint32_t>(vendorId);
  return {static_cast<std::uint8_t>(id >> 24), static_cast<std::uint8_t>(id >> 16),
          static_cast<std::uint8_t>(id >> 8), static_cast<std::uint8_t>(id)};
}

}  // namespace

Octets VendorSpecificAttribute::Data() const {
  Octets data = vendorIdOctets(ChildVendorID);
  for (const auto& sub : SubAttributes) (void)sub->EncodeTo(data);  // failures left out
  return data;
}

Status VendorSpecificAttribute::EncodeTo(Octets& out) const {
  const std::size_t start = out.size();
  out.push_back(static_cast<std::uint8_t>(kVendorSpecificType));
  out.push_back(0);  // the length, once known
  const Octets id = vendorIdOctets(ChildVendorID);
  out.insert(out.end(), id.begin(), id.end());
  for (const auto& sub : SubAttributes) {
    if (auto status = sub->EncodeTo(out); !status) {
      out.resize(start);
      return fail(Error::wrap("encoding sub-attribute: ", std::move(status.error())));
    }
  }
  const std::size_t subOctets = out.size() - start - 6;
  if (subOctets + 4 > kMaxAttributeValue) {
    out.resize(start);
    return fail(fmt::format("Vendor-Specific attribute too long: {}", subOctets + 4));
  }
  out[start + 1] = static_cast<std::uint8_t>(subOctets + 6);
  return {};
}

void VendorSpecificAttribute::SetDictionary(DictionaryPtr dictionary) {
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
  if (attribute->VendorID() != ChildVendorID) {
    return fail(fmt::format("sub-attribute has incorrect vendor ID: got {}, want {}",
                            attribute->VendorID(), ChildVendorID));
  }
  SubAttributes.push_back(std::move(attribute));
  return {};
}

AttributePtr VendorSpecificAttribute::SubAttribute(std::int64_t typeCode) const {
  for (const auto& sub : SubAttributes) {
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
