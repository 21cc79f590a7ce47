#include "radiuslib/attribute/codec.hpp"

#include <fmt/format.h>

#include <variant>

#include "radiuslib/attribute/integer.hpp"
#include "radiuslib/attribute/ip.hpp"
#include "radiuslib/attribute/string.hpp"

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

// Checks the sub-attribute area of a Vendor-Specific element of `length`
// octets (within `data`) and gives the number of its sub-attributes.
Result<std::size_t> checkVendorSpecific(std::span<const std::uint8_t> data, std::size_t position,
                                        std::size_t length) {
  if (length < 6) return fail(fmt::format("Vendor-Specific attribute too short: {}", length));
  const auto area = data.subspan(position + 6, length - 6);
  std::size_t objects = 0;
  std::size_t offset = 0;
  while (offset < area.size()) {
    if (area.size() - offset < 2) return fail("Vendor-Specific attribute malformed");
    const std::size_t subLength = area[offset + 1];
    if (subLength < 2) {
      return fail(fmt::format("Vendor-Specific sub-attribute length too small: {}", subLength));
    }
    offset += subLength;
    ++objects;
  }
  if (offset > area.size()) return fail("Vendor-Specific attribute malformed");
  return objects;
}

// Checks the element at `position` the way Decode reads it and gives the
// number of value attributes it becomes (a Vendor-Specific container aside).
Result<std::size_t> checkElement(std::span<const std::uint8_t> data, std::size_t position) {
  if (position > data.size() || data.size() - position < 2) return fail("attribute data too short");
  const std::size_t length = data[position + 1];
  if (length < 2) return fail(fmt::format("attribute length too small: {}", length));
  if (length > data.size() - position) return fail("attribute data truncated");
  if (data[position] != kVendorSpecificType) return 1;
  return checkVendorSpecific(data, position, length);
}

// The attribute objects of one packet in two allocations: the values (also
// the sub-attributes) and the Vendor-Specific containers; containers hold
// their sub-attributes, so the two must be apart or they would keep each
// other alive. Every pointer handed out shares ownership of its array, whose
// first slot keeps the dictionary its attributes borrow.
using Slot = std::variant<std::monostate, DictionaryPtr, RawAttribute, StringAttribute,
                          IntegerAttribute, IPAttribute, VendorSpecificAttribute>;

class Store {
 public:
  Store(std::size_t values, std::size_t containers, const DictionaryPtr& dictionary)
      : values_(slots(values, dictionary)), containers_(slots(containers, dictionary)) {}

  // A value attribute of the class `codes` selects, holding `value`.
  std::shared_ptr<RawAttribute> value(const CodeTable* codes, std::int64_t vendorId,
                                      std::uint8_t type, std::span<const std::uint8_t> value) {
    const ValueKind kind = codes == nullptr ? ValueKind::Octets : (*codes)[type].kind;
    const DictionaryPtr& keeper = std::get<DictionaryPtr>(values_[0]);
    Slot& slot = values_[nextValue_++];
    RawAttribute* made = nullptr;
    switch (kind) {
      case ValueKind::String:
        made = &slot.emplace<StringAttribute>(type, vendorId, DictionaryRef::borrow(keeper));
        break;
      case ValueKind::Integer:
        made = &slot.emplace<IntegerAttribute>(type, vendorId, DictionaryRef::borrow(keeper));
        break;
      case ValueKind::Address:
        made = &slot.emplace<IPAttribute>(type, vendorId, DictionaryRef::borrow(keeper));
        break;
      case ValueKind::Octets:
        made = &slot.emplace<RawAttribute>(type, vendorId, DictionaryRef::borrow(keeper));
        break;
    }
    made->RawData.assign(value.begin(), value.end());
    return {values_, made};
  }

  std::shared_ptr<VendorSpecificAttribute> container(std::int64_t vendorId) {
    const DictionaryPtr& keeper = std::get<DictionaryPtr>(containers_[0]);
    return {containers_, &containers_[nextContainer_++].emplace<VendorSpecificAttribute>(
                             vendorId, DictionaryRef::borrow(keeper))};
  }

 private:
  static std::shared_ptr<Slot[]> slots(std::size_t count, const DictionaryPtr& dictionary) {
    if (count == 0) return nullptr;
    // Default- rather than value-initialised: no zeroing of slots about to be built.
    auto made = std::make_shared_for_overwrite<Slot[]>(count + 1);
    made[0] = dictionary;
    return made;
  }

  std::shared_ptr<Slot[]> values_;
  std::shared_ptr<Slot[]> containers_;
  std::size_t nextValue_ = 1;
  std::size_t nextContainer_ = 1;
};

// Builds the Vendor-Specific element that checkVendorSpecific accepted.
std::shared_ptr<VendorSpecificAttribute> buildVendorSpecific(Store& store,
                                                             std::span<const std::uint8_t> data,
                                                             std::size_t position,
                                                             std::size_t length,
                                                             const DictionaryPtr& dictionary) {
  const std::uint32_t vendorId = loadUint32(data.subspan(position + 2).first<4>());
  const CodeTable* codes = dictionary ? dictionary->CodesOf(vendorId) : nullptr;
  const auto area = data.subspan(position + 6, length - 6);
  auto container = store.container(vendorId);
  std::size_t subs = 0;
  for (std::size_t offset = 0; offset < area.size(); offset += area[offset + 1]) ++subs;
  container->SubAttributes.reserve(subs);
  for (std::size_t offset = 0; offset < area.size(); offset += area[offset + 1]) {
    container->SubAttributes.push_back(
        store.value(codes, vendorId, area[offset], area.subspan(offset + 2, area[offset + 1] - 2)));
  }
  return container;
}

// Builds the element at `position`, which checkElement accepted.
AttributePtr build(Store& store, std::span<const std::uint8_t> data, std::size_t position,
                   const CodeTable* standard, const DictionaryPtr& dictionary) {
  const std::uint8_t type = data[position];
  const std::size_t length = data[position + 1];
  if (type == kVendorSpecificType) {
    return buildVendorSpecific(store, data, position, length, dictionary);
  }
  return store.value(standard, kStandardVendor, type, data.subspan(position + 2, length - 2));
}

}  // namespace

Result<Decoded> Decode(std::span<const std::uint8_t> data, std::size_t position,
                       DictionaryPtr dictionary) {
  auto values = checkElement(data, position);
  if (!values) return fail(std::move(values.error()));
  Store store(*values, data[position] == kVendorSpecificType ? 1 : 0, dictionary);
  const CodeTable* standard = dictionary ? dictionary->CodesOf(kStandardVendor) : nullptr;
  return Decoded{build(store, data, position, standard, dictionary), data[position + 1]};
}

Result<std::shared_ptr<VendorSpecificAttribute>> DecodeVendorSpecific(
    std::span<const std::uint8_t> data, std::size_t position, std::size_t length,
    DictionaryPtr dictionary) {
  if (length < 6) return fail(fmt::format("Vendor-Specific attribute too short: {}", length));
  if (position > data.size() || length > data.size() - position) {
    return fail("attribute data truncated");
  }
  if (data[position] != kVendorSpecificType) return fail("not a Vendor-Specific attribute");
  auto values = checkVendorSpecific(data, position, length);
  if (!values) return fail(std::move(values.error()));
  Store store(*values, 1, dictionary);
  return buildVendorSpecific(store, data, position, length, dictionary);
}

Result<std::vector<AttributePtr>> DecodeAll(std::span<const std::uint8_t> data, std::size_t start,
                                            const DictionaryPtr& dictionary) {
  std::size_t elements = 0;
  std::size_t values = 0;
  std::size_t containers = 0;
  for (std::size_t position = start; position < data.size(); position += data[position + 1]) {
    auto counted = checkElement(data, position);
    if (!counted) {
      return fail(fmt::format("{} at position {}", counted.error().text(), position));
    }
    ++elements;
    values += *counted;
    if (data[position] == kVendorSpecificType) ++containers;
  }
  std::vector<AttributePtr> attributes;
  attributes.reserve(elements);
  if (elements == 0) return attributes;
  Store store(values, containers, dictionary);
  const CodeTable* standard = dictionary ? dictionary->CodesOf(kStandardVendor) : nullptr;
  for (std::size_t position = start; position < data.size(); position += data[position + 1]) {
    attributes.push_back(build(store, data, position, standard, dictionary));
  }
  return attributes;
}

}  // namespace attribute
}  // namespace talvane::radius
