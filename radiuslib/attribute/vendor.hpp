// The Vendor-Specific attribute (type 26, RFC 2865 §5.26): a container of one
// vendor's sub-attributes, each a type-length-value element in the vendor's
// own type space.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <memory_resource>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "radiuslib/attribute/attribute.hpp"

namespace talvane::radius {

inline constexpr std::int64_t kVendorSpecificType = 26;

// Where a container keeps its list of sub-attributes: the heap, or the memory
// of the packet it was decoded from (each block of which keeps that memory
// alive). A copy of a list lives on the heap; a moved or swapped list takes
// its memory along, so that no operation mixes the two.
template <class T>
class SubAttributeAllocator {
 public:
  using value_type = T;
  using propagate_on_container_copy_assignment = std::false_type;
  using propagate_on_container_move_assignment = std::true_type;
  using propagate_on_container_swap = std::true_type;

  SubAttributeAllocator() = default;
  explicit SubAttributeAllocator(std::pmr::memory_resource* resource) : resource_(resource) {}
  template <class U>
  SubAttributeAllocator(const SubAttributeAllocator<U>& other) : resource_(other.resource()) {}

  T* allocate(std::size_t count) {
    if (resource_ == nullptr) return std::allocator<T>().allocate(count);
    return static_cast<T*>(resource_->allocate(count * sizeof(T), alignof(T)));
  }
  void deallocate(T* block, std::size_t count) {
    if (resource_ == nullptr) return std::allocator<T>().deallocate(block, count);
    resource_->deallocate(block, count * sizeof(T), alignof(T));
  }
  SubAttributeAllocator select_on_container_copy_construction() const { return {}; }

  // Null for the heap.
  std::pmr::memory_resource* resource() const { return resource_; }

  template <class U>
  bool operator==(const SubAttributeAllocator<U>& other) const {
    return resource_ == other.resource();
  }

 private:
  std::pmr::memory_resource* resource_ = nullptr;
};

class VendorSpecificAttribute final : public Attribute {
 public:
  VendorSpecificAttribute(std::int64_t vendorId, DictionaryRef dictionary)
      : ChildVendorID(vendorId), Dict(std::move(dictionary)) {}
  // With an empty list whose memory comes from `lists`.
  VendorSpecificAttribute(std::int64_t vendorId, SubAttributeAllocator<AttributePtr> lists,
                          DictionaryRef dictionary)
      : ChildVendorID(vendorId), SubAttributes(lists), Dict(std::move(dictionary)) {}

  // Vendor of all sub-attributes (an unsigned 32-bit number on the wire).
  std::int64_t ChildVendorID;
  std::vector<AttributePtr, SubAttributeAllocator<AttributePtr>> SubAttributes;
  DictionaryRef Dict;

  // The Vendor-Id octets and every sub-attribute's element; a sub-attribute
  // that cannot be encoded is left out.
  Octets Data() const override;
  DictionaryPtr Dictionary() const override { return Dict; }
  Status EncodeTo(Octets& out) const override;
  // The container's octets come from its sub-attributes: does nothing.
  void SetData(Octets) override {}
  // Also gives every sub-attribute the dictionary.
  void SetDictionary(DictionaryPtr dictionary) override;
  // Always fails with "cannot set string value on Vendor-Specific attribute".
  Status SetStringValue(std::string_view text) override;
  std::string String() const override;
  std::int64_t Type() const override { return kVendorSpecificType; }
  // The sub-attributes' String texts joined by ", ".
  std::string Value() const override;
  // The container itself is a standard attribute.
  std::int64_t VendorID() const override { return kStandardVendor; }

  // Appends a sub-attribute of this container's vendor; fails with
  // "sub-attribute has incorrect vendor ID: got %d, want %d".
  Status AddSubAttribute(AttributePtr attribute);
  // The first sub-attribute of the type, or null.
  AttributePtr SubAttribute(std::int64_t typeCode) const;
};

namespace attribute {

std::shared_ptr<VendorSpecificAttribute> NewVendorSpecificAttribute(std::int64_t vendorId,
                                                                    DictionaryPtr dictionary);

}  // namespace attribute
}  // namespace talvane::radius
