/*
 * Pins down how RADIUS attributes are created, set from text, printed, encoded and decoded, down
 * to the exact error texts. Most tests build an attribute from the default dictionary or from
 * literal wire octets, cast it to its value class, and compare its octets and its text. Limits are
 * tried on both sides: the longest value that fits and the first that does not. The vendor
 * container tests add the rules for sub-attributes, and the last one follows who keeps the
 * dictionary alive.
 */
#include "radiuslib/attribute/attribute.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <span>
#include <vector>

#include "radiuslib/attribute/codec.hpp"
#include "radiuslib/attribute/integer.hpp"
#include "radiuslib/attribute/ip.hpp"
#include "radiuslib/attribute/string.hpp"
#include "radiuslib/attribute/vendor.hpp"
#include "radiuslib/dictionary/default.hpp"
#include "radiuslib/dictionary/parser.hpp"

namespace talvane::radius {
namespace {

const DictionaryPtr& dict() { return DefaultDictionary(); }

// Gives null when the attribute is of another class, so a cast doubles as a class check; the
// result shares ownership with the argument.
template <class T>
std::shared_ptr<T> as(const AttributePtr& attribute) {
  return std::dynamic_pointer_cast<T>(attribute);
}

TEST(AttributeNew, DictionaryKindChoosesTheClass) {
  struct Case {
    std::int64_t vendor;
    std::int64_t type;
    const char* kind;  // "string", "integer", "ip", "raw"
  };
  const Case cases[] = {
      {kStandardVendor, 1, "string"},    // User-Name
      {kStandardVendor, 6, "integer"},   // Service-Type
      {kStandardVendor, 55, "integer"},  // Event-Timestamp (date)
      {kStandardVendor, 4, "ip"},        // NAS-IP-Address
      {kStandardVendor, 168, "ip"},      // Framed-IPv6-Address
      {kStandardVendor, 24, "raw"},      // State (octets)
      {kStandardVendor, 26, "raw"},      // Vendor-Specific is never a container here
      {kStandardVendor, 123, "raw"},     // ipv6prefix
      {kStandardVendor, 141, "raw"},     // short
      {kStandardVendor, 200, "raw"},     // unknown
      {14122, 1, "string"},              // WISPr-Location-ID
      {14122, 5, "integer"},             // WISPr-Bandwidth-Min-Up
      {14122, 99, "raw"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.vendor << "/" << c.type);
    AttributePtr a = attribute::New(dict(), c.vendor, c.type);
    EXPECT_EQ(a->Type(), c.type);
    EXPECT_EQ(a->VendorID(), c.vendor);
    // Compares pointers: the attribute must share the very dictionary it was given, not an equal
    // one.
    EXPECT_EQ(a->Dictionary(), dict());
    const std::string kind = c.kind;
    EXPECT_EQ(as<StringAttribute>(a) != nullptr, kind == "string");
    EXPECT_EQ(as<IntegerAttribute>(a) != nullptr, kind == "integer");
    EXPECT_EQ(as<IPAttribute>(a) != nullptr, kind == "ip");
    // New gives raw octets even for type 26; the containers in these tests come from decoding or
    // from NewVendorSpecificAttribute.
    EXPECT_EQ(as<VendorSpecificAttribute>(a), nullptr);
    // Integers start as four zero octets, so they are valid on the wire before a value is set; the
    // other classes start empty.
    EXPECT_EQ(a->Data(), kind == "integer" ? Octets(4, 0) : Octets());
  }
  // A cast would also accept the classes derived from RawAttribute, so the exact dynamic type is
  // compared.
  EXPECT_EQ(typeid(*attribute::New(nullptr, kStandardVendor, 1)), typeid(RawAttribute));
}

TEST(AttributeNew, WithValueWrapsTheSetterFailure) {
  auto ok = attribute::NewWithValue(dict(), kStandardVendor, 6, "Login-User");
  ASSERT_TRUE(ok);
  EXPECT_EQ((*ok)->Data(), (Octets{0, 0, 0, 1}));

  // Type 24 gets the raw class, whose text setter always fails, which makes it a handy source of a
  // wrapped error.
  auto bad = attribute::NewWithValue(dict(), kStandardVendor, 24, "abc");
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().text(),
            "setting value for attribute 24: cannot set value of attribute 24 as string");
  // The setter's own error must stay reachable as the cause, not just be pasted into the outer
  // text.
  ASSERT_NE(bad.error().cause(), nullptr);
  EXPECT_EQ(bad.error().cause()->text(), "cannot set value of attribute 24 as string");
}

TEST(StringAttribute, HoldsTheTextUnchanged) {
  // The octet 0xff cannot occur in valid UTF-8, so this shows that text is neither checked nor
  // converted on the way in or out.
  auto a = attribute::NewStringAttribute(18, "Hello, \xff world", dict());
  EXPECT_EQ(a->VendorID(), kStandardVendor);
  EXPECT_EQ(a->Value(), "Hello, \xff world");
  EXPECT_EQ(a->String(), "Reply-Message: Hello, \xff world");
  EXPECT_TRUE(a->SetStringValue(""));
  EXPECT_EQ(a->Data(), Octets());
}

TEST(AttributeEncode, ValueLimitIs253Octets) {
  auto a = attribute::NewStringAttribute(1, std::string(253, 'x'), dict());
  auto encoded = a->Encode();
  // An ASSERT ends the test here, because the lines below dereference the result.
  ASSERT_TRUE(encoded);
  // 253 octets of value plus one each for type and length give 255, the most that the one-octet
  // length can express.
  ASSERT_EQ(encoded->size(), 255u);
  EXPECT_EQ((*encoded)[0], 1);
  EXPECT_EQ((*encoded)[1], 255);

  a->SetData(Octets(254, 'x'));
  auto tooLong = a->Encode();
  ASSERT_FALSE(tooLong);
  EXPECT_EQ(tooLong.error().text(), "attribute data too long: 254");
}

TEST(AttributeEncode, EmptyValueAndLowEightBitsOfTheType) {
  // The type is wider than its octet on the wire: 0x150 is sent as 0x50. An empty value is allowed
  // and gives length 2, the header alone.
  RawAttribute a(0x150, kStandardVendor, nullptr);
  auto encoded = a.Encode();
  ASSERT_TRUE(encoded);
  EXPECT_EQ(*encoded, (Octets{0x50, 2}));
}

TEST(AttributeEncode, EncodeToAppendsOrLeavesTheBufferAsItWas) {
  // The octet 0xee stands for earlier output; it has to survive both the append and the failures
  // below.
  Octets out{0xee};
  auto state = std::make_shared<RawAttribute>(24, kStandardVendor, nullptr);
  state->SetData({1, 2});
  ASSERT_TRUE(state->EncodeTo(out));
  EXPECT_EQ(out, (Octets{0xee, 24, 4, 1, 2}));

  state->SetData(Octets(254, 0));
  EXPECT_FALSE(state->EncodeTo(out));
  auto container = attribute::NewVendorSpecificAttribute(14122, nullptr);
  auto sub = std::make_shared<RawAttribute>(1, 14122, nullptr);
  sub->SetData(Octets(248, 0));  // the container would hold 250 octets
  ASSERT_TRUE(container->AddSubAttribute(sub));
  // 248 octets of data and a 2-octet sub-header make 250; with the 4-octet vendor number that is
  // 254, one over the limit.
  EXPECT_FALSE(container->EncodeTo(out));
  // The container shares this sub-attribute, so the change reaches it without adding again. Now
  // the sub-attribute itself is too long, a second way for the container to fail.
  sub->SetData(Octets(254, 0));
  EXPECT_FALSE(container->EncodeTo(out));
  // One check after three failures: anything that any of them had left behind would show here.
  EXPECT_EQ(out, (Octets{0xee, 24, 4, 1, 2}));
}

TEST(IntegerAttribute, TextNamesAndNumbers) {
  auto a = as<IntegerAttribute>(attribute::New(dict(), kStandardVendor, 6));
  ASSERT_TRUE(a);
  EXPECT_EQ(a->Value(), "0");
  ASSERT_TRUE(a->SetStringValue("Framed-User"));
  EXPECT_EQ(a->Data(), (Octets{0, 0, 0, 2}));
  EXPECT_EQ(a->Value(), "Framed-User");
  EXPECT_EQ(a->String(), "Service-Type: Framed-User");
  ASSERT_TRUE(a->SetStringValue("2"));
  EXPECT_EQ(a->Data(), (Octets{0, 0, 0, 2}));
  // The largest unsigned 32-bit number; it then serves as the value that the failing texts below
  // must not disturb.
  ASSERT_TRUE(a->SetStringValue("4294967295"));
  EXPECT_EQ(a->IntValue(), 4294967295u);
  // Decimal digits alone are accepted as a number: no sign, base prefix or blanks. 4294967296 is
  // one past the range, and "framed-user" shows that value names are matched with their case.
  for (const char* text :
       {"-1", "-0", "0x2", "2x", "4294967296", "", "+2", " 2", "2 ", "framed-user"}) {
    auto status = a->SetStringValue(text);
    ASSERT_FALSE(status) << text;
    EXPECT_EQ(status.error().text(), std::string("cannot parse integer attribute value: ") + text);
    EXPECT_EQ(a->IntValue(), 4294967295u) << "a failed set keeps the value";
  }
  // The dictionary has no name for 99 under Service-Type, so the number is printed.
  a->SetIntValue(99);
  EXPECT_EQ(a->Value(), "99");
}

TEST(IntegerAttribute, LaterValueNamePrintsAndBothNamesRead) {
  auto a = as<IntegerAttribute>(attribute::New(dict(), kStandardVendor, 40));
  ASSERT_TRUE(a->SetStringValue("Interim-Update"));
  // Value 3 has two names in the dictionary. Either one can be read, but printing gives just one
  // of them, so text does not always come back as it was set.
  EXPECT_EQ(a->Value(), "Alive");
  ASSERT_TRUE(a->SetStringValue("Alive"));
  EXPECT_EQ(a->IntValue(), 3u);
}

TEST(IntegerAttribute, DateIsSecondsAndShortOrLongValuesAreKept) {
  auto date = as<IntegerAttribute>(attribute::New(dict(), kStandardVendor, 55));
  ASSERT_TRUE(date);
  date->SetIntValue(1700000000);
  EXPECT_EQ(date->Value(), "1700000000");

  // Length 8 leaves six value octets, two more than an integer needs. The number is taken from the
  // first four.
  auto decoded = attribute::Decode(Octets{6, 8, 0, 0, 0, 1, 0xaa, 0xbb}, 0, dict());
  ASSERT_TRUE(decoded);
  auto six = as<IntegerAttribute>(decoded->attribute);
  ASSERT_TRUE(six);
  EXPECT_EQ(six->Value(), "Login-User");
  six->SetIntValue(2);
  // Setting overwrites the first four octets and keeps the tail, 0xaa 0xbb.
  EXPECT_EQ(six->Data(), (Octets{0, 0, 0, 2, 0xaa, 0xbb}));

  // Two value octets are too few for an integer: they decode without an error and read as 0, and
  // setting a number brings the value up to four octets.
  auto short_ = as<IntegerAttribute>(attribute::Decode(Octets{6, 4, 1, 2}, 0, dict())->attribute);
  EXPECT_EQ(short_->IntValue(), 0u);
  short_->SetIntValue(7);
  EXPECT_EQ(short_->Data(), (Octets{0, 0, 0, 7}));
}

TEST(IPAttribute, AddressForms) {
  struct Case {
    const char* text;
    Octets octets;
    const char* printed;
  };
  const Case cases[] = {
      {"192.0.2.1", {192, 0, 2, 1}, "192.0.2.1"},
      {"::ffff:192.0.2.1", {192, 0, 2, 1}, "192.0.2.1"},
      {"::ffff:c000:201", {192, 0, 2, 1}, "192.0.2.1"},
      {"2001:db8::1", {0x20, 0x01, 0x0d, 0xb8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}, "2001:db8::1"},
      {"2001:DB8:0:0:1:0:0:1",
       {0x20, 1, 0xd, 0xb8, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1},
       "2001:db8::1:0:0:1"},
      {"2001:db8:0:1:1:1:1:1",
       {0x20, 1, 0xd, 0xb8, 0, 0, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1},
       "2001:db8:0:1:1:1:1:1"},
      {"::", Octets(16, 0), "::"},
      {"::1", {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}, "::1"},
      {"::1.2.3.4", {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 3, 4}, "::102:304"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // The same IPv4 attribute type is used for every case: the class takes either address family
    // and leaves the match with the type unchecked.
    auto a = as<IPAttribute>(attribute::New(dict(), kStandardVendor, 4));
    ASSERT_TRUE(a->SetStringValue(c.text));
    EXPECT_EQ(a->IP(), c.octets);
    EXPECT_EQ(a->Value(), c.printed);
  }
  auto a = as<IPAttribute>(attribute::New(dict(), kStandardVendor, 8));
  // With no octets set there is no address to print, and a placeholder appears instead.
  EXPECT_EQ(a->Value(), "<nil>");
  EXPECT_EQ(a->String(), "Framed-IP-Address: <nil>");
  a->SetData({1, 2, 3});
  // A value that is neither 4 nor 16 octets long is kept and printed as "?" and its hexadecimal
  // octets.
  EXPECT_EQ(a->Value(), "?010203");
  // Host names are not resolved, and leading zeros, brackets, zones and trailing blanks are
  // refused.
  for (const char* text : {"radius.example.com", "192.0.2", "192.000.2.1", "[::1]", "fe80::1%eth0",
                           "192.0.2.1 ", ""}) {
    auto status = a->SetStringValue(text);
    ASSERT_FALSE(status) << text;
    EXPECT_EQ(status.error().text(), std::string("invalid IP address: ") + text);
  }
  // The failed sets left even the malformed three octets in place.
  EXPECT_EQ(a->Data(), (Octets{1, 2, 3}));
}

TEST(RawAttribute, HexadecimalTextAndNoTextSetter) {
  RawAttribute a(24, kStandardVendor, dict());
  EXPECT_EQ(a.Value(), "0x");
  a.SetData({0x01, 0xab});
  EXPECT_EQ(a.Value(), "0x01ab");
  EXPECT_EQ(a.String(), "State: 0x01ab");
  auto status = a.SetStringValue("01ab");
  ASSERT_FALSE(status);
  EXPECT_EQ(status.error().text(), "cannot set value of attribute 24 as string");
  EXPECT_EQ(a.Data(), (Octets{0x01, 0xab}));
}

// Without a dictionary the name is built from the type number, and the vendor decides between the
// attribute and sub-attribute wording.
TEST(RawAttribute, UnknownNamesWithoutADictionary) {
  RawAttribute standard(200, kStandardVendor, nullptr);
  standard.SetData({0xde, 0xad});
  EXPECT_EQ(standard.String(), "Unknown-Attribute-200: 0xdead");
  RawAttribute sub(9, 14122, nullptr);
  sub.SetData({0x01});
  EXPECT_EQ(sub.String(), "Unknown-Sub-Attribute-9: 0x01");
  // A dictionary given later names it; the class stays what it was.
  standard.SetDictionary(dict());
  standard.TypeCode = 1;
  // Names are looked up at each call, so the new type code takes effect at once. User-Name is a
  // string in the dictionary, yet the value stays hexadecimal because the object is still raw.
  EXPECT_EQ(standard.String(), "User-Name: 0xdead");
}

TEST(AttributeDecode, FailuresAtTheEdges) {
  struct Case {
    Octets data;
    std::size_t position;
    const char* error;
  };
  // The first four cases leave fewer than two octets from the position on, including a position
  // past the end. A vendor container needs at least 6 octets: type, length and the 4-octet vendor
  // number. In the malformed ones a sub-attribute claims 4 octets where 3 remain, or a single
  // octet is left, too short for a sub-header.
  const Case cases[] = {
      {{}, 0, "attribute data too short"},
      {{1}, 0, "attribute data too short"},
      {{1, 3, 'a'}, 2, "attribute data too short"},
      {{1, 3, 'a'}, 7, "attribute data too short"},
      {{1, 0}, 0, "attribute length too small: 0"},
      {{1, 1, 0}, 0, "attribute length too small: 1"},
      {{1, 4, 'a'}, 0, "attribute data truncated"},
      {{26, 5, 0, 0, 0}, 0, "Vendor-Specific attribute too short: 5"},
      {{26, 4, 0, 0}, 0, "Vendor-Specific attribute too short: 4"},
      {{26, 8, 0, 0, 0x37, 0x2a, 1, 1}, 0, "Vendor-Specific sub-attribute length too small: 1"},
      {{26, 8, 0, 0, 0x37, 0x2a, 1, 0}, 0, "Vendor-Specific sub-attribute length too small: 0"},
      {{26, 9, 0, 0, 0x37, 0x2a, 1, 4, 'a'}, 0, "Vendor-Specific attribute malformed"},
      {{26, 9, 0, 0, 0x37, 0x2a, 1, 2, 7}, 0, "Vendor-Specific attribute malformed"},
      {{26, 7, 0, 0, 0x37, 0x2a, 1}, 0, "Vendor-Specific attribute malformed"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.error);
    auto decoded = attribute::Decode(c.data, c.position, dict());
    ASSERT_FALSE(decoded);
    EXPECT_EQ(decoded.error().text(), c.error);
  }
}

TEST(AttributeDecode, CopiesTheValueAndReportsItsLength) {
  // The attribute starts at position 2 and has octets on both sides, so the decoder must respect
  // both the position and the attribute's own length.
  Octets data{0, 0, 18, 5, 'a', 'b', 'c', 9};
  auto decoded = attribute::Decode(data, 2, dict());
  ASSERT_TRUE(decoded);
  // The length counts the header as well, so position plus length is where the next attribute
  // begins: 2 + 5 = 7.
  EXPECT_EQ(decoded->length, 5u);
  EXPECT_EQ(decoded->attribute->String(), "Reply-Message: abc");
  // Changing the source buffer afterwards shows that the attribute does not point into it.
  data[4] = 'z';
  EXPECT_EQ(decoded->attribute->Value(), "abc");

  auto empty = attribute::Decode(Octets{24, 2}, 0, dict());
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->length, 2u);
  EXPECT_EQ(empty->attribute->Value(), "0x");
}

TEST(VendorSpecific, DecodesSubAttributesByTheVendorDictionary) {
  // Length 12 is 2 for the header, 4 for vendor 0x372a (14122) and 6 for one sub-attribute: type
  // 5, length 6, value 0x100, which is 256.
  const Octets data{26, 12, 0, 0, 0x37, 0x2a, 5, 6, 0, 0, 1, 0};
  auto decoded = attribute::Decode(data, 0, dict());
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->length, 12u);
  auto container = as<VendorSpecificAttribute>(decoded->attribute);
  ASSERT_TRUE(container);
  EXPECT_EQ(container->ChildVendorID, 14122);
  EXPECT_EQ(container->Type(), 26);
  // The container itself counts as a standard attribute; the vendor it carries is in
  // ChildVendorID.
  EXPECT_EQ(container->VendorID(), kStandardVendor);
  ASSERT_EQ(container->SubAttributes.size(), 1u);
  auto sub = as<IntegerAttribute>(container->SubAttribute(5));
  ASSERT_TRUE(sub);
  EXPECT_EQ(sub->String(), "WISPr-Bandwidth-Min-Up: 256");
  // String() puts each sub-attribute on an indented line of its own, while Value() keeps them on
  // one line.
  EXPECT_EQ(container->String(), "Vendor-Specific: WISPr (14122)\n  WISPr-Bandwidth-Min-Up: 256");
  EXPECT_EQ(container->Value(), "WISPr-Bandwidth-Min-Up: 256");
  EXPECT_EQ(container->SubAttribute(6), nullptr);
  // Data() starts with the vendor number and leaves out the container's own type and length.
  EXPECT_EQ(container->Data(), Octets(data.begin() + 2, data.end()));
  EXPECT_EQ(*container->Encode(), data);
}

TEST(VendorSpecific, EmptyContainerAndUnsignedVendorNumbers) {
  // Length 6 is the smallest legal container, with no sub-attributes. The vendor 0xfffffffe must
  // read as 4294967294; as a signed 32-bit number it would be -2.
  auto decoded = attribute::Decode(Octets{26, 6, 0xff, 0xff, 0xff, 0xfe}, 0, nullptr);
  ASSERT_TRUE(decoded);
  auto container = as<VendorSpecificAttribute>(decoded->attribute);
  ASSERT_TRUE(container);
  EXPECT_EQ(container->ChildVendorID, 4294967294);
  EXPECT_TRUE(container->SubAttributes.empty());
  // With no dictionary to name the vendor, the number is printed alone.
  EXPECT_EQ(container->String(), "Vendor-Specific: vendor ID 4294967294");
  EXPECT_EQ(*container->Encode(), (Octets{26, 6, 0xff, 0xff, 0xff, 0xfe}));
}

TEST(VendorSpecific, DirectDecodeChecksItsArguments) {
  const Octets notVsa{1, 6, 0, 0, 0, 9};
  // Called directly, the function cannot rely on its caller having looked at the type octet, so it
  // checks for itself.
  auto wrongType = attribute::DecodeVendorSpecific(notVsa, 0, 6, dict());
  ASSERT_FALSE(wrongType);
  EXPECT_EQ(wrongType.error().text(), "not a Vendor-Specific attribute");
  // The length argument claims 8 octets where the buffer has 6.
  auto pastEnd = attribute::DecodeVendorSpecific(Octets{26, 8, 0, 0, 0, 9}, 0, 8, dict());
  EXPECT_FALSE(pastEnd);
}

TEST(VendorSpecific, EncodingLimits) {
  auto container = attribute::NewVendorSpecificAttribute(14122, dict());
  auto sub = std::make_shared<RawAttribute>(1, 14122, dict());
  // 249 and the 4-octet vendor number fill the 253-octet limit exactly; one more octet below gives
  // 254.
  sub->SetData(Octets(247, 'a'));  // 249 octets of sub-attribute
  ASSERT_TRUE(container->AddSubAttribute(sub));
  auto encoded = container->Encode();
  ASSERT_TRUE(encoded);
  EXPECT_EQ(encoded->size(), 255u);
  EXPECT_EQ((*encoded)[1], 255);

  sub->SetData(Octets(248, 'a'));
  auto tooLong = container->Encode();
  ASSERT_FALSE(tooLong);
  EXPECT_EQ(tooLong.error().text(), "Vendor-Specific attribute too long: 254");

  sub->SetData(Octets(254, 'a'));
  auto subTooLong = container->Encode();
  ASSERT_FALSE(subTooLong);
  // The sub-attribute's error is reported with a prefix, ahead of the check on the container's
  // total length.
  EXPECT_EQ(subTooLong.error().text(), "encoding sub-attribute: attribute data too long: 254");
  // Data() has no way to return an error, so here just the vendor number is left; Encode() is the
  // call that reports the failure.
  EXPECT_EQ(container->Data(), (Octets{0, 0, 0x37, 0x2a})) << "a failing sub-attribute is left out";
}

TEST(VendorSpecific, SubAttributesMustBeOfTheVendor) {
  auto container = attribute::NewVendorSpecificAttribute(14122, nullptr);
  // NewStringAttribute makes a standard attribute, whose vendor is -1, so the container refuses it
  // and stays empty.
  auto status = container->AddSubAttribute(attribute::NewStringAttribute(1, "x", nullptr));
  ASSERT_FALSE(status);
  EXPECT_EQ(status.error().text(), "sub-attribute has incorrect vendor ID: got -1, want 14122");
  EXPECT_TRUE(container->SubAttributes.empty());

  auto setText = container->SetStringValue("x");
  ASSERT_FALSE(setText);
  EXPECT_EQ(setText.error().text(), "cannot set string value on Vendor-Specific attribute");
  // The container's octets are built from its vendor and sub-attributes, so raw data set here has
  // no effect.
  container->SetData({1, 2, 3});
  EXPECT_EQ(container->Data(), (Octets{0, 0, 0x37, 0x2a}));
}

TEST(VendorSpecific, DictionaryReachesSubAttributes) {
  auto container = attribute::NewVendorSpecificAttribute(14122, nullptr);
  // Made without a dictionary, both sub-attributes are raw octets, so 'A' prints as 0x41.
  auto first = attribute::New(nullptr, 14122, 1);
  first->SetData({'A'});
  auto second = attribute::New(nullptr, 14122, 2);
  second->SetData({'B'});
  ASSERT_TRUE(container->AddSubAttribute(first));
  ASSERT_TRUE(container->AddSubAttribute(second));
  EXPECT_EQ(container->Value(), "Unknown-Sub-Attribute-1: 0x41, Unknown-Sub-Attribute-2: 0x42");
  container->SetDictionary(dict());
  // The container hands its dictionary on to the sub-attributes. They gain names but keep their
  // class, hence still hexadecimal.
  EXPECT_EQ(container->Value(), "WISPr-Location-ID: 0x41, WISPr-Location-Name: 0x42");
  EXPECT_EQ(
      container->String(),
      "Vendor-Specific: WISPr (14122)\n  WISPr-Location-ID: 0x41\n  WISPr-Location-Name: 0x42");
}

// A dictionary of the test's own, to see when the last share of it goes.
DictionaryPtr ownDictionary() {
  auto parsed = ParseDictionary(DefaultDictionaryText());
  // EXPECT rather than ASSERT, which cannot be used in a function that returns a value; a failed
  // parse therefore goes on and returns null.
  EXPECT_TRUE(parsed);
  return parsed ? *parsed : nullptr;
}

// Two WISPr containers of one sub-attribute each, read as a packet's
// attribute area.
std::vector<AttributePtr> decodedContainers(const DictionaryPtr& dictionary) {
  // The vendor is 14122 in both. The values are 0x000f4240, which is 1000000, and 0x004c4b40,
  // which is 5000000.
  const Octets area{26, 12, 0, 0, 0x37, 0x2a, 7, 6, 0, 0x0f, 0x42, 0x40,
                    26, 12, 0, 0, 0x37, 0x2a, 8, 6, 0, 0x4c, 0x4b, 0x40};
  auto decoded = attribute::DecodeAll(area, 0, dictionary);
  // The streamed message is evaluated only on failure, so error() is not called on a good result.
  EXPECT_TRUE(decoded) << decoded.error().text();
  return decoded ? std::move(*decoded) : std::vector<AttributePtr>{};
}

// A decoded container's list of sub-attributes, moved out, grown past its
// first room, copied, or swapped with another container's list, stays whole
// after the container, the other attributes and the dictionary pointer are
// gone, and nothing keeps the dictionary once the lists are gone too.
TEST(VendorSpecific, DecodedListsOutliveTheirContainers) {
  DictionaryPtr dictionary = ownDictionary();
  // Watches the dictionary without holding it; it expires once the last shared pointer to it is
  // gone.
  const std::weak_ptr<const Dictionary> dictionaryAlive = dictionary;
  std::vector<AttributePtr> attributes = decodedContainers(dictionary);
  // From here on the decoded attributes alone keep the dictionary alive.
  dictionary.reset();
  ASSERT_EQ(attributes.size(), 2u);
  auto first = as<VendorSpecificAttribute>(attributes[0]);
  auto second = as<VendorSpecificAttribute>(attributes[1]);
  ASSERT_TRUE(first && second);

  for (std::int64_t type : {1, 2, 3}) {  // beyond the room the decoder reserved
    auto sub = attribute::New(first->Dictionary(), 14122, type);
    sub->SetData({static_cast<std::uint8_t>('0' + type)});
    ASSERT_TRUE(first->AddSubAttribute(sub));
  }
  auto fromTheHeap = attribute::NewVendorSpecificAttribute(14122, nullptr);
  ASSERT_TRUE(fromTheHeap->AddSubAttribute(attribute::New(nullptr, 14122, 4)));
  // After the swap the heap container holds the decoded list of four, and first holds the single
  // raw sub-attribute of type 4.
  fromTheHeap->SubAttributes.swap(first->SubAttributes);
  // The copy has its own list but shares the sub-attribute objects with the original, and so also
  // their hold on the dictionary.
  auto copied = second->SubAttributes;
  auto movedOut = std::move(second->SubAttributes);
  second->SubAttributes = std::move(first->SubAttributes);  // the heap's list

  const std::string grownText =
      "WISPr-Bandwidth-Max-Up: 1000000, WISPr-Location-ID: 1, WISPr-Location-Name: 2, "
      "WISPr-Logoff-URL: 3";
  // This container has no dictionary, yet the names appear, because each sub-attribute carries its
  // own.
  EXPECT_EQ(fromTheHeap->Value(), grownText);
  EXPECT_EQ(second->Value(), "Unknown-Sub-Attribute-4: 0x");
  // Each decoded container is held twice, by this list and by first or second, so all three must
  // go before the containers do.
  attributes.clear();
  first.reset();
  second.reset();

  ASSERT_FALSE(dictionaryAlive.expired());
  EXPECT_EQ(fromTheHeap->Value(), grownText);
  ASSERT_EQ(copied.size(), 1u);
  EXPECT_EQ(copied[0]->String(), "WISPr-Bandwidth-Max-Down: 5000000");
  ASSERT_EQ(movedOut.size(), 1u);
  EXPECT_EQ(movedOut[0]->String(), "WISPr-Bandwidth-Max-Down: 5000000");
  // Growing makes the list move to new room after its original container is gone.
  movedOut.push_back(movedOut[0]);  // grows a moved list
  EXPECT_EQ(movedOut[1]->String(), "WISPr-Bandwidth-Max-Down: 5000000");

  fromTheHeap.reset();
  movedOut.clear();
  // clear() drops the elements but keeps the room; shrink_to_fit() asks for that to be given back
  // too.
  movedOut.shrink_to_fit();
  EXPECT_FALSE(dictionaryAlive.expired()) << "the copy still holds a decoded sub-attribute";
  copied.clear();  // a copy's room is its own
  // The copied list held the last share of a decoded sub-attribute, and with it the dictionary, so
  // clearing it must let the dictionary go.
  EXPECT_TRUE(dictionaryAlive.expired()) << "every block of the allocation was given back";
}

}  // namespace
}  // namespace talvane::radius
