// The value octets of one attribute. Values of up to kInline octets live in
// the attribute object itself, so decoding a typical answer allocates nothing
// per attribute; longer ones go to the heap.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <span>
#include <vector>

namespace talvane::radius {

class ValueOctets {
 public:
  static constexpr std::size_t kInline = 40;

  ValueOctets() = default;
  ValueOctets(const ValueOctets& other) { assign(other.begin(), other.end()); }
  ValueOctets(ValueOctets&& other) noexcept { take(other); }
  ValueOctets& operator=(const ValueOctets& other) {
    assign(other.begin(), other.end());  // copes with other being this
    return *this;
  }
  ValueOctets& operator=(ValueOctets&& other) noexcept {
    if (this != &other) {
      release();
      take(other);
    }
    return *this;
  }
  ~ValueOctets() { release(); }

  // Octets from any contiguous range of one-octet elements (bytes, chars).
  template <std::contiguous_iterator It>
  void assign(It first, It last) {
    static_assert(sizeof(std::iter_value_t<It>) == 1);
    const std::size_t count = static_cast<std::size_t>(last - first);
    const auto* source =
        count == 0 ? nullptr : reinterpret_cast<const std::uint8_t*>(std::to_address(first));
    // The source may be these very octets: copied before the old block goes.
    std::uint8_t* old = onHeap() ? heap_ : nullptr;
    if (count <= kInline) {
      if (count > 0) std::memmove(inline_, source, count);
    } else {
      auto* block = new std::uint8_t[count];
      std::memcpy(block, source, count);
      heap_ = block;
    }
    size_ = count;
    delete[] old;
  }
  void assign(std::span<const std::uint8_t> octets) { assign(octets.begin(), octets.end()); }
  void assign(std::size_t count, std::uint8_t value) {
    release();
    if (count > kInline) heap_ = new std::uint8_t[count];
    size_ = count;
    std::fill_n(data(), count, value);
  }

  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  std::uint8_t* data() { return onHeap() ? heap_ : inline_; }
  const std::uint8_t* data() const { return onHeap() ? heap_ : inline_; }
  std::uint8_t* begin() { return data(); }
  std::uint8_t* end() { return data() + size_; }
  const std::uint8_t* begin() const { return data(); }
  const std::uint8_t* end() const { return data() + size_; }
  std::uint8_t& operator[](std::size_t i) { return data()[i]; }
  std::uint8_t operator[](std::size_t i) const { return data()[i]; }

  operator std::span<const std::uint8_t>() const { return {data(), size_}; }
  std::vector<std::uint8_t> octets() const { return {begin(), end()}; }

 private:
  bool onHeap() const { return size_ > kInline; }

  void release() {
    if (onHeap()) delete[] heap_;
    size_ = 0;
  }
  // Takes other's octets (its block, when on the heap) and leaves it empty.
  void take(ValueOctets& other) {
    size_ = other.size_;
    if (other.onHeap()) {
      heap_ = other.heap_;
    } else if (size_ > 0) {
      std::memcpy(inline_, other.inline_, size_);
    }
    other.size_ = 0;
  }

  std::size_t size_ = 0;
  // The octets themselves up to kInline of them, else a block of the heap.
  union {
    std::uint8_t inline_[kInline];
    std::uint8_t* heap_;
  };
};

}  // namespace talvane::radius
