#include "radiuslib/attribute/codec.hpp"

#include <fmt/format.h>
#if __has_include(<sanitizer/asan_interface.h>)
#include <sanitizer/asan_interface.h>
#else  // a toolchain without the sanitizers (mingw): marking blocks is moot
#define ASAN_POISON_MEMORY_REGION(addr, size) ((void)(addr), (void)(size))
#define ASAN_UNPOISON_MEMORY_REGION(addr, size) ((void)(addr), (void)(size))
#endif

#include <algorithm>
#include <array>
#include <atomic>
#include <cstddef>
#include <memory_resource>
#include <new>
#include <utility>

#include "radiuslib/attribute/integer.hpp"
#include "radiuslib/attribute/ip.hpp"
#include "radiuslib/attribute/string.hpp"
#include "radiuslib/dictionary/default.hpp"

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

// What a check of an element finds: the number of value attributes it
// becomes, or the flaw that makes it malformed. Decoding checks every element
// before it builds anything, so the sound case costs no error value; the text
// is made only for a flaw that is reported.
struct Checked {
  enum Flaw : std::uint8_t {
    kSound,
    kTooShort,
    kLengthTooSmall,
    kTruncated,
    kVendorTooShort,
    kVendorMalformed,
    kSubLengthTooSmall,
  };
  Flaw flaw = kSound;
  std::size_t count = 0;  // with a flaw: the length it names, if any

  explicit operator bool() const { return flaw == kSound; }

  std::string text() const {
    switch (flaw) {
      case kSound:
        break;
      case kTooShort:
        return "attribute data too short";
      case kLengthTooSmall:
        return fmt::format("attribute length too small: {}", count);
      case kTruncated:
        return "attribute data truncated";
      case kVendorTooShort:
        return fmt::format("Vendor-Specific attribute too short: {}", count);
      case kVendorMalformed:
        return "Vendor-Specific attribute malformed";
      case kSubLengthTooSmall:
        return fmt::format("Vendor-Specific sub-attribute length too small: {}", count);
    }
    return {};
  }
};

// Checks the sub-attribute area of a Vendor-Specific element of `length`
// octets (within `data`) and counts its sub-attributes.
Checked checkVendorSpecific(std::span<const std::uint8_t> data, std::size_t position,
                            std::size_t length) {
  if (length < 6) return {Checked::kVendorTooShort, length};
  const auto area = data.subspan(position + 6, length - 6);
  std::size_t objects = 0;
  std::size_t offset = 0;
  while (offset < area.size()) {
    if (area.size() - offset < 2) return {Checked::kVendorMalformed};
    const std::size_t subLength = area[offset + 1];
    if (subLength < 2) return {Checked::kSubLengthTooSmall, subLength};
    offset += subLength;
    ++objects;
  }
  if (offset > area.size()) return {Checked::kVendorMalformed};
  return {Checked::kSound, objects};
}

// Checks the element at `position` the way Decode reads it and counts the
// value attributes it becomes (a Vendor-Specific container aside).
Checked checkElement(std::span<const std::uint8_t> data, std::size_t position) {
  if (position > data.size() || data.size() - position < 2) return {Checked::kTooShort};
  const std::size_t length = data[position + 1];
  if (length < 2) return {Checked::kLengthTooSmall, length};
  if (length > data.size() - position) return {Checked::kTruncated};
  if (data[position] != kVendorSpecificType) return {Checked::kSound, 1};
  return checkVendorSpecific(data, position, length);
}

class Arena;

// The blocks released on this thread while a ReleaseBatch lives, by arena.
// Holding back a release only keeps an arena a little longer: its count is
// then higher than the blocks alive, never lower.
struct HeldReleases {
  struct Held {
    Arena* arena;
    std::size_t blocks;
  };
  // A packet's attributes come from one arena; a few cover nested batches.
  static constexpr std::size_t kArenas = 4;

  std::size_t depth = 0;
  std::size_t used = 0;
  std::array<Held, kArenas> held{};
  // The entry counted last, as a packet's blocks mostly go one after another;
  // none (its arena null) outside a batch. With the sentinel the usual block
  // costs one comparison: trying the newest entry by index, after checking
  // that there is one, cost 56 instructions more per vendor-attribute answer.
  Held* last = &none;
  static constinit inline Held none{nullptr, 0};

  // Counts a block of the arena as released; false when no batch is open or
  // no room is left, so that the caller releases it at once.
  bool hold(Arena* arena) {
    if (last->arena == arena) {
      ++last->blocks;
      return true;
    }
    if (depth == 0) return false;
    for (std::size_t i = 0; i < used; ++i) {
      if (held[i].arena == arena) {
        last = &held[i];
        ++held[i].blocks;
        return true;
      }
    }
    if (used == held.size()) return false;
    held[used] = {arena, 1};
    last = &held[used++];
    return true;
  }
};
constinit thread_local HeldReleases heldReleases;

// The memory a thread keeps for the next packet decoded on it, as answers are
// mostly decoded and dropped one after another on one thread: the last arena
// block and the last attribute list freed there. Blocks have one size, so
// that any serves every packet that fits; larger ones come from the heap. A
// kept block is poisoned for AddressSanitizer, so that a use after free is
// still caught.
class ThreadCache {
 public:
  // Small enough for the allocator's own per-thread cache, which serves a
  // thread whose block is in use.
  static constexpr std::size_t kBlockSize = 1024;
  // Longer lists are rare enough to go back to the heap.
  static constexpr std::size_t kMaxKeptList = 64;

  // A block of at least `bytes` octets and how many it has.
  static std::pair<void*, std::size_t> takeBlock(std::size_t bytes) {
    if (bytes > kBlockSize) return {::operator new(bytes), bytes};
    if (void* block = std::exchange(kept.block, nullptr)) {
      ASAN_UNPOISON_MEMORY_REGION(block, kBlockSize);
      return {block, kBlockSize};
    }
    return {::operator new(kBlockSize), kBlockSize};
  }

  static void giveBlock(void* block, std::size_t bytes) {
    if (bytes == kBlockSize && kept.block == nullptr && !kept.closed) {
      (void)&closer;  // frees the block when the thread ends
      ASAN_POISON_MEMORY_REGION(block, kBlockSize);
      kept.block = block;
      return;
    }
    ::operator delete(block);
  }

  // An empty list, with the kept list's memory when there is one.
  static std::vector<AttributePtr> takeList() {
    if (kept.closed) return {};
    return std::exchange(closer.list, {});
  }

  // Keeps the memory of an emptied list.
  static void giveList(std::vector<AttributePtr>& list) {
    if (kept.closed || list.capacity() > kMaxKeptList || closer.list.capacity() != 0) return;
    closer.list = std::move(list);
  }

 private:
  // Trivially destroyed, so that it can still be read as the thread ends.
  struct Kept {
    void* block = nullptr;
    bool closed = false;  // the thread is ending: memory goes to the heap
  };
  // Frees what is kept when the thread ends; the list goes with it.
  struct Closer {
    ~Closer() {
      if (kept.block != nullptr) ASAN_UNPOISON_MEMORY_REGION(kept.block, kBlockSize);
      ::operator delete(std::exchange(kept.block, nullptr));
      kept.closed = true;
    }
    std::vector<AttributePtr> list;
  };
  static constinit thread_local Kept kept;
  static thread_local Closer closer;
};
constinit thread_local ThreadCache::Kept ThreadCache::kept;
thread_local ThreadCache::Closer ThreadCache::closer;

// Room for a control block with an object of `object` octets: the block's
// table pointer, two counts (at most a long each) and the allocator, beside
// the object.
constexpr std::size_t roomFor(std::size_t object) {
  constexpr std::size_t control = 2 * sizeof(void*) + 2 * sizeof(long);
  return (object + control + alignof(void*) - 1) & ~(alignof(void*) - 1);
}

// The memory of one packet's attribute objects: a single allocation in which
// every object gets a control block of its own (std::allocate_shared), so that
// handing an object out costs no reference-count update and dropping the only
// reference to it, as a packet usually holds, costs one (none when the packet
// releases them together, see ReleaseBatch). The containers' lists of
// sub-attributes are carved from it too. The arena counts the blocks in it and
// goes with the last; it keeps the dictionary the objects borrow. Containers
// hold their sub-attributes like any owner: as every block counts for itself,
// nothing keeps the arena alive but live objects and lists.
class alignas(std::max_align_t) Arena final : public std::pmr::memory_resource {
 public:
  // Room for the control blocks and objects of `values` value attributes and
  // `containers` Vendor-Specific containers, and for the lists of `subs`
  // sub-attributes in all, in a block of the ThreadCache.
  static Arena* create(std::size_t values, std::size_t containers, std::size_t subs,
                       const DictionaryPtr& dictionary) {
    const std::size_t needed =
        values * kValueRoom + containers * kContainerRoom + subs * sizeof(AttributePtr);
    const auto [memory, size] = ThreadCache::takeBlock(sizeof(Arena) + needed);
    return new (memory) Arena(size - sizeof(Arena), dictionary);
  }

  // The share of the dictionary the objects borrow.
  const DictionaryPtr& dictionary() const { return *keeper_; }

  // Room for one control block with its object, or for a list. Until the
  // arena is sealed only the decoding thread calls it, before any object is
  // handed out: the count needs no atomic update yet. Beyond the estimate (it
  // never should be), or once sealed, the heap serves.
  void* take(std::size_t bytes, std::size_t alignment) {
    if (sealed_) {
      // The caller holds a block of the arena, so the count is not zero.
      live_.fetch_add(1, std::memory_order_relaxed);
      return ::operator new(bytes);
    }
    live_.store(live_.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
    const std::size_t start = (used_ + alignment - 1) & ~(alignment - 1);
    if (start + bytes > capacity_) return ::operator new(bytes);
    used_ = start + bytes;
    return bytes_() + start;
  }

  // One block is gone; the last one frees the arena. Within a ReleaseBatch
  // the count is updated when the batch ends.
  void give(void* block) {
    // One comparison: an address below the arena's wraps to a large offset.
    const auto offset =
        reinterpret_cast<std::uintptr_t>(block) - reinterpret_cast<std::uintptr_t>(bytes_());
    if (offset >= capacity_) ::operator delete(block);
    dropOne();
  }

  // `blocks` blocks are gone. A count of exactly that many means no other
  // thread holds a block of the arena, nor can take one.
  void release(std::size_t blocks) {
    if (live_.load(std::memory_order_acquire) == blocks ||
        live_.fetch_sub(blocks, std::memory_order_acq_rel) == blocks) {
      destroy();
    }
  }

  // Ends decoding: frees an arena that never handed anything out, and sends
  // later requests (a list growing) to the heap.
  void seal() {
    if (live_.load(std::memory_order_relaxed) == 0) {
      destroy();
    } else {
      sealed_ = true;
    }
  }

  // The alignment every block gets; the heap serves nothing stricter.
  static constexpr std::size_t kAlign = alignof(std::max_align_t);

 private:
  static constexpr std::size_t kValueRoom =
      roomFor(std::max({sizeof(RawAttribute), sizeof(StringAttribute), sizeof(IntegerAttribute),
                        sizeof(IPAttribute)}));
  static constexpr std::size_t kContainerRoom = roomFor(sizeof(VendorSpecificAttribute));

  // The built-in dictionary's pointer lives as long as the process: borrowed
  // from there, it costs no share of the arena's own.
  Arena(std::size_t capacity, const DictionaryPtr& dictionary)
      : capacity_(static_cast<std::uint32_t>(capacity)) {
    if (dictionary != DefaultDictionary()) {
      dictionary_ = dictionary;
      keeper_ = &dictionary_;
    }
  }

  // The lists' requests. A list of AttributePtr never asks for more than
  // kAlign; anything stricter comes from the heap, counted all the same.
  void* do_allocate(std::size_t bytes, std::size_t alignment) override {
    if (alignment <= kAlign) return take(bytes, alignment);
    live_.fetch_add(1, std::memory_order_relaxed);
    return ::operator new(bytes, std::align_val_t(alignment));
  }
  void do_deallocate(void* block, std::size_t, std::size_t alignment) override {
    if (alignment <= kAlign) return give(block);
    ::operator delete(block, std::align_val_t(alignment));
    dropOne();
  }
  bool do_is_equal(const std::pmr::memory_resource& other) const noexcept override {
    return this == &other;
  }

  // One block fewer: now, or when the open ReleaseBatch ends.
  void dropOne() {
    if (!heldReleases.hold(this)) release(1);
  }

  std::byte* bytes_() { return reinterpret_cast<std::byte*>(this) + sizeof(Arena); }

  void destroy() {
    const std::size_t size = sizeof(Arena) + capacity_;
    this->~Arena();
    ThreadCache::giveBlock(this, size);
  }

  std::atomic<std::size_t> live_{0};
  DictionaryPtr dictionary_;
  const DictionaryPtr* keeper_ = &DefaultDictionary();
  // A packet of at most 4096 octets needs far less.
  std::uint32_t capacity_;
  std::uint32_t used_ = 0;
  bool sealed_ = false;
};
static_assert(sizeof(Arena) % alignof(std::max_align_t) == 0);
static_assert(alignof(AttributePtr) <= Arena::kAlign);

template <class T>
struct ArenaAllocator {
  using value_type = T;

  explicit ArenaAllocator(Arena* arena) : arena(arena) {}
  template <class U>
  ArenaAllocator(const ArenaAllocator<U>& other) : arena(other.arena) {}

  T* allocate(std::size_t count) {
    static_assert(alignof(T) <= Arena::kAlign);
    return static_cast<T*>(arena->take(count * sizeof(T), alignof(T)));
  }
  void deallocate(T* block, std::size_t) { arena->give(block); }
  template <class U>
  bool operator==(const ArenaAllocator<U>& other) const {
    return arena == other.arena;
  }

  Arena* arena;
};

class Store {
 public:
  Store(std::size_t values, std::size_t containers, std::size_t subs,
        const DictionaryPtr& dictionary)
      : arena_(Arena::create(values, containers, subs, dictionary)) {}
  ~Store() { arena_->seal(); }
  Store(const Store&) = delete;
  Store& operator=(const Store&) = delete;

  // A value attribute of the class `codes` selects, holding `value`, handed
  // to `keep`. Kept in place rather than returned: a returned pointer pair
  // would be read back from memory, a stall on every attribute.
  template <class Keep>
  void value(Keep&& keep, const CodeTable* codes, std::int64_t vendorId, std::uint8_t type,
             std::span<const std::uint8_t> value) {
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
    keep(std::move(made));
  }

  // A container whose list has room for `subs` sub-attributes.
  std::shared_ptr<VendorSpecificAttribute> container(std::int64_t vendorId, std::size_t subs) {
    auto made =
        make<VendorSpecificAttribute>(vendorId, SubAttributeAllocator<AttributePtr>(arena_));
    made->SubAttributes.reserve(subs);
    return made;
  }

 private:
  template <class T, class... Args>
  std::shared_ptr<T> make(Args... args) {
    return std::allocate_shared<T>(ArenaAllocator<T>(arena_), args...,
                                   DictionaryRef::borrow(arena_->dictionary()));
  }

  Arena* arena_;
};

// Builds the elements that checkElement accepted into one store.
class Builder {
 public:
  Builder(std::size_t values, std::size_t containers, std::size_t subs,
          const DictionaryPtr& dictionary)
      : store_(values, containers, subs, dictionary),
        dictionary_(dictionary.get()),
        standardCodes_(dictionary_ == nullptr ? nullptr : dictionary_->CodesOf(kStandardVendor)) {}

  // The element at `position`, handed to `keep`.
  template <class Keep>
  void element(Keep&& keep, std::span<const std::uint8_t> data, std::size_t position) {
    const std::uint8_t type = data[position];
    const std::size_t length = data[position + 1];
    if (type == kVendorSpecificType) return vendorSpecific(keep, data, position, length);
    store_.value(keep, standardCodes_, kStandardVendor, type,
                 data.subspan(position + 2, length - 2));
  }

  // The Vendor-Specific element that checkVendorSpecific accepted, handed to
  // `keep`.
  template <class Keep>
  void vendorSpecific(Keep&& keep, std::span<const std::uint8_t> data, std::size_t position,
                      std::size_t length) {
    const std::uint32_t vendorId = loadUint32(data.subspan(position + 2).first<4>());
    const CodeTable* codes = codesOf(vendorId);
    const auto area = data.subspan(position + 6, length - 6);
    std::size_t subs = 0;
    for (std::size_t offset = 0; offset < area.size(); offset += area[offset + 1]) ++subs;
    auto container = store_.container(vendorId, subs);
    auto& list = container->SubAttributes;
    for (std::size_t offset = 0; offset < area.size(); offset += area[offset + 1]) {
      store_.value([&list](AttributePtr sub) { list.push_back(std::move(sub)); }, codes, vendorId,
                   area[offset], area.subspan(offset + 2, area[offset + 1] - 2));
    }
    keep(std::move(container));
  }

 private:
  // The dictionary's table for the vendor; the last one found is kept, as the
  // containers of one answer are mostly of one vendor.
  const CodeTable* codesOf(std::int64_t vendorId) {
    if (dictionary_ == nullptr) return nullptr;
    if (vendorId != lastVendor_) {
      lastVendor_ = vendorId;
      lastCodes_ = dictionary_->CodesOf(vendorId);
    }
    return lastCodes_;
  }

  Store store_;
  const Dictionary* dictionary_;
  const CodeTable* standardCodes_;                 // looked up once for all standard elements
  std::int64_t lastVendor_ = kStandardVendor - 1;  // no vendor has that number
  const CodeTable* lastCodes_ = nullptr;
};

}  // namespace

ReleaseBatch::ReleaseBatch() { ++heldReleases.depth; }

ReleaseBatch::~ReleaseBatch() {
  if (--heldReleases.depth > 0) return;
  // Taken out first: freeing an arena ends its dictionary share, whose end
  // might release attributes in a batch of its own.
  const std::size_t used = std::exchange(heldReleases.used, 0);
  heldReleases.last = &HeldReleases::none;
  std::array<HeldReleases::Held, HeldReleases::kArenas> held;
  std::copy_n(heldReleases.held.begin(), used, held.begin());
  for (std::size_t i = 0; i < used; ++i) held[i].arena->release(held[i].blocks);
}

void ReleaseList(std::vector<AttributePtr>& list) {
  {
    ReleaseBatch batch;
    list.clear();
  }
  ThreadCache::giveList(list);
}

Result<Decoded> Decode(std::span<const std::uint8_t> data, std::size_t position,
                       DictionaryPtr dictionary) {
  const Checked values = checkElement(data, position);
  if (!values) return fail(values.text());
  const bool container = data[position] == kVendorSpecificType;
  Builder builder(values.count, container ? 1 : 0, container ? values.count : 0, dictionary);
  Decoded decoded{nullptr, data[position + 1]};
  builder.element([&decoded](AttributePtr made) { decoded.attribute = std::move(made); }, data,
                  position);
  return decoded;
}

Result<std::shared_ptr<VendorSpecificAttribute>> DecodeVendorSpecific(
    std::span<const std::uint8_t> data, std::size_t position, std::size_t length,
    DictionaryPtr dictionary) {
  // Too short is told before out of bounds; the check reads nothing then.
  if (length < 6) return fail(checkVendorSpecific(data, position, length).text());
  if (position > data.size() || length > data.size() - position) {
    return fail("attribute data truncated");
  }
  if (data[position] != kVendorSpecificType) return fail("not a Vendor-Specific attribute");
  const Checked subs = checkVendorSpecific(data, position, length);
  if (!subs) return fail(subs.text());
  Builder builder(subs.count, 1, subs.count, dictionary);
  std::shared_ptr<VendorSpecificAttribute> container;
  builder.vendorSpecific(
      [&container](std::shared_ptr<VendorSpecificAttribute> made) { container = std::move(made); },
      data, position, length);
  return container;
}

Result<std::vector<AttributePtr>> DecodeAll(std::span<const std::uint8_t> data, std::size_t start,
                                            const DictionaryPtr& dictionary) {
  std::size_t values = 0;
  std::size_t containers = 0;
  std::size_t subs = 0;
  for (std::size_t position = start; position < data.size(); position += data[position + 1]) {
    const Checked counted = checkElement(data, position);
    if (!counted) return fail(fmt::format("{} at position {}", counted.text(), position));
    if (data[position] == kVendorSpecificType) {
      ++containers;
      subs += counted.count;
    } else {
      ++values;
    }
  }
  std::vector<AttributePtr> attributes;
  if (values + containers == 0) return attributes;
  attributes = ThreadCache::takeList();
  attributes.reserve(values + containers);
  Builder builder(values + subs, containers, subs, dictionary);
  for (std::size_t position = start; position < data.size(); position += data[position + 1]) {
    builder.element([&attributes](AttributePtr made) { attributes.push_back(std::move(made)); },
                    data, position);
  }
  return attributes;
}

}  // namespace attribute
}  // namespace talvane::radius
