// The value text of each FreeRADIUS type: what an administrator types, the
// octets it becomes, and the text it reads back as.
#include "radiuslib/dictionary/value_text.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "radiuslib/attribute/attribute.hpp"

namespace talvane::radius::values {
namespace {

using ::testing::HasSubstr;

// Number 13 gets the name VLAN whatever the type, so one helper serves every row. The name matters
// to the integer rows: "VLAN" is read as 13, and 13 prints back as "VLAN".
AttributeType entryOf(const char* type) {
  AttributeType entry(1, "Lab-Value", kStandardVendor, type);
  entry.AddEnum(13, "VLAN");
  return entry;
}

// Each row runs one way and back: text to octets through parse, then those same octets to text
// through print. A type with several spellings has one row per spelling, all giving the same
// octets and one printed form.
TEST(ValueText, EachTypeParsesAndPrintsBackTheSame) {
  struct Case {
    const char* type;
    const char* text;
    const char* hex;      // the octets
    const char* printed;  // "" when it prints as typed
  };
  // A prefix is a zero octet, the length in bits, then only the address octets that the length
  // covers: 2001:db8::/32 gives 00, 20 (32) and four octets, while ::/0 stops after the first two.
  // The three 2027 dates are one moment, 1798867778 seconds or 0x6b388b42, so the ISO and plain
  // number spellings need a printed column of their own. 4294967295 has no name and stays a
  // number.
  const Case cases[] = {
      {"string", "shell:priv-lvl=15", "7368656c6c3a707269762d6c766c3d3135", ""},
      {"octets", "0x00ff", "00ff", ""},
      {"integer", "VLAN", "0000000d", ""},
      {"integer", "4294967295", "ffffffff", ""},
      {"integer", "13", "0000000d", "VLAN"},
      {"byte", "255", "ff", ""},
      {"short", "513", "0201", ""},
      {"signed", "-2", "fffffffe", ""},
      {"integer64", "18446744073709551615", "ffffffffffffffff", ""},
      {"ipaddr", "192.0.2.1", "c0000201", ""},
      {"ipv6addr", "2001:db8::1", "20010db8000000000000000000000001", ""},
      {"ipv6prefix", "2001:db8::/32", "002020010db8", ""},
      {"ipv6prefix", "::/0", "0000", ""},
      {"ipv6prefix", "2001:db8::1/128", "008020010db8000000000000000000000001", ""},
      {"ipv4prefix", "192.0.2.0/24", "0018c0000200", ""},
      {"ether", "00:11:22:33:44:aa", "0011223344aa", ""},
      {"ether", "00-11-22-33-44-AA", "0011223344aa", "00:11:22:33:44:aa"},
      {"ifid", "0:0:0:1", "0000000000000001", ""},
      {"ifid", "0211:22ff:fe33:4455", "021122fffe334455", "211:22ff:fe33:4455"},
      {"date", "Jan  2 2027 05:29:38 UTC", "6b388b42", ""},
      {"date", "2027-01-02T05:29:38Z", "6b388b42", "Jan  2 2027 05:29:38 UTC"},
      {"date", "1798867778", "6b388b42", "Jan  2 2027 05:29:38 UTC"},
      {"date", "Dec 31 1999 23:59:59 GMT", "386d437f", "Dec 31 1999 23:59:59 UTC"},
      {"combo-ip", "192.0.2.1", "c0000201", ""},
      {"combo-ip", "2001:db8::1", "20010db8000000000000000000000001", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.type) + " " + c.text);
    const AttributeType entry = entryOf(c.type);
    auto octets = parse(entry, c.text);
    // Stops the test here, since the next lines dereference the result and there are no octets to
    // read after an error.
    ASSERT_TRUE(octets) << octets.error().text();
    EXPECT_EQ(hexOctets(*octets), c.hex);
    // An empty printed column falls back to the typed text, which makes the row a strict round
    // trip.
    EXPECT_EQ(print(entry, *octets), *c.printed ? c.printed : c.text);
  }
}

TEST(ValueText, MalformedValuesAreRefusedWithTheirForm) {
  struct Case {
    const char* type;
    const char* text;
    const char* reason;
  };
  // Many rows sit one step past a limit: 256 for an octet, 2147483648 for a signed 32-bit number,
  // /129 and /33 for the two address widths. The date 2106-02-08 lies just beyond what 32 bits of
  // seconds since 1970 can count, which ends on 2106-02-07. "Low" fails because the entry names
  // only VLAN.
  const Case cases[] = {
      {"byte", "256", "cannot parse byte attribute value: 256"},
      {"short", "-1", "cannot parse short attribute value: -1"},
      {"signed", "2147483648", "cannot parse signed attribute value"},
      {"integer", "Low", "cannot parse integer attribute value: Low"},
      {"integer", "", "cannot parse integer attribute value"},
      {"integer64", "-1", "cannot parse integer64 attribute value"},
      {"octets", "0xf", "octets are written as 0x and hexadecimal digits: 0xf"},
      {"octets", "00ff", "octets are written as 0x"},
      {"octets", "0xzz", "octets are written as 0x"},
      {"ipaddr", "10.0.0.300", "invalid IP address: 10.0.0.300"},
      {"ipaddr", "::1", "invalid IP address"},
      {"ipv6addr", "10.0.0.1", "invalid IPv6 address"},
      {"ipv6prefix", "2001:db8::/129",
       "a prefix is written as address/length such as 2001:db8::/32"},
      {"ipv6prefix", "2001:db8::/x", "a prefix is written as"},
      {"ipv6prefix", "2001:db8::1/32", "the prefix 2001:db8::1/32 has bits set past its length"},
      {"ipv4prefix", "192.0.2.1/24", "has bits set past its length"},
      {"ipv4prefix", "192.0.2.0/33", "such as 192.0.2.0/24"},
      {"ether", "00:11:22:33:44", "a MAC address is six hexadecimal pairs"},
      {"ether", "00:11:22:33:44:5g", "a MAC address"},
      {"ether", "0:11:22:33:44:55", "a MAC address"},
      {"ether", "00:11:22:33:44:55:", "a MAC address"},
      {"ifid", "0:0:1", "an interface id is four groups"},
      {"ifid", "0:0:0:12345", "an interface id"},
      {"date", "tomorrow", "a date is written as FreeRADIUS prints it"},
      {"date", "Feb 30 2027 00:00:00 UTC", "a date is written as"},
      {"date", "Jan  2 2027 05:29:38 CET", "a date is written as"},
      {"date", "2106-02-08T00:00:00Z", "a date is written as"},
      {"tlv", "x", "a tlv attribute holds other attributes"},
      {"evs", "x", "a evs attribute holds other attributes"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.type) + " " + c.text);
    auto octets = parse(entryOf(c.type), c.text);
    ASSERT_FALSE(octets);
    // Matches part of the message, so a row may give only the words that tell its refusal from
    // others.
    EXPECT_THAT(octets.error().text(), HasSubstr(c.reason));
  }
}

// What the wire holds is not always what the type says: such values read
// as octets instead of as something they are not.
TEST(ValueText, OctetsThatDoNotFitTheTypePrintAsHexadecimal) {
  struct Case {
    const char* type;
    Octets value;
    const char* printed;
  };
  // print returns text even for octets it can't interpret, so these rows expect a fallback instead
  // of an error. In {0, 64, 0x20, 0x01} the length asks for 64 bits, eight octets, and two are
  // there; with 16 in its place the same two octets are enough and print as 2001::/16. That row
  // and the -1 row show that well-formed values don't fall back. A zero octet inside a string is
  // enough to turn all of it into hexadecimal.
  const Case cases[] = {
      {"integer", {0, 1}, "0x0001"},
      {"ether", {1, 2, 3}, "0x010203"},
      {"ipv6prefix", {1, 8, 0x20}, "0x010820"},           // reserved octet not zero
      {"ipv6prefix", {0, 0x81}, "0x0081"},                // 129 bits
      {"ipv6prefix", {0, 64, 0x20, 0x01}, "0x00402001"},  // fewer octets than the length
      {"ipv6prefix", {0, 16, 0x20, 0x01}, "2001::/16"},
      {"string", {'a', 0, 'b'}, "0x610062"},
      {"date", {1, 2, 3, 4, 5}, "0x0102030405"},
      {"signed", {0xff, 0xff, 0xff, 0xff}, "-1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    EXPECT_EQ(print(entryOf(c.type), c.value), c.printed);
  }
}

}  // namespace
}  // namespace talvane::radius::values
