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

constexpr std::string_view kVendorFile = R"(
ATTRIBUTE	Lab-Flag	240	byte
VALUE	Lab-Flag	On	1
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

std::shared_ptr<const LayeredDictionary> layered() {
  auto file = radius::ParseFreeRadiusDictionary(kVendorFile, "dictionary.lab");
  EXPECT_TRUE(file) << file.error().text();
  return std::make_shared<const LayeredDictionary>(*file, radius::DefaultDictionary());
}

// The whole element as it goes on the wire, in hexadecimal.
std::string wire(const radius::Attribute& attribute) {
  auto octets = attribute.Encode();
  return octets ? radius::hexOctets(*octets) : "error: " + octets.error().text();
}

TEST(FileAttribute, EncodesByTheFileTypes) {
  struct Case {
    const char* name;
    const char* text;
    const char* element;  // the sub-attribute element for a vendor attribute
  };
  const Case cases[] = {
      {"Lab-Flag", "On", "f00301"},
      {"Lab-Flag", "255", "f003ff"},
      {"Acme-Text", "shell:priv-lvl=15",
       "0113"
       "7368656c6c3a707269762d6c766c3d3135"},
      {"Acme-Level", "High", "020600000003"},
      {"Acme-Short", "513", "03040201"},
      {"Acme-Signed", "-2", "0406fffffffe"},
      {"Acme-Wide", "18446744073709551615", "050affffffffffffffff"},
      {"Acme-Blob", "0x00ff", "060400ff"},
  };
  const auto dictionary = layered();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name + std::string("=") + c.text);
    const FileAttribute made = fileAttribute(dictionary, c.name, c.text);
    ASSERT_TRUE(made.attribute) << made.refusal;
    EXPECT_EQ(wire(*made.attribute), c.element);
  }
}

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
      {"Acme-Secret", "x", "encrypted (encrypt=2)"},
      {"Acme-Tagged", "x", "tagged (has_tag)"},
      {"Acme-Mac", "00:11:22:33:44:55", "its type ether cannot be typed as text yet"},
      {"Acme-Tlv-Child", "x", "sub-attribute of Acme-Tlv"},
      {"Wide-Text", "x", "format=2,2, not 1,1"},
  };
  const auto dictionary = layered();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name + std::string("=") + c.text);
    const FileAttribute made = fileAttribute(dictionary, c.name, c.text);
    EXPECT_FALSE(made.attribute);
    EXPECT_THAT(made.refusal, HasSubstr(c.reason));
  }
  const FileAttribute unknown = fileAttribute(dictionary, "Framed-MTU", "1500");
  EXPECT_FALSE(unknown.attribute);
  EXPECT_TRUE(unknown.refusal.empty()) << "the built-in dictionary answers the rest";
}

TEST(FileAttribute, RequestsCarryVendorAttributesInVendorSpecificAndBuiltInNamesStill) {
  std::vector<RadiusLeftOutAttribute> leftOut;
  const radius::Packet request = buildAccessRequest(
      "alice", "pw",
      {{"Acme-Text", "a"}, {"Framed-MTU", "1500"}, {"Acme-Secret", "x"}, {"No-Such", "1"}}, nullptr,
      &leftOut, layered());
  std::vector<std::string> elements;
  for (const auto& attribute : request.Attributes) elements.push_back(wire(*attribute));
  // Vendor-Specific of vendor 9999 holding Acme-Text, then Framed-MTU.
  EXPECT_THAT(elements, ::testing::Contains("1a09"
                                            "0000270f"
                                            "010361"));
  EXPECT_THAT(elements, ::testing::Contains("0c06000005dc"));
  ASSERT_EQ(leftOut.size(), 2u);
  EXPECT_EQ(leftOut[0].Name, "Acme-Secret");
  EXPECT_EQ(leftOut[1].Name, "No-Such");
  EXPECT_EQ(leftOut[1].Reason, "the dictionary has no attribute of this name");
}

TEST(LayeredDictionary, NamesFromTheFileFirstThenTheBuiltInOnes) {
  const auto dictionary = layered();
  ASSERT_TRUE(dictionary->VendorAttributeByCode(9999, 1));
  EXPECT_EQ(dictionary->VendorAttributeByCode(9999, 1)->Name, "Acme-Text");
  EXPECT_EQ(dictionary->VendorName(9999), "Acme");
  EXPECT_EQ(dictionary->AttributeByCode(240)->Name, "Lab-Flag");
  EXPECT_EQ(dictionary->AttributeByCode(12)->Name, "Framed-MTU");
  const radius::CodeTable* standard = dictionary->CodesOf(radius::kStandardVendor);
  ASSERT_NE(standard, nullptr);
  ASSERT_NE((*standard)[12].type, nullptr);
  EXPECT_EQ((*standard)[12].type->Name, "Framed-MTU");
  EXPECT_EQ((*standard)[240].type->Name, "Lab-Flag");
}

class DictionaryPreference : public testing::StoreTest {};

TEST_F(DictionaryPreference, IsKeptInThePresetFileAndAFileThatFailsNamesItsLine) {
  const std::filesystem::path good = dir.path() / "dictionary";
  const std::filesystem::path bad = dir.path() / "dictionary.bad";
  testing::writeText(good, kVendorFile);
  testing::writeText(bad, "ATTRIBUTE\tGood\t240\tstring\nATTRIBUTE\tOdd\t241\tfloat\n");

  auto state = app.radius.SetRadiusDictionary(good.string());
  ASSERT_TRUE(state) << state.error().text();
  EXPECT_EQ(state->Error, "");
  EXPECT_THAT(state->Names, ::testing::Contains("Acme-Text"));
  EXPECT_THAT(state->Names, ::testing::Not(::testing::Contains("Acme-Secret")));
  EXPECT_THAT(testing::readText(file), HasSubstr(R"("dictionaryFile")"));

  // A new program reads the preference on first use.
  App again{file, protector};
  EXPECT_EQ(again.radius.GetRadiusDictionary().Path, good.string());
  EXPECT_THAT(again.radius.GetRadiusDictionary().Names, ::testing::Contains("Acme-Level"));

  state = app.radius.SetRadiusDictionary(bad.string());
  ASSERT_TRUE(state);
  EXPECT_THAT(state->Error, HasSubstr("dictionary.bad:2:"));
  EXPECT_THAT(state->Error, HasSubstr("float"));
  EXPECT_TRUE(state->Names.empty());

  state = app.radius.SetRadiusDictionary("");
  ASSERT_TRUE(state);
  EXPECT_EQ(state->Path, "");
  EXPECT_THAT(testing::readText(file), ::testing::Not(HasSubstr("dictionaryFile")));
}

}  // namespace
}  // namespace talvane
