/*
 * Checks the built-in dictionary from two sides: its raw text, cut into lines and fields by
 * textLines() and fieldsOf(), and the parsed object that DefaultDictionary() hands out. The text
 * tests pin line counts, section order and ascending codes; the others look entries up by code,
 * name, vendor and value name. Several totals depend on each other, so one line added to the
 * dictionary text can change the numbers expected in more than one test. The last test reads the
 * shared object from four threads.
 */
#include "radiuslib/dictionary/default.hpp"

#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "radiuslib/dictionary/parser.hpp"

namespace talvane::radius {
namespace {

// Cuts the text at each CRLF without copying, so the views point into the dictionary's own text.
// Once no CRLF is left, the text variable holds only an unterminated tail, which has to be empty.
std::vector<std::string_view> textLines() {
  std::string_view text = DefaultDictionaryText();
  std::vector<std::string_view> lines;
  for (std::size_t end; (end = text.find("\r\n")) != std::string_view::npos;) {
    lines.push_back(text.substr(0, end));
    text.remove_prefix(end + 2);
  }
  EXPECT_EQ(text, "") << "text after the last CRLF";
  return lines;
}

// Splits at runs of whitespace, so the column alignment of the text does not matter. An empty line
// gives no fields.
std::vector<std::string> fieldsOf(std::string_view line) {
  std::istringstream in{std::string(line)};
  std::vector<std::string> fields;
  for (std::string field; in >> field;) fields.push_back(field);
  return fields;
}

TEST(DefaultDictionaryText, HasTheExpectedLinesAllCrlfTerminated) {
  const auto lines = textLines();
  std::map<std::string, int> kinds;
  for (auto line : lines) {
    // The split was made at CR and LF together, so a lone CR or LF would still sit inside a line
    // and shows up here.
    EXPECT_EQ(line.find_first_of("\r\n"), std::string_view::npos) << line;
    if (line.empty()) {
      ++kinds["blank"];
    } else if (line.starts_with('#')) {
      ++kinds["comment"];
    } else {
      // Counting by first word means that an unexpected keyword becomes an extra key and fails the
      // comparison of the maps.
      ++kinds[fieldsOf(line).front()];
    }
  }
  // The kinds below add up to this total: 186 + 108 + 2 + 12 + 21 + 30 = 359.
  EXPECT_EQ(lines.size(), 359u);
  EXPECT_EQ(kinds, (std::map<std::string, int>{{"ATTRIBUTE", 186},
                                               {"VALUE", 108},
                                               {"VENDOR", 2},
                                               {"VENDORATTR", 12},
                                               {"comment", 21},
                                               {"blank", 30}}));
}

TEST(DefaultDictionaryText, SectionsComeInOrderAndAttributesAscend) {
  std::vector<std::string> order;  // line kinds, runs collapsed
  std::int64_t lastCode = 0;
  for (auto line : textLines()) {
    if (line.empty() || line.starts_with('#')) continue;
    const auto fields = fieldsOf(line);
    // A kind is recorded only when it differs from the one before. The 186 ATTRIBUTE lines leave a
    // single entry, while a stray ATTRIBUTE among the VALUE lines would add two.
    if (order.empty() || order.back() != fields[0]) order.push_back(fields[0]);
    if (fields[0] == "ATTRIBUTE") {
      const auto code = std::stoll(fields[2]);
      // The comparison is strict, so a repeated code fails as well as one out of order.
      EXPECT_GT(code, lastCode) << line;
      lastCode = code;
    }
  }
  EXPECT_EQ(lastCode, 207);
  EXPECT_EQ(order, (std::vector<std::string>{"ATTRIBUTE", "VALUE", "VENDOR", "VENDORATTR", "VENDOR",
                                             "VENDORATTR"}));
}

TEST(DefaultDictionary, ParsesFromItsText) {
  ASSERT_NE(DefaultDictionary(), nullptr);
  // Compares addresses: both calls must give the same object, not two equal ones.
  EXPECT_EQ(DefaultDictionary().get(), DefaultDictionary().get());  // built once
  EXPECT_TRUE(ParseDictionary(DefaultDictionaryText()));
}

TEST(DefaultDictionary, StandardAttributesByKind) {
  const auto& dict = *DefaultDictionary();
  std::map<std::string, int> kinds;
  std::vector<std::int64_t> absent;
  // Goes through every one-octet code. An unexpected entry at 0 or above 207 is not listed in
  // absent, but it raises a count in kinds and fails there.
  for (std::int64_t code = 0; code <= 255; ++code) {
    auto entry = dict.AttributeByCode(code);
    if (!entry) {
      if (code >= 1 && code <= 207) absent.push_back(code);
      continue;
    }
    EXPECT_EQ(entry->Code, code);
    EXPECT_EQ(entry->VendorID, kStandardVendor);
    // Pointer equality: the lookups by code and by name must lead to one and the same entry.
    EXPECT_EQ(dict.AttributeByName(entry->Name), entry);
    ++kinds[entry->TypeName];
  }
  // These counts sum to 186, the number of ATTRIBUTE lines in the text.
  EXPECT_EQ(kinds, (std::map<std::string, int>{{"string", 67},
                                               {"octets", 37},
                                               {"integer", 54},
                                               {"ipaddr", 11},
                                               {"ipv6addr", 6},
                                               {"ipv6prefix", 5},
                                               {"ipv4prefix", 2},
                                               {"ifid", 2},
                                               {"date", 1},
                                               {"short", 1}}));
  // Five single gaps and the 16 codes from 191 to 206 make 21, and 207 - 21 = 186 attributes
  // present.
  std::vector<std::int64_t> expectedAbsent = {17, 21, 54, 93, 173};
  for (std::int64_t code = 191; code <= 206; ++code) expectedAbsent.push_back(code);
  EXPECT_EQ(absent, expectedAbsent);
}

TEST(DefaultDictionary, WellKnownAttributes) {
  struct Case {
    const char* name;
    std::int64_t vendor;
    std::int64_t code;
    const char* kind;
  };
  const Case cases[] = {
      {"User-Name", -1, 1, "string"},
      {"User-Password", -1, 2, "octets"},
      {"NAS-IP-Address", -1, 4, "ipaddr"},
      {"Service-Type", -1, 6, "integer"},
      {"Reply-Message", -1, 18, "string"},
      {"State", -1, 24, "octets"},
      {"Vendor-Specific", -1, 26, "octets"},
      {"Event-Timestamp", -1, 55, "date"},
      {"Login-LAT-Port", -1, 63, "string"},  // RFC 2865 §5.36
      // RFC 2868 §3.5: a tag, a salt and the encrypted password; sent only by servers.
      {"Tunnel-Password", -1, 69, "octets"},
      {"Message-Authenticator", -1, 80, "octets"},
      {"Delegated-IPv6-Prefix", -1, 123, "ipv6prefix"},
      {"PKM-SAID", -1, 141, "short"},
      {"PMIP6-Home-Interface-ID", -1, 153, "ifid"},
      {"PMIP6-Home-IPv4-HoA", -1, 155, "ipv4prefix"},
      {"Framed-IPv6-Address", -1, 168, "ipv6addr"},
      {"WLAN-RF-Band", -1, 190, "integer"},
      {"Digest-Attributes", -1, 207, "octets"},
      {"WISPr-Location-ID", 14122, 1, "string"},
      {"WISPr-Bandwidth-Max-Down", 14122, 8, "integer"},
      {"WISPr-Session-Terminate-End-Of-Day", 14122, 10, "string"},
      {"WISPr-Billing-Class-Of-Service", 14122, 11, "string"},
      {"PaloAlto-Client-Source-IP", 25461, 7, "string"},
  };
  const auto& dict = *DefaultDictionary();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto entry = dict.AttributeByName(c.name);
    // Has to be fatal, because the next lines dereference the entry.
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->Code, c.code);
    EXPECT_EQ(entry->VendorID, c.vendor);
    EXPECT_EQ(entry->TypeName, c.kind);
    // Standard attributes take this path too, with -1 (kStandardVendor) as their vendor.
    EXPECT_EQ(dict.VendorAttributeByCode(c.vendor, c.code), entry);
  }
  for (std::int64_t code = 1; code <= 11; ++code) {
    EXPECT_NE(dict.VendorAttributeByCode(14122, code), nullptr) << code;
  }
  // WISPr's codes run from 1 to 11 without a gap; with PaloAlto's single one they account for the
  // 12 VENDORATTR lines.
  EXPECT_EQ(dict.VendorAttributeByCode(14122, 12), nullptr);
  EXPECT_EQ(dict.AttributeByCode(7)->Name, "Framed-Protocol");  // not PaloAlto's code 7
}

TEST(DefaultDictionary, Vendors) {
  const auto& dict = *DefaultDictionary();
  EXPECT_EQ(dict.VendorName(14122), "WISPr");
  EXPECT_EQ(dict.VendorID("WISPr"), 14122);
  EXPECT_EQ(dict.VendorName(25461), "PaloAlto");
  EXPECT_EQ(dict.VendorID("PaloAlto"), 25461);
  // Unknown vendors are answered with -1 and an empty name, not with an error.
  EXPECT_EQ(dict.VendorID("Cisco"), -1);
  EXPECT_EQ(dict.VendorName(9), "");
}

TEST(DefaultDictionary, ValueNames) {
  struct Case {
    const char* attribute;
    const char* name;
    std::int64_t value;
  };
  const Case cases[] = {
      {"Service-Type", "Login-User", 1},
      {"Service-Type", "Framed-User", 2},
      {"Service-Type", "IAPP-AP-Check", 16},
      {"Framed-Protocol", "X.75-Synchronous", 6},
      {"Framed-Routing", "None", 0},
      {"Framed-Compression", "None", 0},
      {"Framed-Compression", "Stac-LZS", 3},
      {"Login-Service", "TCP-Clear-Quiet", 8},  // RFC 2865 §5.15
      {"Acct-Status-Type", "Failed", 15},
      {"Acct-Authentic", "Diameter", 4},
      {"Termination-Action", "RADIUS-Request", 1},
      {"NAS-Port-Type", "Async", 0},
      {"NAS-Port-Type", "Wireless-802.11", 19},
      {"NAS-Port-Type", "IAPP", 25},
      {"Acct-Terminate-Cause", "User-Request", 1},
      {"Acct-Terminate-Cause", "Port-Disabled", 22},
      {"Prompt", "No-Echo", 0},
      {"Prompt", "Echo", 1},
  };
  const auto& dict = *DefaultDictionary();
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.attribute) + " " + c.name);
    auto entry = dict.AttributeByName(c.attribute);
    ASSERT_NE(entry, nullptr);
    // EnumValue returns an optional, so a missing name fails even where the expected number is 0.
    EXPECT_EQ(entry->EnumValue(c.name), c.value);
    EXPECT_EQ(entry->EnumName(c.value), c.name);
  }
  auto status = dict.AttributeByName("Acct-Status-Type");
  // Two names share the number 3: both can be read, but only the one assigned last is printed.
  EXPECT_EQ(status->EnumName(3), "Alive");
  EXPECT_EQ(status->EnumValue("Interim-Update"), 3);
  EXPECT_EQ(status->EnumValue("Alive"), 3);
  EXPECT_EQ(dict.AttributeByName("User-Name")->EnumName(1), "");
  EXPECT_EQ(dict.AttributeByName("Service-Type")->EnumName(17), "");
}

TEST(DefaultDictionary, ConcurrentReaders) {
  std::vector<std::thread> readers;
  // Sized before the threads start and never resized. Each thread writes only its own element, so
  // the counters need no lock.
  std::vector<int> found(4, 0);
  for (std::size_t i = 0; i < found.size(); ++i) {
    readers.emplace_back([&found, i] {
      for (int round = 0; round < 200; ++round) {
        // Fetched anew in each round; when this test runs alone, the threads also compete for the
        // first call, which builds the dictionary.
        const auto& dict = *DefaultDictionary();
        if (dict.AttributeByName("Service-Type")->EnumName(1) == "Login-User" &&
            dict.VendorName(14122) == "WISPr") {
          ++found[i];
        }
      }
    });
  }
  for (auto& reader : readers) reader.join();
  EXPECT_EQ(found, std::vector<int>(4, 200));
}

}  // namespace
}  // namespace talvane::radius
