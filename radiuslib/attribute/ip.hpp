// IP address attributes ("ipaddr" and "ipv6addr" kinds).
#pragma once

#include <string>
#include <string_view>

#include "radiuslib/attribute/attribute.hpp"

namespace talvane::radius {

class IPAttribute final : public RawAttribute {
 public:
  using RawAttribute::RawAttribute;

  // The address octets: four for IPv4, sixteen for IPv6.
  Octets IP() const { return RawData; }

  // Dotted-decimal IPv4 or standard IPv6 text (no brackets, no zone). IPv4
  // and IPv4-mapped addresses are stored as four octets, others as sixteen.
  // Fails with "invalid IP address: %s".
  Status SetStringValue(std::string_view text) override;
  // Dotted decimal, canonical IPv6 (RFC 5952), "<nil>" for no octets, or
  // "?" and hexadecimal for any other length.
  std::string Value() const override;
};

}  // namespace talvane::radius
