// The administrator's dictionary file: what it adds to requests, what it
// refuses to send and why, and the preference that names it.
#include "backend/radius/dictionary_setting.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "backend/presets/testing.hpp"
#include "backend/radius/request_builder.hpp"
#include "radiuslib/dictionary/default.hpp"
#include "radiuslib/packet/encode.hpp"

namespace talvane {
namespace {

using ::testing::HasSubstr;

// One entry for each case the tests need: standard codes, a virtual and an internal attribute, the
// value types of vendor 9999, hiding, tags, a TLV with its child, and a second vendor whose
// format=2,2 widens the type and length fields.
constexpr std::string_view kVendorFile = R"(
ATTRIBUTE	Lab-Flag	240	byte
VALUE	Lab-Flag	On	1
ATTRIBUTE	Lab-Virtual	239	string	virtual
ATTRIBUTE	Lab-Internal	1040	integer
VENDOR		Acme		9999
BEGIN-VENDOR	Acme
ATTRIBUTE	Acme-Text	1	string
ATTRIBUTE	Acme-Level	2	integer
VALUE	Acme-Level	High	3
ATTRIBUTE	Acme-Short	3	short
ATTRIBUTE	Acme-Signed	4	signed
ATTRIBUTE	Acme-Wide	5	integer64
ATTRIBUTE	Acme-Blob	6	octets
ATTRIBUTE	Acme-Secret	7	string	encrypt=2
ATTRIBUTE	Acme-Tagged	8	string	has_tag
ATTRIBUTE	Acme-Mac	9	ether
ATTRIBUTE	Acme-Tlv	10	tlv
ATTRIBUTE	Acme-Tlv-Child	10.1	string
END-VENDOR	Acme
VENDOR		Wide		4846	format=2,2
BEGIN-VENDOR	Wide
ATTRIBUTE	Wide-Text	1	string
END-VENDOR	Wide
)";

// The test file over the built-in dictionary, parsed from memory; the second argument is the name
// given for the text.
std::shared_ptr<const LayeredDictionary> layered() {
  auto file = radius::ParseFreeRadiusDictionary(kVendorFile, "dictionary.lab");
  EXPECT_TRUE(file) << file.error().text();
  return std::make_shared<const LayeredDictionary>(*file, radius::DefaultDictionary());
}

// The whole element as it goes on the wire, in hexadecimal.
std::string wire(const radius::Attribute& attribute) {
  // An encoding error becomes text that matches no expected hexadecimal, so a comparison fails and
  // shows the reason.
  auto octets = attribute.Encode();
  return octets ? radius::hexOctets(*octets) : "error: " + octets.error().text();
}

// Reads each expected element octet by octet. Acme-Level=High is 1a (Vendor-Specific), 0c (12
// octets in all), 0000270f (the vendor), 02 (the type), 06 (its length) and 00000003, the number
// that VALUE gives High. Wide-Text has 0001 and 0005 in place of the one-octet type and length.
TEST(FileAttribute, EncodesByTheFileTypes) {
  struct Case {
    const char* name;
    const char* text;
    const char* wire;
  };
  // Vendor attributes in a Vendor-Specific of vendor 9999 (0000270f).
  const Case cases[] = {
      {"Lab-Flag", "On", "f00301"},
      {"Lab-Flag", "255", "f003ff"},
      {"Acme-Text", "shell:priv-lvl=15",
       "1a19"
       "0000270f"
       "0113"
       "7368656c6c3a707269762d6c766c3d3135"},
      {"Acme-Level", "High", "1a0c0000270f020600000003"},
      {"Acme-Short", "513", "1a0a0000270f03040201"},
      {"Acme-Signed", "-2", "1a0c0000270f0406fffffffe"},
      {"Acme-Wide", "18446744073709551615", "1a100000270f050affffffffffffffff"},
      {"Acme-Blob", "0x00ff", "1a0a0000270f060400ff"},
      {"Acme-Mac", "00:11:22:33:44:55", "1a0e0000270f0908001122334455"},
      // The tag after the name, as FreeRADIUS writes it.
      {"Acme-Tagged:3", "x", "1a0a0000270f08040378"},
      {"Acme-Tagged", "x", "1a090000270f080378"},
      // A child inside its TLV; a vendor of 2-octet types and lengths.
      {"Acme-Tlv-Child", "x", "1a0b0000270f0a05010378"},
      {"Wide-Text", "x", "1a0b000012ee0001000578"},
  };
  const auto dictionary = layered();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name + std::string("=") + c.text);
    const FileAttribute made = fileAttribute(dictionary, c.name, c.text);
    // Stops here on a refusal, since the next line dereferences the attribute.
    ASSERT_TRUE(made.attribute) << made.refusal;
    EXPECT_EQ(wire(*made.attribute), c.wire);
  }
}

// Acme-Tlv, Lab-Virtual and Lab-Internal are refused for what the entry is, before their text is
// read. The others fail when the attribute is made: a value just out of range, such as 256 for a
// byte or 2147483648 for a signed number, a badly written value, or a tag that is not allowed.
TEST(FileAttribute, RefusesWhatItCannotSendWithTheReason) {
  struct Case {
    const char* name;
    const char* text;
    const char* reason;
  };
  const Case cases[] = {
      {"Lab-Flag", "256", "cannot parse byte attribute value: 256"},
      {"Acme-Short", "-1", "cannot parse short attribute value: -1"},
      {"Acme-Signed", "2147483648", "cannot parse signed attribute value"},
      {"Acme-Level", "Low", "cannot parse integer attribute value: Low"},
      {"Acme-Blob", "0xf", "octets are written as 0x and hexadecimal digits"},
      {"Acme-Blob", "00ff", "octets are written as 0x"},
      {"Acme-Mac", "00:11:22:33:44", "a MAC address is six hexadecimal pairs"},
      {"Acme-Tlv", "x", "it is a tlv attribute, which holds others: send those by their names"},
      {"Acme-Text:1", "x", "Acme-Text has no tags (has_tag)"},
      {"Acme-Tagged:40", "x", "tags go from 0 to 31"},
      {"Lab-Virtual", "x", "it is virtual"},
      {"Lab-Internal", "x", "one of FreeRADIUS's internal attributes"},
  };
  const auto dictionary = layered();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name + std::string("=") + c.text);
    const FileAttribute made = fileAttribute(dictionary, c.name, c.text);
    EXPECT_FALSE(made.attribute);
    // Matches a part of the reason, so the table can give just the words that tell one refusal
    // from another.
    EXPECT_THAT(made.refusal, HasSubstr(c.reason));
  }
  // A null attribute with an empty refusal means the file does not know the name, which a caller
  // must tell apart from a refusal in order to try the built-in dictionary.
  const FileAttribute unknown = fileAttribute(dictionary, "Framed-MTU", "1500");
  EXPECT_FALSE(unknown.attribute);
  EXPECT_TRUE(unknown.refusal.empty()) << "the built-in dictionary answers the rest";
}

// Mixes a file attribute, a built-in one, a hidden one and an unknown one in a single request, to
// show that one unknown name does not keep the others out.
TEST(FileAttribute, RequestsCarryVendorAttributesInVendorSpecificAndBuiltInNamesStill) {
  std::vector<RadiusLeftOutAttribute> leftOut;
  radius::Packet request = buildAccessRequest(
      "alice", "pw",
      {{"Acme-Text", "a"}, {"Framed-MTU", "1500"}, {"Acme-Secret", "x"}, {"No-Such", "1"}}, nullptr,
      &leftOut, layered());
  // The secret comes in here, while wire() passes none, so the request is encoded before its
  // elements are read.
  ASSERT_TRUE(radius::packet::EncodeRequest(request, "secret"));
  std::vector<std::string> elements;
  for (const auto& attribute : request.Attributes) elements.push_back(wire(*attribute));
  // Vendor-Specific of vendor 9999 holding Acme-Text, then Framed-MTU, and
  // Acme-Secret hidden behind a salt in one 16-octet block.
  EXPECT_THAT(elements, ::testing::Contains("1a09"
                                            "0000270f"
                                            "010361"));
  // Framed-MTU is type 0c with length 06, and 1500 is 000005dc.
  EXPECT_THAT(elements, ::testing::Contains("0c06000005dc"));
  // Only the headers are compared, as the salt and the hidden block are not fixed. The inner
  // length 14 is 20 octets: 2 of header, 2 of salt and 16 of block; 6 more for the outer header
  // and vendor give 1a, which is 26.
  EXPECT_THAT(elements, ::testing::Contains(::testing::StartsWith("1a1a0000270f0714")));
  ASSERT_EQ(leftOut.size(), 1u);
  EXPECT_EQ(leftOut[0].Name, "No-Such");
  EXPECT_EQ(leftOut[0].Reason, "the dictionary has no attribute of this name");
}

TEST(LayeredDictionary, NamesFromTheFileFirstThenTheBuiltInOnes) {
  const auto dictionary = layered();
  ASSERT_TRUE(dictionary->VendorAttributeByCode(9999, 1));
  EXPECT_EQ(dictionary->VendorAttributeByCode(9999, 1)->Name, "Acme-Text");
  EXPECT_EQ(dictionary->VendorName(9999), "Acme");
  EXPECT_EQ(dictionary->AttributeByCode(240)->Name, "Lab-Flag");
  EXPECT_EQ(dictionary->AttributeByCode(12)->Name, "Framed-MTU");
  // The file defines only some standard codes, so finding both 12 and 240 in this table shows that
  // the two dictionaries were merged and not just chosen between.
  const radius::CodeTable* standard = dictionary->CodesOf(radius::kStandardVendor);
  ASSERT_NE(standard, nullptr);
  ASSERT_NE((*standard)[12].type, nullptr);
  EXPECT_EQ((*standard)[12].type->Name, "Framed-MTU");
  EXPECT_EQ((*standard)[240].type->Name, "Lab-Flag");
}

class DictionaryPreference : public testing::StoreTest {};

// Follows the preference through a good file, a second program on the same preset file, a bad file
// and an empty path, each step starting from the state the last one left.
TEST_F(DictionaryPreference, IsKeptInThePresetFileAndAFileThatFailsNamesItsLine) {
  const std::filesystem::path good = dir.path() / "dictionary";
  const std::filesystem::path bad = dir.path() / "dictionary.bad";
  testing::writeText(good, kVendorFile);
  testing::writeText(bad, "ATTRIBUTE\tGood\t240\tstring\nATTRIBUTE\tOdd\t241\tfloat\n");

  auto state = app.radius.SetRadiusDictionary(good.string());
  ASSERT_TRUE(state) << state.error().text();
  EXPECT_EQ(state->Error, "");
  EXPECT_THAT(state->Names, ::testing::Contains("Acme-Text"));
  EXPECT_THAT(state->Names, ::testing::Contains("Acme-Secret"));
  EXPECT_THAT(state->Names, ::testing::Not(::testing::Contains("Acme-Tlv")))
      << "a TLV holds others: its children are the names to send";
  EXPECT_THAT(testing::readText(file), HasSubstr(R"("dictionaryFile")"));

  // A new program reads the preference on first use.
  App again{file, protector};
  EXPECT_EQ(again.radius.GetRadiusDictionary().Path, good.string());
  EXPECT_THAT(again.radius.GetRadiusDictionary().Names, ::testing::Contains("Acme-Level"));

  state = app.radius.SetRadiusDictionary(bad.string());
  // A dictionary that does not load is still a successful call: the failure is told in the state's
  // Error.
  ASSERT_TRUE(state);
  EXPECT_THAT(state->Error, HasSubstr("dictionary.bad:2:"));
  EXPECT_THAT(state->Error, HasSubstr("float"));
  EXPECT_TRUE(state->Names.empty());

  state = app.radius.SetRadiusDictionary("");
  ASSERT_TRUE(state);
  EXPECT_EQ(state->Path, "");
  // An empty path takes the key out of the preset file instead of storing an empty value.
  EXPECT_THAT(testing::readText(file), ::testing::Not(HasSubstr("dictionaryFile")));
}

}  // namespace
}  // namespace talvane
