// Reading attributes from received octets (RFC 2865 §5, §5.26). Decoded
// attributes own fresh copies of their octets.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "common/error.hpp"
#include "radiuslib/attribute/attribute.hpp"
#include "radiuslib/attribute/vendor.hpp"

namespace talvane::radius {

namespace attribute {

struct Decoded {
  AttributePtr attribute;
  // Octets consumed: the element's length octet.
  std::size_t length = 0;
};

// Reads the attribute that starts at `position`. Fails with "attribute data
// too short", "attribute length too small: %d", "attribute data truncated",
// or a Vendor-Specific failure of DecodeVendorSpecific.
Result<Decoded> Decode(std::span<const std::uint8_t> data, std::size_t position,
                       DictionaryPtr dictionary);

// Reads a type-26 element of `length` octets at `position`. The sub-attribute
// area is checked whole before anything is built. Fails with "Vendor-Specific
// attribute too short: %d", "not a Vendor-Specific attribute", "Vendor-Specific
// sub-attribute length too small: %d" or "Vendor-Specific attribute malformed".
Result<std::shared_ptr<VendorSpecificAttribute>> DecodeVendorSpecific(
    std::span<const std::uint8_t> data, std::size_t position, std::size_t length,
    DictionaryPtr dictionary);

// Reads every element from `start` to the end of `data` (a packet's
// attribute area). Fails with the text of Decode's failure and " at position
// %d" for the first bad element; nothing is returned then.
Result<std::vector<AttributePtr>> DecodeAll(std::span<const std::uint8_t> data, std::size_t start,
                                            const DictionaryPtr& dictionary);

}  // namespace attribute

// A 32-bit number as four octets, most significant first (integer values,
// Vendor-Id).
inline std::uint32_t loadUint32(std::span<const std::uint8_t, 4> octets) {
  return std::uint32_t{octets[0]} << 24 | std::uint32_t{octets[1]} << 16 |
         std::uint32_t{octets[2]} << 8 | std::uint32_t{octets[3]};
}
inline void storeUint32(std::span<std::uint8_t, 4> octets, std::uint32_t value) {
  octets[0] = static_cast<std::uint8_t>(value >> 24);
  octets[1] = static_cast<std::uint8_t>(value >> 16);
  octets[2] = static_cast<std::uint8_t>(value >> 8);
  octets[3] = static_cast<std::uint8_t>(value);
}

// Appends type, length and value as one element; fails with "attribute data
// too long: %d" and appends nothing.
Status appendElement(Octets& out, std::int64_t typeCode, std::span<const std::uint8_t> value);

}  // namespace talvane::radius
