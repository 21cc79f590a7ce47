#include "radiuslib/attribute/codec.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <new>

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

// The memory of one packet's attribute objects: a single allocation in which
// every object gets a control block of its own (std::allocate_shared), so that
// handing an object out costs no reference-count update and dropping the only
// reference to it, as a packet usually holds, costs one. The arena counts the
// objects in it and goes with the last; it keeps the dictionary the objects
// borrow. Containers hold their sub-attributes like any owner: as every object
// counts for itself, nothing keeps the arena alive but live objects.
class alignas(std::max_align_t) Arena {
 public:
  static Arena* create(std::size_t objects, const DictionaryPtr& dictionary) {
    const std::size_t capacity = objects * kObjectRoom;
    void* memory = ::operator new(sizeof(Arena) + capacity);
    return new (memory) Arena(capacity, dictionary);
  }

  const DictionaryPtr& dictionary() const { return dictionary_; }

  // Room for one control block with its object. Only the decoding thread
  // calls it, before any object is handed out: the count needs no atomic
  // update yet. Beyond the estimate (it never should be), the heap serves.
  void* take(std::size_t bytes) {
    live_.store(live_.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
    const std::size_t start = (used_ + kAlign - 1) & ~(kAlign - 1);
    if (start + bytes > capacity_) return ::operator new(bytes);
    used_ = start + bytes;
    return bytes_() + start;
  }

  // One object's control block is gone; the last one frees the arena.
  void give(void* block) {
    auto* octets = static_cast<std::byte*>(block);
    if (octets < bytes_() || octets >= bytes_() + capacity_) ::operator delete(block);
    // A count of one means no other thread holds an object of the arena.
    if (live_.load(std::memory_order_acquire) == 1 ||
        live_.fetch_sub(1, std::memory_order_acq_rel) == 1) {
      destroy();
    }
  }

  // Frees an arena that never handed anything out.
  void dropIfUnused() {
    if (live_.load(std::memory_order_relaxed) == 0) destroy();
  }

 private:
  static constexpr std::size_t kAlign = alignof(std::max_align_t);
  // A control block with the largest object class, rounded up generously.
  static constexpr std::size_t kObjectRoom =
      (std::max({sizeof(RawAttribute), sizeof(StringAttribute), sizeof(IntegerAttribute),
                 sizeof(IPAttribute), sizeof(VendorSpecificAttribute)}) +
       64 + kAlign - 1) &
      ~(kAlign - 1);

  Arena(std::size_t capacity, const DictionaryPtr& dictionary)
      : dictionary_(dictionary), capacity_(capacity) {}

  std::byte* bytes_() { return reinterpret_cast<std::byte*>(this) + sizeof(Arena); }

  void destroy() {
    this->~Arena();
    ::operator delete(static_cast<void*>(this));
  }

  std::atomic<std::size_t> live_{0};
  DictionaryPtr dictionary_;
  std::size_t capacity_;
  std::size_t used_ = 0;
};
static_assert(sizeof(Arena) % alignof(std::max_align_t) == 0);

template <class T>
struct ArenaAllocator {
  using value_type = T;

  explicit ArenaAllocator(Arena* arena) : arena(arena) {}
  template <class U>
  ArenaAllocator(const ArenaAllocator<U>& other) : arena(other.arena) {}

  T* allocate(std::size_t count) { return static_cast<T*>(arena->take(count * sizeof(T))); }
  void deallocate(T* block, std::size_t) { arena->give(block); }
  template <class U>
  bool operator==(const ArenaAllocator<U>& other) const {
    return arena == other.arena;
  }

  Arena* arena;
};

class Store {
 public:
  Store(std::size_t objects, const DictionaryPtr& dictionary)
      : arena_(objects == 0 ? nullptr : Arena::create(objects, dictionary)) {}
  ~Store() {
    if (arena_ != nullptr) arena_->dropIfUnused();
  }
  Store(const Store&) = delete;
  Store& operator=(const Store&) = delete;

  // A value attribute of the class `codes` selects, holding `value`.
  std::shared_ptr<RawAttribute> value(const CodeTable* codes, std::int64_t vendorId,
                                      std::uint8_t type, std::span<const std::uint8_t> value) {
    const ValueKind kind = codes == nullptr ? ValueKind::Octets : (*codes)[type].kind;
    std::shared_ptr<RawAttribute> made;
    switch (kind) {
      case ValueKind::String:
        made = make<StringAttribute>(type, vendorId);
        break;
      case ValueKind::Integer:
        made = make<IntegerAttribute>(type, vendorId);
        break;
      case ValueKind::Address:
        made = make<IPAttribute>(type, vendorId);
        break;
      case ValueKind::Octets:
        made = make<RawAttribute>(type, vendorId);
        break;
    }
    made->RawData.assign(value.begin(), value.end());
    return made;
  }

  std::shared_ptr<VendorSpecificAttribute> container(std::int64_t vendorId) {
    return make<VendorSpecificAttribute>(vendorId);
  }

 private:
  template <class T, class... Args>
  std::shared_ptr<T> make(Args... args) {
    return std::allocate_shared<T>(ArenaAllocator<T>(arena_), args...,
                                   DictionaryRef::borrow(arena_->dictionary()));
  }

  Arena* arena_;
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
  Store store(*values + (data[position] == kVendorSpecificType ? 1 : 0), dictionary);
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
  Store store(*values + 1, dictionary);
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
  Store store(values + containers, dictionary);
  const CodeTable* standard = dictionary ? dictionary->CodesOf(kStandardVendor) : nullptr;
  for (std::size_t position = start; position < data.size(); position += data[position + 1]) {
    attributes.push_back(build(store, data, position, standard, dictionary));
  }
  return attributes;
}

}  // namespace attribute
}  // namespace talvane::radius
