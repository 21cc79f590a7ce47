/*
 * Turns typed text into the octets of an attribute value and octets back into text, choosing the
 * conversion by the entry's TypeName. parse and print mirror each other over shared helpers: the
 * integer table, the prefix and date pairs, and the big-endian pair. parse answers with octets or
 * a message for the person typing; print has no error result and falls back to hexadecimal when
 * the octets do not fit the type. Its fixed-size branches index without further checks, because
 * the value's size has been compared with fixedSize first. No state is kept between calls.
 */
#include "radiuslib/dictionary/value_text.hpp"

#include <fmt/format.h>

#include <array>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <limits>
#include <optional>

#include "common/quote.hpp"
#include "platform/sockets.hpp"
#include "radiuslib/attribute/attribute.hpp"
#include "radiuslib/attribute/ip.hpp"

namespace talvane::radius::values {
namespace {

using Bytes = std::span<const std::uint8_t>;

// The integer types by width and signedness; "integer" and "date" are four
// unsigned octets.
struct IntegerType {
  std::string_view name;
  std::size_t octets;
  // The signed types here are all four octets wide, and integerOctets and print use 32-bit limits
  // for them; a signed type of another width needs both changed.
  bool isSigned;
};
constexpr IntegerType kIntegerTypes[] = {
    {"byte", 1, false},      {"uint8", 1, false},  {"short", 2, false}, {"uint16", 2, false},
    {"integer", 4, false},   {"uint32", 4, false}, {"signed", 4, true}, {"int32", 4, true},
    {"integer64", 8, false}, {"uint64", 8, false}};

const IntegerType* integerType(std::string_view type) {
  for (const IntegerType& known : kIntegerTypes) {
    if (known.name == type) return &known;
  }
  return nullptr;
}

// The whole text has to be the number: from_chars skips no blanks, takes no plus sign, and takes a
// minus only for signed types. 12x stops early and an overflow sets problem, and both give
// nullopt.
template <class Number>
std::optional<Number> decimal(std::string_view text) {
  Number number{};
  const char* end = text.data() + text.size();
  const auto [stop, problem] = std::from_chars(text.data(), end, number);
  if (problem != std::errc() || stop != end || text.empty()) return std::nullopt;
  return number;
}

// Fills from the last octet: 300 in two octets puts 44 at index 1, then 1 at index 0. Bits above
// the width are dropped without notice.
Octets bigEndian(std::uint64_t number, std::size_t octets) {
  Octets out(octets);
  for (std::size_t i = octets; i-- > 0; number >>= 8) out[i] = number & 0xff;
  return out;
}

std::uint64_t loadBigEndian(Bytes value) {
  std::uint64_t number = 0;
  for (std::uint8_t octet : value) number = number << 8 | octet;
  return number;
}

Result<Octets> integerOctets(const AttributeType& entry, const IntegerType& type,
                             std::string_view text) {
  const auto refused = [&] {
    return fail(fmt::format("cannot parse {} attribute value: {}", type.name, text));
  };
  // Value names come first, so a name that looks like a number wins over the number.
  if (auto named = entry.EnumValue(text)) {
    return bigEndian(static_cast<std::uint64_t>(*named), type.octets);
  }
  // Read as unsigned because the upper half of the range does not fit std::int64_t, and the shift
  // below would be by 64 bits, which is undefined.
  if (type.octets == 8) {
    auto wide = decimal<std::uint64_t>(text);
    if (!wide) return refused();
    return bigEndian(*wide, 8);
  }
  // A signed 64-bit number holds both a negative input and 4294967295, so the range check sees the
  // real value. For byte, high is (1 << 8) - 1 = 255: 256 and -1 are refused.
  const auto number = decimal<std::int64_t>(text);
  const std::int64_t low = type.isSigned ? std::numeric_limits<std::int32_t>::min() : 0;
  const std::int64_t high = type.isSigned ? std::numeric_limits<std::int32_t>::max()
                                          : (std::int64_t{1} << (8 * type.octets)) - 1;
  if (!number || *number < low || *number > high) return refused();
  return bigEndian(static_cast<std::uint64_t>(*number), type.octets);
}

Result<Octets> parseHex(std::string_view text) {
  const auto refused = [&] {
    return fail(fmt::format("octets are written as 0x and hexadecimal digits: {}", text));
  };
  // The even length guarantees two characters for each read below. A bare 0x gives an empty value.
  if (!text.starts_with("0x") || text.size() % 2 != 0) return refused();
  Octets out;
  for (std::size_t at = 2; at < text.size(); at += 2) {
    std::uint8_t octet = 0;
    const auto [stop, problem] = std::from_chars(text.data() + at, text.data() + at + 2, octet, 16);
    // In 0x1g the number ends at g, one short of the pair, which from_chars does not report as a
    // problem.
    if (problem != std::errc() || stop != text.data() + at + 2) return refused();
    out.push_back(octet);
  }
  return out;
}

// Groups of hexadecimal digits between separators: "00:11:22:33:44:55" (six
// groups of two) or "0:0:0:1" (four groups of up to four digits).
std::optional<Octets> hexGroups(std::string_view text, std::size_t groups, std::size_t digits,
                                char separator, bool exact) {
  Octets out;
  std::size_t at = 0;
  for (std::size_t group = 0; group < groups; ++group) {
    const std::size_t end = std::min(text.find(separator, at), text.size());
    const std::size_t length = end - at;
    if (length == 0 || length > digits || (exact && length != digits)) return std::nullopt;
    unsigned number = 0;
    const auto [stop, problem] = std::from_chars(text.data() + at, text.data() + end, number, 16);
    if (problem != std::errc() || stop != text.data() + end) return std::nullopt;
    const Octets octets = bigEndian(number, digits / 2);
    out.insert(out.end(), octets.begin(), octets.end());
    if (group + 1 < groups && end == text.size()) return std::nullopt;
    at = end + 1;
  }
  // at is one past the end only when the last group reached the end of the text; 0:0:0:1:5 leaves
  // it at 8 instead of 10 and is refused.
  if (at != text.size() + 1) return std::nullopt;
  return out;
}

std::optional<std::array<std::uint8_t, 4>> ipv4(std::string_view text) {
  return platform::parseIPv4(std::string(text));
}
std::optional<std::array<std::uint8_t, 16>> ipv6(std::string_view text) {
  return platform::parseIPv6(std::string(text));
}

std::string addressText(Bytes octets) {
  IPAttribute address;
  address.RawData.assign(octets.begin(), octets.end());
  return address.Value();
}

// "address/length": an RFC 3162 (IPv6) or RFC 6572 (IPv4) prefix, a
// reserved zero octet and the length first. IPv6 prefixes carry only the
// octets the length covers; IPv4 ones always four.
Result<Octets> prefixOctets(std::string_view text, bool v6) {
  const auto refused = [&] {
    return fail(fmt::format("a prefix is written as address/length such as {}: {}",
                            v6 ? "2001:db8::/32" : "192.0.2.0/24", text));
  };
  const std::size_t slash = text.find('/');
  const auto length = slash == std::string_view::npos ? std::optional<unsigned>(v6 ? 128 : 32)
                                                      : decimal<unsigned>(text.substr(slash + 1));
  const unsigned most = v6 ? 128 : 32;
  if (!length || *length > most) return refused();
  Octets address;
  if (v6) {
    auto parsed = ipv6(text.substr(0, slash));
    if (!parsed) return refused();
    address.assign(parsed->begin(), parsed->end());
  } else {
    auto parsed = ipv4(text.substr(0, slash));
    if (!parsed) return refused();
    address.assign(parsed->begin(), parsed->end());
  }
  // Bits past the length must be zero (RFC 3162 §2.3).
  for (unsigned bit = *length; bit < address.size() * 8; ++bit) {
    if ((address[bit / 8] >> (7 - bit % 8) & 1) != 0) {
      return fail(fmt::format("the prefix {} has bits set past its length", text));
    }
  }
  // Rounds up to whole octets: /32 keeps 4, /33 keeps 5, /0 keeps none. The loop above has shown
  // the dropped octets to be zero.
  if (v6) address.resize((*length + 7) / 8);
  Octets out{0, static_cast<std::uint8_t>(*length)};
  out.insert(out.end(), address.begin(), address.end());
  return out;
}

std::optional<std::string> prefixText(Bytes value, bool v6) {
  if (value.size() < 2 || value[0] != 0) return std::nullopt;
  const unsigned length = value[1];
  const std::size_t octets = value.size() - 2;
  // An IPv6 prefix may carry more octets than its length needs but not fewer: length 33 with 4
  // octets covers only 32 bits and is refused. The limit of 16 also bounds the copy below.
  if (v6 ? (length > 128 || octets > 16 || octets * 8 < length) : (length > 32 || octets != 4)) {
    return std::nullopt;
  }
  Octets address(v6 ? 16 : 4, 0);
  std::copy(value.begin() + 2, value.end(), address.begin());
  return fmt::format("{}/{}", addressText(address), length);
}

constexpr std::array<std::string_view, 12> kMonths = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                      "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// "Jan  2 2027 05:29:38 UTC" as FreeRADIUS prints dates (in UTC here),
// "2027-01-02T05:29:38Z", or seconds since 1970.
std::optional<std::int64_t> dateSeconds(std::string_view text) {
  using namespace std::chrono;
  if (auto seconds = decimal<std::int64_t>(text)) return seconds;
  int y = 0;
  unsigned mo = 0, d = 0, h = 0, mi = 0, s = 0;
  const std::string terminated(text);
  const bool iso =
      std::sscanf(terminated.c_str(), "%d-%u-%uT%u:%u:%u", &y, &mo, &d, &h, &mi, &s) == 6 &&
      terminated.size() == 20 && terminated.back() == 'Z';
  if (!iso) {
    // Each buffer is one longer than the width in its conversion, %3s and %7s, for the terminator;
    // change them together.
    char monthName[4] = {};
    char zone[8] = {};
    // A blank in the format matches any run of blanks, including the two before a one-digit day.
    // No offset is applied, which is why only UTC and GMT are taken.
    if (std::sscanf(terminated.c_str(), "%3s %u %d %u:%u:%u %7s", monthName, &d, &y, &h, &mi, &s,
                    zone) != 7 ||
        (std::string_view(zone) != "UTC" && std::string_view(zone) != "GMT")) {
      return std::nullopt;
    }
    for (std::size_t i = 0; i < kMonths.size(); ++i) {
      if (kMonths[i] == monthName) mo = static_cast<unsigned>(i + 1);
    }
  }
  const year_month_day day{year{y}, month{mo}, std::chrono::day{d}};
  if (!day.ok() || h > 23 || mi > 59 || s > 59) return std::nullopt;
  // Jan 2 2027 is day 20820, so 05:29:38 gives 20820 * 86400 + 19778 = 1798867778. Dates before
  // 1970 come out negative.
  return sys_days(day).time_since_epoch().count() * 86400 + h * 3600 + mi * 60 + s;
}

std::string dateText(std::uint32_t seconds) {
  using namespace std::chrono;
  const sys_seconds when{std::chrono::seconds(seconds)};
  const sys_days day = floor<days>(when);
  const year_month_day date{day};
  const hh_mm_ss time{when - day};
  return fmt::format("{} {:2} {} {:02}:{:02}:{:02} UTC", kMonths[unsigned(date.month()) - 1],
                     unsigned(date.day()), int(date.year()), time.hours().count(),
                     time.minutes().count(), time.seconds().count());
}

}  // namespace

bool printable(Bytes value) {
  const std::string_view text(reinterpret_cast<const char*>(value.data()), value.size());
  for (std::size_t at = 0; at < text.size();) {
    std::uint32_t codepoint = 0;
    const std::size_t length = utf8SequenceLength(text, at, codepoint);
    const bool layout = codepoint == '\t' || codepoint == '\n' || codepoint == '\r';
    // The test for length 0 also keeps the loop moving, since at grows by length. An empty value
    // is printable.
    if (length == 0 || (codepoint < 0x20 && !layout) || codepoint == 0x7f) return false;
    at += length;
  }
  return true;
}

bool holdsAttributes(std::string_view type) {
  return type == "tlv" || type == "extended" || type == "long-extended" || type == "evs" ||
         type == "vsa";
}

std::size_t fixedSize(std::string_view type) {
  if (const IntegerType* integer = integerType(type)) return integer->octets;
  if (type == "date" || type == "ipaddr") return 4;
  if (type == "ipv6addr") return 16;
  if (type == "ether") return 6;
  if (type == "ifid") return 8;
  if (type == "ipv4prefix") return 6;
  // Zero covers string and octets, but also combo-ip, which is 4 or 16 octets, and ipv6prefix,
  // which shrinks with its length.
  return 0;
}

Result<Octets> parse(const AttributeType& entry, std::string_view text) {
  const std::string& type = entry.TypeName;
  if (const IntegerType* integer = integerType(type)) return integerOctets(entry, *integer, text);
  if (type == "string") return Octets(text.begin(), text.end());
  if (type == "octets" || type == "abinary") return parseHex(text);
  if (type == "date") {
    const auto seconds = dateSeconds(text);
    // The upper limit is 4294967295; a larger number would lose its upper bits in bigEndian.
    if (!seconds || *seconds < 0 || *seconds > std::numeric_limits<std::uint32_t>::max()) {
      return fail(
          fmt::format("a date is written as FreeRADIUS prints it (Jan  2 2027 05:29:38 UTC), as "
                      "2027-01-02T05:29:38Z or in seconds since 1970: {}",
                      text));
    }
    return bigEndian(static_cast<std::uint64_t>(*seconds), 4);
  }
  if (type == "ipaddr") {
    if (auto v4 = ipv4(text)) return Octets(v4->begin(), v4->end());
    return fail(fmt::format("invalid IP address: {}", text));
  }
  if (type == "ipv6addr") {
    if (auto v6 = ipv6(text)) return Octets(v6->begin(), v6->end());
    return fail(fmt::format("invalid IPv6 address: {}", text));
  }
  if (type == "combo-ip") {
    // The size of the result, 4 or 16, is all that tells the families apart; print goes by it too.
    if (auto v4 = ipv4(text)) return Octets(v4->begin(), v4->end());
    if (auto v6 = ipv6(text)) return Octets(v6->begin(), v6->end());
    return fail(fmt::format("invalid IP address: {}", text));
  }
  if (type == "ipv6prefix" || type == "ipv4prefix") return prefixOctets(text, type == "ipv6prefix");
  if (type == "ether") {
    auto mac = hexGroups(text, 6, 2, ':', true);
    if (!mac) mac = hexGroups(text, 6, 2, '-', true);
    if (mac) return *mac;
    return fail(
        fmt::format("a MAC address is six hexadecimal pairs such as 00:11:22:33:44:55: {}", text));
  }
  if (type == "ifid") {
    if (auto id = hexGroups(text, 4, 4, ':', false)) return *id;
    return fail(fmt::format(
        "an interface id is four groups of hexadecimal digits such as 0:0:0:1: {}", text));
  }
  if (holdsAttributes(type)) {
    return fail(
        fmt::format("a {} attribute holds other attributes: send those by their names", type));
  }
  return fail(fmt::format("its type {} cannot be typed as text", type));
}

std::string print(const AttributeType& entry, Bytes value) {
  const std::string& type = entry.TypeName;
  const std::size_t size = fixedSize(type);
  const std::string hex = "0x" + hexOctets(value);
  // From here on a type with a fixed size has exactly that many octets, which the subscripts and
  // subspans below rely on; 0 skips the test for varying types.
  if (size != 0 && value.size() != size) return hex;
  if (const IntegerType* integer = integerType(type)) {
    const std::uint64_t number = loadBigEndian(value);
    if (integer->octets <= 4) {
      if (std::string name = entry.EnumName(static_cast<std::int64_t>(number)); !name.empty()) {
        return name;
      }
    }
    // number is unsigned: ff ff ff fe loads as 4294967294, and the cast gives -2.
    if (integer->isSigned) return std::to_string(static_cast<std::int32_t>(number));
    return std::to_string(number);
  }
  if (type == "string") return printable(value) ? std::string(value.begin(), value.end()) : hex;
  if (type == "date") return dateText(static_cast<std::uint32_t>(loadBigEndian(value)));
  if (type == "ipaddr" || type == "ipv6addr") return addressText(value);
  if (type == "combo-ip" && (value.size() == 4 || value.size() == 16)) return addressText(value);
  if (type == "ipv6prefix" || type == "ipv4prefix") {
    return prefixText(value, type == "ipv6prefix").value_or(hex);
  }
  if (type == "ether") {
    return fmt::format("{:02x}:{:02x}:{:02x}:{:02x}:{:02x}:{:02x}", value[0], value[1], value[2],
                       value[3], value[4], value[5]);
  }
  if (type == "ifid") {
    return fmt::format("{:x}:{:x}:{:x}:{:x}", loadBigEndian(value.subspan(0, 2)),
                       loadBigEndian(value.subspan(2, 2)), loadBigEndian(value.subspan(4, 2)),
                       loadBigEndian(value.subspan(6, 2)));
  }
  // octets and abinary end here, as do a combo-ip of another size and types that hold attributes.
  // parse reads this form as hexadecimal only for octets and abinary.
  return hex;
}

}  // namespace talvane::radius::values
