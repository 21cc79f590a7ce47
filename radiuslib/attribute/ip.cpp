/*
 * Converts between address text and the raw octets that go on the wire. SetStringValue() tries
 * IPv4 and then IPv6, and replaces the stored octets only once one of them parses. Value() goes by
 * the number of octets stored, so it also copes with octets that never came from text.
 */
#include "radiuslib/attribute/ip.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>

#include "platform/sockets.hpp"

namespace talvane::radius {
namespace {

// The first 12 octets of ::ffff:a.b.c.d; the IPv4 address is in the last four, hence the + 12
// wherever this prefix matches.
constexpr std::array<std::uint8_t, 12> kV4MappedPrefix{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};

bool isV4Mapped(const std::uint8_t* address16) {
  return std::equal(kV4MappedPrefix.begin(), kV4MappedPrefix.end(), address16);
}

std::string dotted(const std::uint8_t* address4) {
  return fmt::format("{}.{}.{}.{}", address4[0], address4[1], address4[2], address4[3]);
}

// RFC 5952 text: lower-case groups without leading zeros, the first longest
// run of two or more zero groups shortened to "::".
std::string canonicalIPv6(const std::uint8_t* address16) {
  std::array<unsigned, 8> groups{};
  for (std::size_t i = 0; i < groups.size(); ++i) {
    groups[i] = unsigned{address16[2 * i]} << 8 | address16[2 * i + 1];
  }
  int runStart = -1;
  int runLength = 0;
  for (int i = 0; i < 8;) {
    if (groups[i] != 0) {
      ++i;
      continue;
    }
    int j = i;
    while (j < 8 && groups[j] == 0) ++j;
    // The strict comparison keeps the first of two equally long runs: 1:0:0:2:0:0:3:4 becomes
    // 1::2:0:0:3:4.
    if (j - i > runLength) {
      runStart = i;
      runLength = j - i;
    }
    i = j;
  }
  // A single zero group is written as 0, not shortened.
  if (runLength < 2) runStart = -1;

  std::string text;
  for (int i = 0; i < 8; ++i) {
    if (i == runStart) {
      text += "::";
      // Jumps to the group after the run, which is printed without a further colon. For
      // 2001:db8::1 the run starts at 2 with length 5, so i becomes 7 and "1" follows. A run that
      // reaches the end leaves nothing to print.
      i += runLength;
      if (i >= 8) break;
    } else if (i > 0) {
      text += ':';
    }
    text += fmt::format("{:x}", groups[i]);
  }
  return text;
}

}  // namespace

Status IPAttribute::SetStringValue(std::string_view text) {
  const std::string terminated(text);
  if (auto v4 = platform::parseIPv4(terminated)) {
    RawData.assign(v4->begin(), v4->end());
    return {};
  }
  if (auto v6 = platform::parseIPv6(terminated)) {
    if (isV4Mapped(v6->data())) {
      RawData.assign(v6->begin() + 12, v6->end());
    } else {
      RawData.assign(v6->begin(), v6->end());
    }
    return {};
  }
  return fail(fmt::format("invalid IP address: {}", text));
}

std::string IPAttribute::Value() const {
  switch (RawData.size()) {
    case 0:
      return "<nil>";
    case 4:
      return dotted(RawData.data());
    case 16:
      // SetStringValue() does not store this form, but octets set in another way can still hold
      // it.
      if (isV4Mapped(RawData.data())) return dotted(RawData.data() + 12);
      return canonicalIPv6(RawData.data());
    default:
      return std::string("?").append(hexOctets(RawData));
  }
}

}  // namespace talvane::radius
