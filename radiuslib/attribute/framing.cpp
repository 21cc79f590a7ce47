/*
 * Cuts octets into type-length-value elements without copying: each value is a view into the
 * caller's data, which must outlive it. elementAt() checks and reads one element, elements()
 * repeats it until the end or the first flaw, and vendorSpecific() runs the same walk inside a
 * container's value. The overloads without a layout use the default one. firstFlaw() combines both
 * levels into a single answer.
 */
#include "radiuslib/attribute/framing.hpp"

#include <algorithm>

#include "radiuslib/attribute/codec.hpp"
#include "radiuslib/attribute/vendor.hpp"

namespace talvane::radius::framing {

std::expected<Element, Flaw> elementAt(Bytes data, std::size_t offset) {
  return elementAt(data, offset, Layout{});
}

std::expected<Element, Flaw> elementAt(Bytes data, std::size_t offset, const Layout& layout) {
  const auto typeOctets = static_cast<std::size_t>(layout.typeOctets);
  const auto lengthOctets = static_cast<std::size_t>(layout.lengthOctets);
  const std::size_t header = typeOctets + lengthOctets + (layout.continuation ? 1 : 0);
  // The offset is tested first because the unsigned subtraction would wrap for an offset past the
  // end. At least two octets are required even when the layout's header is shorter.
  if (offset > data.size() || data.size() - offset < std::max<std::size_t>(header, 2)) {
    return std::unexpected(Flaw{.kind = FlawKind::CutOff, .offset = offset});
  }
  std::uint32_t type = 0;
  for (std::size_t i = 0; i < typeOctets; ++i) type = type << 8 | data[offset + i];
  // In a layout such as 4,0 one sub-attribute takes all that is left, so it is also the last.
  std::size_t length = data.size() - offset;  // no length field: the rest
  if (lengthOctets > 0) {
    length = 0;
    for (std::size_t i = 0; i < lengthOctets; ++i)
      length = length << 8 | data[offset + typeOctets + i];
  }
  Flaw flaw{.offset = offset, .type = static_cast<std::uint8_t>(type), .length = length};
  // The length counts the header too. This check keeps `length - header` below from wrapping and
  // makes every accepted element at least two octets long.
  if (length < std::max<std::size_t>(header, 2)) {
    flaw.kind = FlawKind::LengthTooSmall;
    return std::unexpected(flaw);
  }
  if (length > data.size() - offset) {
    flaw.kind = FlawKind::PastTheEnd;
    return std::unexpected(flaw);
  }
  // When the layout has a continuation octet, it is the last of the header, and its high bit says
  // that more follows.
  return Element{.offset = offset,
                 .type = type,
                 .value = data.subspan(offset + header, length - header),
                 .more = layout.continuation && (data[offset + header - 1] & 0x80) != 0};
}

Walk elements(Bytes data, std::size_t start) { return elements(data, start, Layout{}); }

Walk elements(Bytes data, std::size_t start, const Layout& layout) {
  Walk walk;
  for (std::size_t offset = start; offset < data.size();) {
    auto element = elementAt(data, offset, layout);
    if (!element) {
      walk.flaw = element.error();
      break;
    }
    // The next element starts where this value ends. As elements are never empty, the offset
    // always grows and the loop ends.
    offset = static_cast<std::size_t>(element->value.data() - data.data()) + element->value.size();
    walk.elements.push_back(*element);
  }
  return walk;
}

std::expected<VendorSpecific, Flaw> vendorSpecific(const Element& element) {
  return vendorSpecific(element, Layout{});
}

std::expected<VendorSpecific, Flaw> vendorSpecific(const Element& element, const Layout& layout) {
  Flaw flaw{.offset = element.offset,
            .type = static_cast<std::uint8_t>(element.type),
            .length = element.value.size() + 2};
  if (element.value.size() < 4) {
    flaw.kind = FlawKind::NoVendorId;
    return std::unexpected(flaw);
  }
  const Bytes value = element.value;
  VendorSpecific out;
  out.vendorId = loadUint32(value.first<4>());
  // Offsets of the sub-attributes count from the element's type octet.
  const std::size_t base = element.offset + 2;
  Walk subs = elements(value, 4, layout);
  // A sub-attribute's flaw is reported under the container's offset and type; only the kind,
  // turned into its Sub form, and the length come from the sub-attribute.
  if (subs.flaw) {
    flaw.kind = subs.flaw->kind == FlawKind::CutOff           ? FlawKind::SubCutOff
                : subs.flaw->kind == FlawKind::LengthTooSmall ? FlawKind::SubLengthTooSmall
                                                              : FlawKind::SubPastTheEnd;
    flaw.length = subs.flaw->length;
    return std::unexpected(flaw);
  }
  // A sub-attribute at index 4 of the value of an element at 6 ends up at 4 + 6 + 2 = 12.
  for (Element& sub : subs.elements) sub.offset += base;
  out.subAttributes = std::move(subs.elements);
  return out;
}

std::optional<Flaw> firstFlaw(Bytes data, std::size_t start) {
  const Walk walk = elements(data, start);
  // The walk stopped at its own flaw, so the elements collected all lie before it. Checking their
  // containers first therefore keeps the flaws in reading order.
  for (const Element& element : walk.elements) {
    if (element.type != kVendorSpecificType) continue;
    if (auto container = vendorSpecific(element); !container) return container.error();
  }
  return walk.flaw;
}

// The number is returned as declared, without comparing it with the datagram's real size.
std::optional<std::size_t> declaredLength(Bytes datagram) {
  if (datagram.size() < 4) return std::nullopt;
  return std::size_t{datagram[2]} << 8 | datagram[3];
}

}  // namespace talvane::radius::framing
