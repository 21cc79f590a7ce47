// The RADIUS wire layout, walked in one place for the decoder and for what
// explains a packet to the user: the Length field of the header (RFC 2865
// §3), the type-length-value elements after it (§5) and the sub-attributes of
// a Vendor-Specific element (§5.26), in the vendor's own layout where it has
// one (2- or 4-octet types, 0- or 2-octet lengths, WiMAX's continuation
// octet). A walk stops at the first flaw and says where it is and what it is.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <vector>

#include "radiuslib/dictionary/dictionary.hpp"

namespace talvane::radius::framing {

using Bytes = std::span<const std::uint8_t>;

// One element: where its type octet is within the walked octets, its type
// and its value (the octets after type and length).
struct Element {
  std::size_t offset = 0;
  std::uint32_t type = 0;
  Bytes value;
  // WiMAX-style continuation: the value goes on in the next element of the type.
  bool more = false;
};

// How a vendor frames its sub-attributes.
using Layout = VendorFormat;

enum class FlawKind {
  CutOff,             // fewer than two octets left for type and length
  LengthTooSmall,     // a length octet below 2
  PastTheEnd,         // the element runs past the end of the octets
  NoVendorId,         // a Vendor-Specific value shorter than its 4-octet Vendor-Id
  SubCutOff,          // as CutOff, LengthTooSmall and PastTheEnd, for a
  SubLengthTooSmall,  // sub-attribute within a Vendor-Specific value
  SubPastTheEnd,
};

struct Flaw {
  FlawKind kind = FlawKind::CutOff;
  // Of the flawed element; for a sub-attribute's flaw, of the Vendor-Specific
  // element that holds it.
  std::size_t offset = 0;
  std::uint8_t type = 0;  // the flawed element's type, where it has one
  // Its length octet, where it has one; for a sub-attribute's flaw, the
  // sub-attribute's.
  std::size_t length = 0;
};

// The element whose type octet is at `offset`.
std::expected<Element, Flaw> elementAt(Bytes data, std::size_t offset);
// The same in a vendor's layout.
std::expected<Element, Flaw> elementAt(Bytes data, std::size_t offset, const Layout& layout);

// The elements from `start` to the end of `data`, up to the first flaw.
// Vendor-Specific values are not looked into.
struct Walk {
  std::vector<Element> elements;
  std::optional<Flaw> flaw;
};
Walk elements(Bytes data, std::size_t start);
Walk elements(Bytes data, std::size_t start, const Layout& layout);

// The Vendor-Id and the sub-attributes of a Vendor-Specific element, their
// offsets within the same octets as the element's.
struct VendorSpecific {
  std::uint32_t vendorId = 0;
  std::vector<Element> subAttributes;
};
std::expected<VendorSpecific, Flaw> vendorSpecific(const Element& element);
std::expected<VendorSpecific, Flaw> vendorSpecific(const Element& element, const Layout& layout);

// The first flaw of the elements from `start`, sub-attributes included, in
// the order a reader meets them; none when the octets are sound.
std::optional<Flaw> firstFlaw(Bytes data, std::size_t start);

// The packet length the header declares (octets 2 and 3); none when the
// octets are too few to hold it.
std::optional<std::size_t> declaredLength(Bytes datagram);

}  // namespace talvane::radius::framing
