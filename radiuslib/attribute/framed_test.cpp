// Attributes framed by a FreeRADIUS dictionary: the octets each construct
// puts on the wire, reading them back, and the hiding of values in a request.
#include "radiuslib/attribute/framed.hpp"

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "radiuslib/attribute/codec.hpp"
#include "radiuslib/attribute/vendor.hpp"
#include "radiuslib/dictionary/value_text.hpp"
#include "radiuslib/packet/encode.hpp"
#include "radiuslib/testing/octets.hpp"
#include "radiuslib/testing/openssl_cli.hpp"

namespace talvane::radius {
namespace {

using ::testing::HasSubstr;
using testkit::fromHex;
using Bytes = std::span<const std::uint8_t>;

// One dictionary holds a sample of each construct the tests frame, so a case picks its framing
// just by naming an attribute. The vendor formats give type octets, length octets and an optional
// continuation octet. Vendor Lab has no layout of its own: its attributes travel inside Evs-5,
// that is 245.26. The codes are repeated as raw octets in the expected hex, and 233 to 235 also as
// numbers in the hiding test, so a changed code must be changed there too.
constexpr std::string_view kLabFile = R"(
ATTRIBUTE	Lab-Flag	240	byte
ATTRIBUTE	Lab-Tunnel-Type	239	integer	has_tag
VALUE	Lab-Tunnel-Type	VLAN	13
ATTRIBUTE	Lab-Group	238	string	has_tag
ATTRIBUTE	Lab-Blob	237	octets	concat
ATTRIBUTE	Lab-Servers	236	ipaddr	array
ATTRIBUTE	Lab-Hidden	235	string	encrypt=1
ATTRIBUTE	Lab-Salted	234	string	has_tag,encrypt=2
ATTRIBUTE	Lab-Ascend	233	string	encrypt=3
ATTRIBUTE	Ext-1	241	extended
ATTRIBUTE	Ext-5	245	long-extended
ATTRIBUTE	Evs-5	245.26	evs
ATTRIBUTE	Frag-Status	241.1	integer
ATTRIBUTE	Port-Info	241.5	tlv
ATTRIBUTE	Port-Type	241.5.1	integer
ATTRIBUTE	Port-Addr	241.5.3	ipaddr
ATTRIBUTE	Long-Blob	245.1	octets
VENDOR	Wx	24757	format=1,1,c
BEGIN-VENDOR	Wx
ATTRIBUTE	Wx-Cap	1	tlv
ATTRIBUTE	Wx-Release	1.1	string
ATTRIBUTE	Wx-Mode	1.2	byte
ATTRIBUTE	Wx-Blob	2	octets
END-VENDOR	Wx
VENDOR	Usr	429	format=4,0
BEGIN-VENDOR	Usr
ATTRIBUTE	Usr-Text	0x9800	string
END-VENDOR	Usr
VENDOR	Wide	4846	format=2,2
BEGIN-VENDOR	Wide
ATTRIBUTE	Wide-Text	1	string
END-VENDOR	Wide
VENDOR	Lab	11344
BEGIN-VENDOR	Lab	format=Evs-5
ATTRIBUTE	Lab-Anonce	1	octets
END-VENDOR	Lab
)";

// The static makes the first call parse the text and later calls return the same object, so the
// entries that make() looks up and those that unfold() finds come from one dictionary.
std::shared_ptr<const FreeRadiusDictionary> labFile() {
  static const auto file = [] {
    auto parsed = ParseFreeRadiusDictionary(kLabFile, "dictionary.lab");
    EXPECT_TRUE(parsed) << parsed.error().text();
    return std::shared_ptr<const FreeRadiusDictionary>(*parsed);
  }();
  return file;
}

// Hands back the Result unopened, because some tests need the attribute and others the reason it
// was refused.
Result<std::shared_ptr<FramedAttribute>> make(std::string_view name, std::optional<int> tag,
                                              std::string_view text) {
  auto entry = labFile()->Entry(name);
  EXPECT_TRUE(entry) << name;
  return FramedAttribute::Make(labFile(), entry, tag, text);
}

// Gives the attribute's own octets without a packet header, which is why the tests that walk them
// start at offset 0.
Octets wire(const FramedAttribute& attribute) {
  Octets out;
  EXPECT_TRUE(attribute.EncodeTo(out));
  return out;
}

// The leaves of the whole run of elements, which must all be read.
std::vector<Leaf> read(const Octets& octets) {
  const framing::Walk walk = framing::elements(octets, 0);
  EXPECT_FALSE(walk.flaw);
  std::vector<Leaf> leaves;
  for (std::size_t at = 0; at < walk.elements.size();) {
    // A value split over several elements comes back as one step, so `at` must move on by what
    // unfold() consumed; moving by one would read a continuation fragment as a new attribute. An
    // element left unread ends the loop, since there is then no count to advance by.
    auto unfolded = unfold(*labFile(), walk.elements, at);
    if (!unfolded) {
      ADD_FAILURE() << "element " << at << " not read";
      break;
    }
    leaves.insert(leaves.end(), unfolded->leaves.begin(), unfolded->leaves.end());
    at += unfolded->consumed;
  }
  return leaves;
}

// The hex covers the whole element, type and length included. The text is used twice: to build the
// attribute, and through values::parse to get the octets the leaf must hold.
struct FramingCase {
  const char* name;
  std::optional<int> tag;
  const char* text;
  const char* hex;
};

// In ef060100000d, 0xef is type 239, 06 the length, 01 the tag and 00000d the 24-bit value 13,
// which is VLAN. Untagged text that begins with 0x01 gets a zero octet in front, or its first
// character would read back as tag 1. In the Wx-Release case the sub-attribute's length 8 counts
// its three header octets and the five of the child 0105352e30; adding the four Vendor-Id octets
// and the outer two gives 0x0e, or 14.
const FramingCase kFramingCases[] = {
    {"Lab-Flag", std::nullopt, "255", "f003ff"},
    // RFC 2868 §3.1: the tag in an integer's high octet, before a string.
    {"Lab-Tunnel-Type", 1, "VLAN",
     "ef06"
     "0100000d"},
    {"Lab-Tunnel-Type", std::nullopt, "VLAN",
     "ef06"
     "0000000d"},
    {"Lab-Group", 2, "staff",
     "ee08"
     "02"
     "7374616666"},
    {"Lab-Group", std::nullopt, "staff",
     "ee07"
     "7374616666"},
    {"Lab-Group", std::nullopt, "\x01x",
     "ee05"
     "00"
     "0178"},
    {"Lab-Servers", std::nullopt, "192.0.2.1",
     "ec06"
     "c0000201"},
    // RFC 6929: extended type after the type; a TLV's child inside its parent.
    {"Frag-Status", std::nullopt, "5",
     "f107"
     "01"
     "00000005"},
    {"Port-Type", std::nullopt, "1",
     "f109"
     "05"
     "0106"
     "00000001"},
    // Long-extended with flags, evs with the vendor and its type.
    {"Lab-Anonce", std::nullopt, "0x0102",
     "f50b"
     "1a"
     "00"
     "00002c50"
     "01"
     "0102"},
    // Vendor layouts: 1,1 with a continuation octet, 4,0 and 2,2.
    {"Wx-Release", std::nullopt, "5.0",
     "1a0e"
     "000060b5"
     "010800"
     "0105352e30"},
    {"Wx-Blob", std::nullopt, "0x01",
     "1a0a"
     "000060b5"
     "020400"
     "01"},
    {"Usr-Text", std::nullopt, "x",
     "1a0b"
     "000001ad"
     "00009800"
     "78"},
    {"Wide-Text", std::nullopt, "x",
     "1a0b"
     "000012ee"
     "0001"
     "0005"
     "78"},
};

TEST(FramedAttribute, EachConstructGoesOutAsTheRfcsFrameItAndReadsBack) {
  for (const FramingCase& c : kFramingCases) {
    SCOPED_TRACE(c.name + std::string(" ") + c.text);
    auto made = make(c.name, c.tag, c.text);
    ASSERT_TRUE(made) << made.error().text();
    const Octets octets = wire(**made);
    // Checking the octets before reading them back matters: an encoder and a reader that shared
    // the same mistake would still agree with each other.
    EXPECT_EQ(hexOctets(octets), c.hex);

    const std::vector<Leaf> leaves = read(octets);
    ASSERT_EQ(leaves.size(), 1u);
    ASSERT_TRUE(leaves[0].entry);
    EXPECT_EQ(leaves[0].entry->Name, c.name);
    // No tag and tag 0 are expected to read back alike, as a leaf without a tag.
    EXPECT_EQ(leaves[0].tag, c.tag.value_or(0) == 0 ? std::nullopt : c.tag);
    auto typed = values::parse(*leaves[0].entry, c.text);
    ASSERT_TRUE(typed);
    EXPECT_EQ(leaves[0].value, *typed);
  }
}

// Values longer than one element: concat splits at 253 octets, long-extended
// fragments carry the M flag, WiMAX continues in a second Vendor-Specific.
TEST(FramedAttribute, LongValuesSplitOverElementsAndJoinAgain) {
  // An empty `flags` means the construct has no continuation flag to check; `flagAt` is then not
  // used as a position.
  struct Case {
    const char* name;
    std::vector<std::size_t> lengths;  // of the top-level elements
    // Where a continuation flag sits in each element and its value there.
    std::size_t flagAt;
    std::vector<std::uint8_t> flags;
  };
  // Each length follows from the 255-octet limit and the header. Lab-Blob has 2 header octets, so
  // 300 splits into 253 and 47, giving 255 and 49. Long-Blob has 4, with the flags at index 3: 251
  // and 49, giving 255 and 53. Wx-Blob has 2 + 4 + 3 = 9, with the continuation octet at index 8:
  // 246 and 54, giving 255 and 63. The flag is 0x80 on the first element and clear on the last.
  const Case cases[] = {
      {"Lab-Blob", {255, 49}, 0, {}},
      {"Long-Blob", {255, 53}, 3, {0x80, 0x00}},
      {"Wx-Blob", {255, 63}, 8, {0x80, 0x00}},
  };
  Octets value(300);
  // Counting octets, which wrap to 0 after 255, make a lost, repeated or swapped piece show up
  // when the joined value is compared.
  for (std::size_t i = 0; i < value.size(); ++i) value[i] = static_cast<std::uint8_t>(i);
  const std::string text = "0x" + hexOctets(value);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto made = make(c.name, std::nullopt, text);
    ASSERT_TRUE(made) << made.error().text();
    const Octets octets = wire(**made);
    const framing::Walk walk = framing::elements(octets, 0);
    ASSERT_FALSE(walk.flaw);
    ASSERT_EQ(walk.elements.size(), c.lengths.size());
    for (std::size_t i = 0; i < c.lengths.size(); ++i) {
      EXPECT_EQ(walk.elements[i].value.size() + 2, c.lengths[i]);
      if (!c.flags.empty()) {
        EXPECT_EQ(octets[walk.elements[i].offset + c.flagAt], c.flags[i]);
      }
    }
    const std::vector<Leaf> leaves = read(octets);
    ASSERT_EQ(leaves.size(), 1u);
    EXPECT_EQ(leaves[0].value, value);
    // The 12 are two Vendor-Specific headers of six octets each: type, length and Vendor-Id. For
    // Wx-Blob that leaves 318 - 12 = 306, the 300 value octets and two sub-attribute headers of
    // three. For the other two the length covers everything: 304 and 308.
    EXPECT_EQ(leaves[0].length, octets.size() - (c.flagAt == 8 ? 12 : 0))
        << "the element headers, less the Vendor-Specific ones";
  }
}

TEST(FramedAttribute, RefusesWhatCannotBeFramedWithTheReason) {
  struct Case {
    const char* name;
    std::optional<int> tag;
    std::string text;
    const char* reason;
  };
  // Several cases sit one past a limit. Usr-Text has 255 - 2 - 4 - 4 = 245 octets for its value,
  // so 246 is refused. A Wx-Release of 254 would need a child length of 256, more than one octet
  // can say. Salted text of 240 grows to 241 with its length octet and pads to 256, beyond the 253
  // an attribute's value can have. A tagged integer loses its high octet to the tag, so 16777216,
  // which is 2^24, is the first number too large.
  const Case cases[] = {
      {"Lab-Flag", 1, "1", "Lab-Flag has no tags (has_tag), so Lab-Flag:1 names nothing"},
      {"Lab-Group", 32, "x", "tags go from 0 to 31: 32"},
      {"Lab-Tunnel-Type", 1, "16777216", "a tagged integer holds 24 bits"},
      {"Lab-Hidden", std::nullopt, std::string(129, 'x'), "encrypt=1) holds up to 128 octets"},
      {"Lab-Ascend", std::nullopt, std::string(17, 'x'), "encrypt=3) holds up to 16 octets"},
      {"Lab-Salted", std::nullopt, std::string(240, 'x'), "more than an attribute holds"},
      {"Lab-Group", std::nullopt, std::string(254, 'x'), "more than an attribute holds"},
      {"Usr-Text", std::nullopt, std::string(246, 'x'), "more than a Vendor-Specific"},
      {"Wx-Release", std::nullopt, std::string(254, 'x'), "more than its TLV Wx-Cap holds"},
      {"Port-Addr", std::nullopt, "::1", "invalid IP address"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto made = make(c.name, c.tag, c.text);
    // The refusal has to come from Make itself, before anything is encoded, so a caller learns the
    // reason when setting the value.
    ASSERT_FALSE(made);
    EXPECT_THAT(made.error().text(), HasSubstr(c.reason));
  }
}

TEST(Unfold, ReadsWhatServersSendBeyondWhatRequestsCarry) {
  struct Case {
    const char* label;
    const char* hex;
    std::vector<std::string> leaves;  // "Name=value", "?code=0x.." for an unknown child
  };
  // Damaged or unknown content must still give a leaf. A child the dictionary lacks keeps its code
  // and octets. When a child claims 9 octets where the TLV holds 5, the TLV is shown whole in
  // hexadecimal. For a tagged integer, a high octet of 0x1f is tag 31, while 0xfe is above 31 and
  // is dropped: no tag is reported and the value is still 13.
  const Case cases[] = {
      {"an array",
       "ec0a"
       "c0000201"
       "c0000202",
       {"Lab-Servers=192.0.2.1", "Lab-Servers=192.0.2.2"}},
      {"two children of a TLV",
       "1a11"
       "000060b5"
       "010b00"
       "0105352e30"
       "020301",
       {"Wx-Release=5.0", "Wx-Mode=1"}},
      {"an unknown child",
       "1a0e"
       "000060b5"
       "010800"
       "0905352e30",
       {"?9=0x352e30"}},
      {"a TLV whose children do not tile it",
       "1a0e"
       "000060b5"
       "010800"
       "0109352e30",
       {"Wx-Cap=0x0109352e30"}},
      {"a tag of a string",
       "ee08"
       "02"
       "7374616666",
       {"Lab-Group:2=staff"}},
      {"a tagged integer",
       "ef06"
       "1f00000d",
       {"Lab-Tunnel-Type:31=VLAN"}},
      {"a tagged integer's high octet beyond the tags", "ef06fe00000d", {"Lab-Tunnel-Type=VLAN"}},
      {"a tagged integer of the wrong length", "ef05010203", {"Lab-Tunnel-Type=0x010203"}},
      {"TLV children in an extended attribute",
       "f10f"
       "05"
       "0106"
       "00000001"
       "0306"
       "c0000201",
       {"Port-Type=1", "Port-Addr=192.0.2.1"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    std::vector<std::string> texts;
    for (const Leaf& leaf : read(fromHex(c.hex))) {
      // Without an entry there is no name or type to print by, so the leaf's code and raw octets
      // are compared instead.
      if (!leaf.entry) {
        texts.push_back(fmt::format("?{}=0x{}", leaf.code, hexOctets(leaf.value)));
        continue;
      }
      const std::string name =
          leaf.tag ? fmt::format("{}:{}", leaf.entry->Name, *leaf.tag) : leaf.entry->Name;
      texts.push_back(name + "=" + values::print(*leaf.entry, leaf.value));
    }
    EXPECT_EQ(texts, c.leaves);
  }
}

// Elements the file does not frame are left to the plain reading.
TEST(Unfold, LeavesAloneWhatTheFileDoesNotFrame) {
  // In the last case the sub-attribute claims 9 octets, but only 6 follow the Vendor-Id. The outer
  // element is still well formed, so the walk delivers it and the refusal is left to unfold().
  const char* cases[] = {
      "0c06000005dc",              // a type the file does not define
      "1a0c00000009010663697363",  // a vendor the file does not know
      "f5090180"
      "0000000001",                // a long-extended fragment with nothing after it
      "f102",                      // an extended attribute without its type
      "1a0c000060b5010900352e30",  // a Wx sub-attribute past its Vendor-Specific
  };
  for (const char* hex : cases) {
    SCOPED_TRACE(hex);
    const Octets octets = fromHex(hex);
    const framing::Walk walk = framing::elements(octets, 0);
    ASSERT_FALSE(walk.elements.empty());
    EXPECT_FALSE(unfold(*labFile(), walk.elements, 0));
  }
}

TEST(SplitTag, TheNumberAfterTheLastColon) {
  EXPECT_EQ(splitTag("Tunnel-Type:1").name, "Tunnel-Type");
  EXPECT_EQ(splitTag("Tunnel-Type:1").tag, 1);
  EXPECT_FALSE(splitTag("Tunnel-Type").tag);
  EXPECT_FALSE(splitTag("Tunnel-Type:").tag);
  EXPECT_FALSE(splitTag("Tunnel-Type:x").tag);
  // A suffix that is not a number stays in the name, colon included, instead of being cut off
  // unnoticed.
  EXPECT_EQ(splitTag("Tunnel-Type:x").name, "Tunnel-Type:x");
}

// A request's hidden values, taken apart with digests from outside the
// library: RFC 2865 §5.2, RFC 2868 §3.5 (as FreeRADIUS reads it in a
// request) and Ascend's secret.
TEST(FramedAttribute, RequestsHideValuesWithTheirAuthenticator) {
  constexpr std::string_view kSecret = "xyzzy5461";
  Packet request = packet::New(kAccessRequest, nullptr);
  // The 15 octets are chosen to fill one block in each scheme: padded to 16 for Lab-Hidden and
  // Lab-Ascend, and exactly 16 with the length octet in front for Lab-Salted. A longer text would
  // break the size checks below, and the single XOR per value would no longer reveal it all.
  const std::string clear = "tunnel-pa55word";
  // Lab-Salted is added twice so that the two salts can be compared at the end.
  for (const char* name : {"Lab-Hidden", "Lab-Salted", "Lab-Salted", "Lab-Ascend"}) {
    auto made =
        make(name, std::string_view(name) == "Lab-Salted" ? std::optional(1) : std::nullopt, clear);
    ASSERT_TRUE(made) << made.error().text();
    // A hidden attribute describes itself by its size after hiding, so printing it does not show
    // the clear text.
    EXPECT_EQ((*made)->Value(),
              fmt::format("hidden, {} octets", hiddenSize((*made)->Encrypt(), clear.size())));
    request.AddAttribute(*made);
  }
  // Hiding happens during this call, as it needs both the secret and the request's authenticator.
  auto octets = packet::EncodeRequest(request, kSecret);
  ASSERT_TRUE(octets) << octets.error().text();
  EXPECT_EQ(std::search(octets->begin(), octets->end(), clear.begin(), clear.end()), octets->end())
      << "the clear value never goes out";

  const Octets authenticator(request.Authenticator.begin(), request.Authenticator.end());
  // Joins the parts in the order given. The order matters: Lab-Hidden digests the secret first,
  // Lab-Ascend the authenticator first.
  const auto md5 = [&](std::initializer_list<Bytes> parts) {
    Octets input;
    for (Bytes part : parts) input.insert(input.end(), part.begin(), part.end());
    return testkit::opensslMd5(input);
  };
  const Bytes secret(reinterpret_cast<const std::uint8_t*>(kSecret.data()), kSecret.size());
  std::set<Octets> salts;
  // The walk starts after the packet header; starting at 0 would read the code and identifier as a
  // type and length.
  for (const framing::Element& element : framing::elements(*octets, kHeaderLength).elements) {
    Octets value(element.value.begin(), element.value.end());
    Octets revealed;
    if (element.type == 235) {  // one block: XOR MD5(secret ‖ authenticator)
      ASSERT_EQ(value.size(), 16u);
      const Octets b = md5({secret, authenticator});
      // XOR undoes itself, so applying the same digest octets again gives back the clear octets
      // and their padding.
      for (std::size_t i = 0; i < 16; ++i) revealed.push_back(value[i] ^ b[i]);
      revealed.resize(clear.size());
    } else if (element.type == 234) {  // tag, salt, then length and value
      ASSERT_EQ(value.size(), 1u + 2 + 16);
      EXPECT_EQ(value[0], 1) << "the tag in clear";
      EXPECT_NE(value[1] & 0x80, 0) << "the salt's high bit";
      salts.insert(Octets(value.begin() + 1, value.begin() + 3));
      // Requests have no request before them: FreeRADIUS reads zeros instead.
      const Octets b = md5({secret, Octets(16, 0), Bytes(value).subspan(1, 2)});
      for (std::size_t i = 0; i < 16; ++i) revealed.push_back(value[3 + i] ^ b[i]);
      // The first revealed octet is the length, 15 here. It is checked before it is skipped, since
      // the text is cut by the known size.
      ASSERT_EQ(revealed[0], clear.size());
      revealed = Octets(revealed.begin() + 1, revealed.begin() + 1 + clear.size());
    } else if (element.type == 233) {  // XOR MD5(authenticator ‖ secret)
      ASSERT_EQ(value.size(), 16u);
      const Octets b = md5({authenticator, secret});
      for (std::size_t i = 0; i < 16; ++i) revealed.push_back(value[i] ^ b[i]);
      EXPECT_EQ(revealed[15], 0) << "zero padding";
      revealed.resize(clear.size());
    } else {
      continue;
    }
    EXPECT_EQ(std::string(revealed.begin(), revealed.end()), clear) << int(element.type);
  }
  // The set drops duplicates, so two entries show both that the two salted attributes were found
  // and that their salts differ.
  EXPECT_EQ(salts.size(), 2u) << "a salt of its own per attribute";
}

// EncodeTo takes neither secret nor authenticator, so it cannot hide the value itself and has to
// refuse. The output must also stay empty, or a caller could send a partial element.
TEST(FramedAttribute, AHiddenValueDoesNotGoOutUnhidden) {
  auto made = make("Lab-Hidden", std::nullopt, "x");
  ASSERT_TRUE(made);
  Octets out;
  const Status status = (*made)->EncodeTo(out);
  ASSERT_FALSE(status);
  EXPECT_THAT(status.error().text(), HasSubstr("has not been hidden"));
  EXPECT_TRUE(out.empty());
}

}  // namespace
}  // namespace talvane::radius

namespace talvane::radius {
namespace {

// A packet's attributes decode in the vendor's own layout when the
// dictionary knows it; without it the same octets are malformed.
TEST(FramedAttribute, PacketDecodingFollowsTheVendorsLayout) {
  const Octets usr = fromHex(
      "1a0b"
      "000001ad"
      "00009800"
      "78");
  // With a one-octet type and length, the sub-attribute 00009800 would begin with type 0 and
  // length 0, which is below the minimum of 2. Only the 4,0 layout from the dictionary makes the
  // octets readable.
  EXPECT_FALSE(attribute::DecodeAll(usr, 0, nullptr));
  auto decoded = attribute::DecodeAll(usr, 0, labFile());
  ASSERT_TRUE(decoded) << decoded.error().text();
  ASSERT_EQ(decoded->size(), 1u);
  auto container = std::dynamic_pointer_cast<VendorSpecificAttribute>(decoded->front());
  ASSERT_TRUE(container);
  ASSERT_EQ(container->SubAttributes.size(), 1u);
  // The type is wider than one octet, so this also shows that all four type octets were read.
  EXPECT_EQ(container->SubAttributes[0]->Type(), 0x9800);
  EXPECT_EQ(container->SubAttributes[0]->Value(), "x");
}

}  // namespace
}  // namespace talvane::radius
