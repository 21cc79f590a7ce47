#include "radiuslib/attribute/framing.hpp"

#include "radiuslib/attribute/codec.hpp"
#include "radiuslib/attribute/vendor.hpp"

namespace talvane::radius::framing {

std::expected<Element, Flaw> elementAt(Bytes data, std::size_t offset) {
  if (offset > data.size() || data.size() - offset < 2) {
    return std::unexpected(Flaw{.kind = FlawKind::CutOff, .offset = offset});
  }
  const std::uint8_t type = data[offset];
  const std::size_t length = data[offset + 1];
  Flaw flaw{.offset = offset, .type = type, .length = length};
  if (length < 2) {
    flaw.kind = FlawKind::LengthTooSmall;
    return std::unexpected(flaw);
  }
  if (length > data.size() - offset) {
    flaw.kind = FlawKind::PastTheEnd;
    return std::unexpected(flaw);
  }
  return Element{.offset = offset, .type = type, .value = data.subspan(offset + 2, length - 2)};
}

Walk elements(Bytes data, std::size_t start) {
  Walk walk;
  for (std::size_t offset = start; offset < data.size();) {
    auto element = elementAt(data, offset);
    if (!element) {
      walk.flaw = element.error();
      break;
    }
    offset += element->value.size() + 2;
    walk.elements.push_back(*element);
  }
  return walk;
}

std::expected<VendorSpecific, Flaw> vendorSpecific(const Element& element) {
  Flaw flaw{.offset = element.offset, .type = element.type, .length = element.value.size() + 2};
  if (element.value.size() < 4) {
    flaw.kind = FlawKind::NoVendorId;
    return std::unexpected(flaw);
  }
  const Bytes value = element.value;
  VendorSpecific out;
  out.vendorId = loadUint32(value.first<4>());
  // Offsets of the sub-attributes count from the element's type octet.
  const std::size_t base = element.offset + 2;
  Walk subs = elements(value, 4);
  if (subs.flaw) {
    flaw.kind = subs.flaw->kind == FlawKind::CutOff           ? FlawKind::SubCutOff
                : subs.flaw->kind == FlawKind::LengthTooSmall ? FlawKind::SubLengthTooSmall
                                                              : FlawKind::SubPastTheEnd;
    flaw.length = subs.flaw->length;
    return std::unexpected(flaw);
  }
  for (Element& sub : subs.elements) sub.offset += base;
  out.subAttributes = std::move(subs.elements);
  return out;
}

std::optional<Flaw> firstFlaw(Bytes data, std::size_t start) {
  const Walk walk = elements(data, start);
  for (const Element& element : walk.elements) {
    if (element.type != kVendorSpecificType) continue;
    if (auto container = vendorSpecific(element); !container) return container.error();
  }
  return walk.flaw;
}

std::optional<std::size_t> declaredLength(Bytes datagram) {
  if (datagram.size() < 4) return std::nullopt;
  return std::size_t{datagram[2]} << 8 | datagram[3];
}

}  // namespace talvane::radius::framing
