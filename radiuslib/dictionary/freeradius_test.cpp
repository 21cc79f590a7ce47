/*
 * Exercises the FreeRADIUS dictionary loader through its public lookups, first on the tree an
 * installed server uses, then on short inline texts, then on files written to a temporary
 * directory. Inline texts go through ParseFreeRadiusDictionary, which is given the name to use in
 * errors, so refusals are compared as whole strings. The include tests go through
 * LoadFreeRadiusDictionary, where errors can contain a temporary path, so they look for
 * substrings. A load is asserted before its result is dereferenced.
 */
#include "radiuslib/dictionary/freeradius.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace talvane::radius {
namespace {

using ::testing::HasSubstr;

const std::filesystem::path kDebianTree = "/usr/share/freeradius/dictionary";

// Debian's freeradius-common tree, as the administrator's server reads it.
TEST(FreeRadiusDictionary, DebiansWholeTreeLoads) {
  // GTEST_SKIP returns from the test, so a machine without the package reports a skip and none of
  // the lookups below run.
  if (!std::filesystem::exists(kDebianTree)) GTEST_SKIP() << "freeradius-common not installed";
  auto loaded = LoadFreeRadiusDictionary(kDebianTree);
  ASSERT_TRUE(loaded) << loaded.error().text();
  const FreeRadiusDictionary& dict = **loaded;
  EXPECT_GT(dict.Attributes().size(), 7000u);

  // A vendor of -1 marks a standard attribute, both in VendorID and as the argument of
  // VendorAttributeByCode.
  struct Case {
    const char* name;
    std::int64_t vendor, code;
    const char* type;
  };
  const Case cases[] = {
      {"User-Name", -1, 1, "string"},           {"Cisco-AVPair", 9, 1, "string"},
      {"MS-CHAP-Challenge", 311, 11, "octets"}, {"MS-Primary-DNS-Server", 311, 28, "ipaddr"},
      {"WiMAX-Capability", 24757, 1, "tlv"},    {"Login-LAT-Port", -1, 63, "string"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto entry = dict.AttributeByName(c.name);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->VendorID, c.vendor);
    EXPECT_EQ(entry->Code, c.code);
    EXPECT_EQ(entry->TypeName, c.type);
    // Pointers are compared: the lookup by number must give the very object the lookup by name
    // gave, not another definition of the same code.
    EXPECT_EQ(dict.VendorAttributeByCode(c.vendor, c.code), entry);
  }
  EXPECT_EQ(dict.VendorName(9), "Cisco");
  EXPECT_EQ(dict.VendorID("Microsoft"), 311);
  EXPECT_EQ(dict.AttributeByName("Login-Service")->EnumName(8), "TCP-Clear-Quiet");

  // A TLV's children, its flags and its vendor's framing.
  auto capability = dict.AttributeByName("WiMAX-Capability");
  // Children are keyed by the parent's address, so the parent has to be the object this dictionary
  // returned, not a copy of it.
  auto release = dict.Child(*capability, 24757, 1);
  ASSERT_NE(release, nullptr);
  EXPECT_EQ(release->Name, "WiMAX-Release");
  EXPECT_EQ(release->Parent.get(), capability.get());
  EXPECT_EQ(dict.AttributeByName("WiMAX-Release"), release);
  EXPECT_TRUE(dict.FormatOf(24757).continuation);
  EXPECT_EQ(dict.FormatOf(429).typeOctets, 4);  // USR
  EXPECT_EQ(dict.FormatOf(9).typeOctets, 1);
  // Entry instead of AttributeByName, because Flags is declared in FreeRadiusAttribute.
  auto tunnel = dict.Entry("Tunnel-Password");
  ASSERT_NE(tunnel, nullptr);
  EXPECT_EQ(tunnel->Flags.encrypt, 2);
  EXPECT_TRUE(tunnel->Flags.hasTag);
}

// The order of lines matters in places: the VALUE for Later precedes its ATTRIBUTE and still has
// to reach it, and 241 must be defined before its child 241.26. Example has two type octets, which
// leaves room for its code 300.
TEST(FreeRadiusDictionary, EveryConstructOfTheFormat) {
  auto parsed = ParseFreeRadiusDictionary(R"(
# a comment line
VENDOR		Example		32473	format=2,1   # a trailing comment
VENDOR		Cont		24757	format=1,1,c
VENDOR		Cont-Again	24757
ATTRIBUTE	Extended-1	241	extended
ATTRIBUTE	Extended-VSA	241.26	evs
ATTRIBUTE	Plain		1	string
ATTRIBUTE	Hex-Coded	0x1a	octets
ATTRIBUTE	Fixed		2	octets[16]
ATTRIBUTE	Tagged		3	string	has_tag,encrypt=2
ATTRIBUTE	Several		4	ipaddr	array
ATTRIBUTE	Nested		5	tlv
ATTRIBUTE	Nested-Child	5.1	integer
BEGIN-TLV	Nested
ATTRIBUTE	Nested-Second	2	byte
END-TLV		Nested
VALUE		Nested-Child	One	1
VALUE		Later		First	0x10
ATTRIBUTE	Later		6	integer
BEGIN-VENDOR	Example
ATTRIBUTE	Example-Thing	300	short
END-VENDOR	Example
)",
                                          "inline");
  ASSERT_TRUE(parsed) << parsed.error().text();
  const auto& dict = **parsed;
  EXPECT_EQ(dict.FormatOf(32473).typeOctets, 2);
  // Both names answer 24757, while the number keeps the name it was given first.
  EXPECT_EQ(dict.VendorID("Cont-Again"), 24757);  // a second name
  EXPECT_EQ(dict.VendorName(24757), "Cont");
  EXPECT_EQ(dict.FormatOf(32473).lengthOctets, 1);
  EXPECT_EQ(dict.AttributeByName("Hex-Coded")->Code, 26);
  EXPECT_EQ(dict.AttributeByName("Fixed")->TypeName, "octets");
  auto tagged = dict.Entry("Tagged");
  EXPECT_TRUE(tagged->Flags.hasTag);
  EXPECT_EQ(tagged->Flags.encrypt, 2);
  auto nested = dict.AttributeByName("Nested");
  EXPECT_EQ(dict.Child(*nested, -1, 1)->Name, "Nested-Child");
  // Within BEGIN-TLV the code 2 counts from the enclosing attribute, so this is the same as
  // writing 5.2 outside it.
  EXPECT_EQ(dict.Child(*nested, -1, 2)->Name, "Nested-Second");
  EXPECT_EQ(dict.AttributeByCode(1)->Name, "Plain");
  EXPECT_EQ(dict.AttributeByName("Nested-Child")->EnumName(1), "One");
  EXPECT_EQ(dict.AttributeByName("Later")->EnumName(16), "First");
  EXPECT_EQ(dict.VendorAttributeByCode(32473, 300)->Name, "Example-Thing");
}

TEST(FreeRadiusDictionary, RefusalsNameTheLineAndTheReason) {
  // The prefix t:1 is the name passed to the parser and the line. An unfinished BEGIN-VENDOR and a
  // VALUE without its attribute carry no such prefix, as they are known only after the last line.
  // A bad VALUE number is reported on its line even though A is undefined, so it is checked before
  // the attribute is looked up.
  const std::pair<const char*, const char*> cases[] = {
      {"ATTRIBUTE A 1 float", "t:1: unknown type \"float\""},
      {"ATTRIBUTE A 1 string bogus", "t:1: unknown flag \"bogus\""},
      {"ATTRIBUTE A 1 string encrypt=4", "t:1: unknown flag \"encrypt=4\""},
      {"\nATTRIBUTE A x string", "t:2: invalid attribute code \"x\""},
      {"ATTRIBUTE A 256 string\nATTRIBUTE B 300.1 string",
       "t:2: attribute code 300.1 has no parent attribute that holds children"},
      {"ATTRIBUTE A 1 string\nATTRIBUTE A 2 string",
       "t:2: attribute \"A\" is already defined otherwise"},
      {"ATTRIBUTE A 1.2 string",
       "t:1: attribute code 1.2 has no parent attribute that holds children"},
      {"ATTRIBUTE A 1 tlv\nATTRIBUTE B 1.256 string", "t:2: attribute code 1.256 is out of range"},
      {"VENDOR V 9 format=3,1", "t:1: invalid vendor format \"format=3,1\""},
      {"VENDOR V 9 format=2,1,c", "t:1: invalid vendor format \"format=2,1,c\""},
      {"BEGIN-VENDOR Nobody", "t:1: unknown vendor \"Nobody\""},
      {"VENDOR V 9\nBEGIN-VENDOR V", "BEGIN-VENDOR V never ended"},
      {"END-VENDOR V", "t:1: END-VENDOR V without its BEGIN-VENDOR"},
      {"BEGIN-TLV Nothing", "t:1: \"Nothing\" is not a tlv attribute"},
      {"VALUE Missing Name 1", "VALUE Name: VALUE of unknown attribute \"Missing\""},
      {"VALUE A Name -1", "t:1: invalid value number \"-1\""},
      {"FLAGS internal", "t:1: unknown keyword \"FLAGS\""},
      {"$INCLUDE other", "t:1: $INCLUDE is not allowed here"},
      {"ATTRIBUTE A 1", "t:1: ATTRIBUTE takes a name, a code, a type and flags"},
  };
  for (const auto& [text, error] : cases) {
    SCOPED_TRACE(text);
    auto parsed = ParseFreeRadiusDictionary(text, "t");
    ASSERT_FALSE(parsed);
    EXPECT_EQ(parsed.error().text(), error);
  }
}

class IncludeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir =
        std::filesystem::temp_directory_path() /
        ("talvane-dictionary-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
         "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Creates dir as well as sub; write makes no directories, so files under sub depend on this.
    std::filesystem::create_directories(dir / "sub");
  }
  void TearDown() override { std::filesystem::remove_all(dir); }
  void write(const std::filesystem::path& name, const std::string& text) {
    // The temporary stream closes at the end of the statement, so the text is written out before a
    // loader opens the file.
    std::ofstream(dir / name) << text;
  }
  std::filesystem::path dir;
};

TEST_F(IncludeTest, RelativeToTheIncludingFileWithADepthLimit) {
  write("dictionary", "$INCLUDE sub/inner\n$INCLUDE- absent\nATTRIBUTE Outer 2 string\n");
  // deeper is found beside inner, in sub; resolved against the first file's directory it would be
  // missing.
  write("sub/inner", "ATTRIBUTE Inner 1 integer\n$INCLUDE deeper\n");
  write("sub/deeper", "VALUE Inner Yes 1\n");
  auto loaded = LoadFreeRadiusDictionary(dir / "dictionary");
  ASSERT_TRUE(loaded) << loaded.error().text();
  EXPECT_EQ((*loaded)->AttributeByName("Inner")->EnumName(1), "Yes");
  EXPECT_NE((*loaded)->AttributeByName("Outer"), nullptr);

  write("missing", "$INCLUDE nowhere\n");
  auto missing = LoadFreeRadiusDictionary(dir / "missing");
  ASSERT_FALSE(missing);
  EXPECT_THAT(missing.error().text(), HasSubstr("nowhere: not a regular file"));
  EXPECT_THAT(missing.error().text(), HasSubstr("missing:1: "));

  // The file includes itself, so the depth limit is what ends the reading.
  write("loop", "$INCLUDE loop\n");
  auto loop = LoadFreeRadiusDictionary(dir / "loop");
  ASSERT_FALSE(loop);
  EXPECT_THAT(loop.error().text(), HasSubstr("$INCLUDE nested more than 16 deep"));

  auto folder = LoadFreeRadiusDictionary(dir / "sub");
  ASSERT_FALSE(folder);
  EXPECT_THAT(folder.error().text(), HasSubstr("not a regular file"));
}

}  // namespace
}  // namespace talvane::radius
