// Octets written as hexadecimal in tests (RFC examples are printed that way).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "radiuslib/attribute/attribute.hpp"

namespace talvane::radius::testkit {

inline Octets fromHex(std::string_view hex) {
  Octets out;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
    out.push_back(static_cast<std::uint8_t>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
  }
  return out;
}

}  // namespace talvane::radius::testkit
