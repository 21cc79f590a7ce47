/*
 * Keeps a packet's attribute list and hands out packet identifiers. AddAttribute puts standard
 * attributes straight into the list and wraps vendor ones in a Vendor-Specific container, so the
 * lookups by type see only the container, and vendor values are reached through
 * GetVendorAttributes. GetAttributeValue picks between the two paths by the vendor the dictionary
 * gives for the name. The password and the authentication settings are only stored here, for
 * EncodeRequest to act on.
 */
#include "radiuslib/packet/packet.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <atomic>

#include "radiuslib/attribute/codec.hpp"
#include "radiuslib/dictionary/default.hpp"

namespace talvane::radius {
namespace {

// Wraps at 2^32, a multiple of 256, so the identifiers cut from it run on without a jump.
std::atomic<std::uint32_t> identifierCounter{0};

}  // namespace

// The attribute must not be null. It is changed in place, so a caller that keeps a pointer sees
// the new dictionary too.
void Packet::AddAttribute(AttributePtr attribute) {
  attribute->SetDictionary(Dict);
  if (attribute->VendorID() == kStandardVendor) {
    Attributes.push_back(std::move(attribute));
    return;
  }
  // The vendor ID is read before the attribute is moved from. Each call makes a new container, so
  // two attributes of one vendor end up in two containers.
  auto container = attribute::NewVendorSpecificAttribute(attribute->VendorID(), Dict);
  (void)container->AddSubAttribute(std::move(attribute));  // same vendor: cannot fail
  Attributes.push_back(std::move(container));
}

Status Packet::AddAttributeByName(std::string_view name, std::string_view text) {
  if (!Dict) Dict = DefaultDictionary();  // a packet built by hand
  const AttributeTypePtr known = Dict->AttributeByName(name);
  if (!known) return fail(fmt::format("unknown attribute type '{}'", name));
  // The text is turned into a value before the list is touched, which is why a bad value adds
  // nothing. A default dictionary set above stays in the packet even then.
  auto attribute = attribute::NewWithValue(Dict, known->VendorID, known->Code, text);
  if (!attribute) return fail(std::move(attribute.error()));
  AddAttribute(std::move(*attribute));
  return {};
}

void Packet::RemoveAttributes(std::int64_t typeCode) {
  std::erase_if(Attributes, [typeCode](const AttributePtr& a) { return a->Type() == typeCode; });
}

AttributePtr Packet::GetAttribute(std::int64_t typeCode) const {
  // Compares top-level types only: a vendor's sub-attribute of the same number is not found.
  auto it = std::ranges::find_if(
      Attributes, [typeCode](const AttributePtr& a) { return a->Type() == typeCode; });
  return it == Attributes.end() ? nullptr : *it;
}

std::vector<std::shared_ptr<VendorSpecificAttribute>> Packet::GetVendorAttributes(
    std::int64_t vendorId) const {
  std::vector<std::shared_ptr<VendorSpecificAttribute>> containers;
  for (const auto& a : Attributes) {
    if (a->Type() != kVendorSpecificType) continue;
    // Type 26 alone does not prove the class, so an attribute of another class is skipped. The
    // pointers returned share the containers with the packet, and changes made through them show
    // in it.
    auto container = std::dynamic_pointer_cast<VendorSpecificAttribute>(a);
    if (container && container->ChildVendorID == vendorId) containers.push_back(container);
  }
  return containers;
}

std::string Packet::GetAttributeValue(std::string_view name) const {
  // Without a dictionary no name can be resolved, so the result is empty, the same as for an
  // unknown name or an absent attribute.
  const AttributeTypePtr known = Dict ? Dict->AttributeByName(name) : nullptr;
  if (!known) return {};
  if (known->VendorID == kStandardVendor) {
    const AttributePtr found = GetAttribute(known->Code);
    return found ? found->Value() : std::string();
  }
  for (const auto& container : GetVendorAttributes(known->VendorID)) {
    if (auto sub = container->SubAttribute(known->Code)) return sub->Value();
  }
  return {};
}

// The qualifier is needed because the member hides the free function of the same name.
std::string Packet::TypeName() const { return radius::TypeName(Code); }

// The reference points into the packet and must not outlive it.
const std::string& clearPassword(const Packet& packet) { return packet.password; }

std::string TypeName(std::uint8_t code) {
  switch (code) {
    case 1:
      return "Access-Request";
    case 2:
      return "Access-Accept";
    case 3:
      return "Access-Reject";
    case 4:
      return "Accounting-Request";
    case 5:
      return "Accounting-Response";
    case 6:
      return "Accounting-Status";
    case 7:
      return "Password-Request";
    case 8:
      return "Password-Accept";
    case 9:
      return "Password-Reject";
    case 10:
      return "Accounting-Message";
    case 11:
      return "Access-Challenge";
    case 12:
      return "Status-Server";
    case 13:
      return "Status-Client";
    case 40:
      return "Disconnect-Request";
    case 41:
      return "Disconnect-ACK";
    case 42:
      return "Disconnect-NAK";
    case 43:
      return "CoA-Request";
    case 44:
      return "CoA-ACK";
    case 45:
      return "CoA-NAK";
    case 46:
      return "Status-Request";
    case 47:
      return "Status-Accept";
    case 48:
      return "Status-Reject";
    case 255:
      return "Reserved";
    default:
      // The code prints as a number, so 14 gives "Unknown (14)".
      return fmt::format("Unknown ({})", code);
  }
}

namespace packet {

Packet New(std::uint8_t code, DictionaryPtr dictionary) {
  Packet packet;
  packet.Code = code;
  packet.Identifier = NextIdentifier();
  packet.Dict = dictionary ? std::move(dictionary) : DefaultDictionary();
  return packet;
}

std::uint8_t NextIdentifier() {
  // fetch_add returns the value before the increment, hence the + 1: the first call gives 1, and
  // an old value of 255 gives 256, which the cast cuts to 0. Relaxed order is enough, as no other
  // data depends on the counter.
  return static_cast<std::uint8_t>(identifierCounter.fetch_add(1, std::memory_order_relaxed) + 1);
}

void SetAuthProtocol(Packet& packet, AuthProtocol protocol) { packet.authProtocol = protocol; }

void SetMessageAuthenticator(Packet& packet, bool enabled) {
  packet.messageAuthenticator = enabled;
}

}  // namespace packet
}  // namespace talvane::radius
