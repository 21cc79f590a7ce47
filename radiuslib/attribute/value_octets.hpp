// The value octets of one attribute. Values of up to kInline octets live in
// the attribute object itself, so decoding a typical answer allocates nothing
// per attribute; longer ones go to the heap.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <span>
#include <vector>

namespace talvane::radius {

class ValueOctets {
 public:
  static constexpr std::size_t kInline = 40;

  ValueOctets() = default;

  // Octets from any contiguous range of one-octet elements (bytes, chars).
  template <std::contiguous_iterator It>
  void assign(It first, It last) {
    static_assert(sizeof(std::iter_value_t<It>) == 1);
    const std::size_t count = static_cast<std::size_t>(last - first);
    std::uint8_t* target = reserveFresh(count);
    if (count > 0)
      std::copy_n(reinterpret_cast<const std::uint8_t*>(std::to_address(first)), count, target);
  }
  void assign(std::span<const std::uint8_t> octets) { assign(octets.begin(), octets.end()); }
  void assign(std::size_t count, std::uint8_t value) {
    std::fill_n(reserveFresh(count), count, value);
  }

  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  std::uint8_t* data() { return size_ > kInline ? heap_.data() : inline_.data(); }
  const std::uint8_t* data() const { return size_ > kInline ? heap_.data() : inline_.data(); }
  std::uint8_t* begin() { return data(); }
  std::uint8_t* end() { return data() + size_; }
  const std::uint8_t* begin() const { return data(); }
  const std::uint8_t* end() const { return data() + size_; }
  std::uint8_t& operator[](std::size_t i) { return data()[i]; }
  std::uint8_t operator[](std::size_t i) const { return data()[i]; }

  operator std::span<const std::uint8_t>() const { return {data(), size_}; }
  std::vector<std::uint8_t> octets() const { return {begin(), end()}; }

 private:
  // Room for `count` octets whose old contents do not matter.
  std::uint8_t* reserveFresh(std::size_t count) {
    size_ = count;
    if (count <= kInline) {
      heap_ = {};
      return inline_.data();
    }
    heap_.resize(count);
    return heap_.data();
  }

  std::size_t size_ = 0;
  std::array<std::uint8_t, kInline> inline_;
  std::vector<std::uint8_t> heap_;
};

}  // namespace talvane::radius
