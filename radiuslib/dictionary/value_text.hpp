// Values of the FreeRADIUS dictionary types as an administrator types them
// and as FreeRADIUS prints them: integers with their value names, addresses,
// prefixes (RFC 3162, RFC 6572), MAC addresses, interface ids, dates,
// octets as 0x and hexadecimal.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.hpp"
#include "radiuslib/dictionary/dictionary.hpp"

namespace talvane::radius::values {

using Octets = std::vector<std::uint8_t>;

// The octets of the entry's type from `text`, or why the text is not one:
// "cannot parse short attribute value: -1", "invalid IP address: 10.0.0.300",
// "a MAC address is six hexadecimal pairs such as 00:11:22:33:44:55: x".
// A tlv, extended or evs entry holds attributes, not a value.
Result<Octets> parse(const AttributeType& entry, std::string_view text);

// The value as FreeRADIUS prints it ("Jan  2 2027 05:29:38 UTC" for a date,
// "2001:db8::/32", value names for integers); octets that do not fit the
// type, and strings that are not printable text, as 0x and hexadecimal.
std::string print(const AttributeType& entry, std::span<const std::uint8_t> value);

// The octets every value of the type has, or 0 when they vary (for `array`).
std::size_t fixedSize(std::string_view type);

// Whether the octets are UTF-8 text without control characters other than
// line breaks and tabs (multi-line Reply-Messages are common): anything else
// reads better as hexadecimal.
bool printable(std::span<const std::uint8_t> value);

// Whether the type holds attributes rather than a value.
bool holdsAttributes(std::string_view type);

}  // namespace talvane::radius::values
