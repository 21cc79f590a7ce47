#include "radiuslib/attribute/codec.hpp"

#include <fmt/format.h>

namespace talvane::radius {

Status appendElement(Octets& out, std::int64_t typeCode, const Octets& value) {
  if (value.size() > kMaxAttributeValue) {
    return fail(fmt::format("attribute data too long: {}", value.size()));
  }
  out.push_back(static_cast<std::uint8_t>(typeCode));
  out.push_back(static_cast<std::uint8_t>(value.size() + 2));
  out.insert(out.end(), value.begin(), value.end());
  return {};
}

namespace attribute {

Result<Decoded> Decode(std::span<const std::uint8_t> data, std::size_t position,
                       DictionaryPtr dictionary) {
  if (position > data.size() || data.size() - position < 2) return fail("attribute data too short");
  const std::uint8_t type = data[position];
  const std::size_t length = data[position + 1];
  if (length < 2) return fail(fmt::format("attribute length too small: {}", length));
  if (length > data.size() - position) return fail("attribute data truncated");

  if (type == kVendorSpecificType) {
    auto container = DecodeVendorSpecific(data, position, length, std::move(dictionary));
    if (!container) return fail(std::move(container.error()));
    return Decoded{std::move(*container), length};
  }
  auto attribute = newValue(std::move(dictionary), kStandardVendor, type);
  const auto value = data.subspan(position + 2, length - 2);
  attribute->RawData.assign(value.begin(), value.end());  // reuses an integer's four octets
  return Decoded{std::move(attribute), length};
}

Result<std::shared_ptr<VendorSpecificAttribute>> DecodeVendorSpecific(
    std::span<const std::uint8_t> data, std::size_t position, std::size_t length,
    DictionaryPtr dictionary) {
  if (length < 6) return fail(fmt::format("Vendor-Specific attribute too short: {}", length));
  if (position > data.size() || length > data.size() - position) {
    return fail("attribute data truncated");
  }
  if (data[position] != kVendorSpecificType) return fail("not a Vendor-Specific attribute");
  const std::uint32_t vendorId = loadUint32(data.subspan(position + 2).first<4>());
  const auto area = data.subspan(position + 6, length - 6);

  // Check the whole area before building anything.
  std::size_t offset = 0;
  while (offset < area.size()) {
    if (area.size() - offset < 2) return fail("Vendor-Specific attribute malformed");
    const std::size_t subLength = area[offset + 1];
    if (subLength < 2) {
      return fail(fmt::format("Vendor-Specific sub-attribute length too small: {}", subLength));
    }
    offset += subLength;
  }
  if (offset > area.size()) return fail("Vendor-Specific attribute malformed");

  auto container = NewVendorSpecificAttribute(vendorId, dictionary);
  for (offset = 0; offset < area.size(); offset += area[offset + 1]) {
    auto sub = newValue(dictionary, vendorId, area[offset]);
    const auto value = area.subspan(offset + 2, area[offset + 1] - 2);
    sub->RawData.assign(value.begin(), value.end());
    container->SubAttributes.push_back(std::move(sub));
  }
  return container;
}

}  // namespace attribute
}  // namespace talvane::radius
