/*
 * Checks the dictionary parser through its public functions, with short texts given inline.
 * Malformed lines run as a table that compares the whole error message, line number included, so a
 * change of wording in the parser or in the dictionary's own errors shows up here. The other tests
 * read good texts and look the entries up again, or drive the stream side: the line limit, NUL
 * bytes, exception masks and failing devices. Tests that look at what a stopped parse left behind
 * use ParseDictionaryInto, because ParseDictionary returns no dictionary on failure.
 */
#include "radiuslib/dictionary/parser.hpp"

#include <gtest/gtest.h>

#include <sstream>
#include <streambuf>
#include <string>

namespace talvane::radius {
namespace {

// A source that parses gives "<no error>", which matches none of the expected messages, so an
// error case that wrongly succeeds fails its comparison.
std::string errorOf(std::string_view source) {
  auto dict = ParseDictionary(source);
  return dict ? "<no error>" : dict.error().text();
}

struct ErrorCase {
  const char* what;
  const char* source;
  const char* error;
};

class ParseErrors : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(ParseErrors, ReportsTheLineAndItsFault) {
  EXPECT_EQ(errorOf(GetParam().source), GetParam().error);
}

// Several rows fix which check comes first. In "VALUE Nowhere X 1e3" both the attribute and the
// number are wrong, and the message must be about the number. Messages without a line number, such
// as "duplicate vendor code: 9", come from the dictionary and are passed on as they are.
INSTANTIATE_TEST_SUITE_P(
    MalformedLines, ParseErrors,
    ::testing::Values(
        ErrorCase{"unknown keyword keeps its spelling", "# x\nAttrib\tA 1 string\n",
                  "unknown line type: Attrib line: 2"},
        ErrorCase{"BEGIN-VENDOR is not supported", "BEGIN-VENDOR WISPr",
                  "unknown line type: BEGIN-VENDOR line: 1"},
        ErrorCase{"ATTRIBUTE with two arguments", "ATTRIBUTE A 1", "syntax error on line 1"},
        ErrorCase{"ATTRIBUTE with a trailing remark", "ATTRIBUTE A 1 string # remark",
                  "syntax error on line 1"},
        ErrorCase{"ATTRIBUTE with a trailing # glued on", "ATTRIBUTE A 1 string #",
                  "syntax error on line 1"},
        ErrorCase{"VALUE with four arguments", "ATTRIBUTE A 1 integer\nVALUE A B 1 2",
                  "syntax error on line 2"},
        ErrorCase{"VENDOR with one argument", "VENDOR 9", "syntax error on line 1"},
        ErrorCase{"VENDORATTR with three arguments", "VENDORATTR 9 A 1", "syntax error on line 1"},
        ErrorCase{"keyword alone", "\nVALUE\n", "syntax error on line 2"},
        ErrorCase{"hexadecimal code", "ATTRIBUTE A 0x1A string",
                  "invalid attribute code on line 1: parsing \"0x1A\": invalid syntax"},
        ErrorCase{"code out of range", "ATTRIBUTE A 9223372036854775808 string",
                  "invalid attribute code on line 1: parsing \"9223372036854775808\": value "
                  "out of range"},
        ErrorCase{"double sign", "ATTRIBUTE A +-1 string",
                  "invalid attribute code on line 1: parsing \"+-1\": invalid syntax"},
        ErrorCase{"sign alone", "ATTRIBUTE A - string",
                  "invalid attribute code on line 1: parsing \"-\": invalid syntax"},
        ErrorCase{"enum number checked before the attribute", "VALUE Nowhere X 1e3",
                  "invalid enum value on line 1: parsing \"1e3\": invalid syntax"},
        ErrorCase{"VALUE before its ATTRIBUTE",
                  "VALUE Service-Type Login-User 1\nATTRIBUTE Service-Type 6 integer",
                  "unknown attribute type: Service-Type, line: 1"},
        ErrorCase{"VENDOR number not a number", "VENDOR WISPr 14122",
                  "invalid vendor ID on line 1: parsing \"WISPr\": invalid syntax"},
        ErrorCase{"VENDOR number negative", "VENDOR -1 Neg", "vendor ID must be positive"},
        ErrorCase{"VENDOR number again", "VENDOR 9 A\nVENDOR 9 B", "duplicate vendor code: 9"},
        ErrorCase{"VENDORATTR vendor not a number", "VENDORATTR x A 1 string",
                  "invalid vendor ID on line 1: parsing \"x\": invalid syntax"},
        ErrorCase{"VENDORATTR code not a number", "VENDORATTR 9 A 0b1 string",
                  "invalid attribute code on line 1: parsing \"0b1\": invalid syntax"},
        ErrorCase{"VENDORATTR vendor checked before code", "VENDORATTR x A y string",
                  "invalid vendor ID on line 1: parsing \"x\": invalid syntax"},
        ErrorCase{"attribute name again under a vendor",
                  "ATTRIBUTE A 1 string\nVENDORATTR 9 A 1 string", "duplicate attribute name: A"},
        ErrorCase{"standard code again", "ATTRIBUTE A 1 string\nATTRIBUTE B 1 string",
                  "duplicate type code: 1"},
        ErrorCase{"after two comments and a blank line", "# one\n# two\n\nATTRIBUTE A one string",
                  "invalid attribute code on line 4: parsing \"one\": invalid syntax"},
        ErrorCase{"CRLF lines count like LF lines", "# one\r\n  # two\r\n\t\r\nBOGUS x\r\n",
                  "unknown line type: BOGUS line: 4"},
        ErrorCase{"a lone CR does not end a line", "# one\rBOGUS\nBOGUS\n",
                  "unknown line type: BOGUS line: 2"},
        ErrorCase{"quotes do not group fields", "VALUE \"A B\" 1",
                  "unknown attribute type: \"A, line: 1"}),
    [](const auto& info) {
      // GoogleTest takes only letters, digits and underscores in a parameter name and needs each
      // name to be unique, so two rows must not differ in punctuation alone. "double sign" becomes
      // double_sign.
      std::string name;
      for (char c : std::string_view(info.param.what)) name += std::isalnum(c) ? c : '_';
      return name;
    });

TEST(ParseDictionary, EmptyAndCommentOnlySourcesGiveEmptyDictionaries) {
  for (std::string_view source : {"", "\n\n", "# only\r\n\r\n   # comments\n\t\n"}) {
    auto dict = ParseDictionary(source);
    ASSERT_TRUE(dict) << dict.error().text();
    EXPECT_EQ((*dict)->AttributeByCode(1), nullptr);
  }
}

TEST(ParseDictionary, ReadsEveryLineKind) {
  auto dict = ParseDictionary(
      "attribute\tUser-Name  1\tSTRING\r\n"
      "  Attribute Vendor-Specific 26 string  \r\n"
      "ATTRIBUTE Service-Type 6 integer\n"
      "VALUE Service-Type Login-User +1\n"
      "value\t Service-Type\t Negative\t -2\n"
      "VENDOR 14122 WISPr\n"
      "VENDORATTR 14122 WISPr-Location-ID 1 String\n"
      "VENDORATTR 14122 WISPr-Bandwidth-Max-Up 7 integer\n"
      "VALUE WISPr-Bandwidth-Max-Up Fast 1000000\n"
      "VENDORATTR 777 Undeclared-Vendor-Attr 26 string\n"
      "$include  dictionary.rfc2865\n"
      "$INCLUDE\n"
      "VENDOR 0 Zero\n"
      "ATTRIBUTE Odd-Kind 200 tlv");
  ASSERT_TRUE(dict) << dict.error().text();
  const auto& d = **dict;

  auto userName = d.AttributeByName("User-Name");
  ASSERT_NE(userName, nullptr);
  EXPECT_EQ(userName->Code, 1);
  EXPECT_EQ(userName->VendorID, kStandardVendor);
  EXPECT_EQ(userName->TypeName, "string");
  // Keywords ignore letter case, but attribute names do not.
  EXPECT_EQ(d.AttributeByName("user-name"), nullptr);

  EXPECT_EQ(d.AttributeByCode(26)->TypeName, "octets");
  EXPECT_EQ(d.AttributeByCode(6)->EnumValue("Login-User"), 1);
  EXPECT_EQ(d.AttributeByCode(6)->EnumName(-2), "Negative");

  EXPECT_EQ(d.VendorID("WISPr"), 14122);
  EXPECT_EQ(d.VendorAttributeByCode(14122, 1)->TypeName, "string");
  EXPECT_EQ(d.VendorAttributeByCode(14122, 7)->EnumName(1000000), "Fast");
  // A vendor attribute with code 26 keeps its kind, and its vendor need not be declared.
  EXPECT_EQ(d.VendorAttributeByCode(777, 26)->TypeName, "string");
  // No VENDOR line names 777, so the lookup gives an empty name.
  EXPECT_EQ(d.VendorName(777), "");
  EXPECT_EQ(d.VendorName(0), "Zero");
  // The parser does not check the kind against a list, so tlv is stored like the others.
  EXPECT_EQ(d.AttributeByCode(200)->TypeName, "tlv");
}

TEST(ParseDictionary, NumbersAreSigned64BitDecimal) {
  auto dict = ParseDictionary(
      "ATTRIBUTE A 1 integer\n"
      "VALUE A Max 9223372036854775807\n"
      "VALUE A Min -9223372036854775808\n"
      "VALUE A Leading-Zeros 007\n");
  ASSERT_TRUE(dict) << dict.error().text();
  auto a = (*dict)->AttributeByName("A");
  // Both ends of the range must be read exactly; the error table has 9223372036854775808, one
  // above the top, as out of range.
  EXPECT_EQ(a->EnumValue("Max"), INT64_MAX);
  EXPECT_EQ(a->EnumValue("Min"), INT64_MIN);
  EXPECT_EQ(a->EnumValue("Leading-Zeros"), 7);
}

TEST(ParseDictionaryInto, KeepsEarlierDefinitionsAndAddsToExistingEntries) {
  auto dict = NewMemoryDictionary();
  // This entry exists before the parse, so the VALUE line can extend it though the text has no
  // ATTRIBUTE line for it.
  ASSERT_TRUE(
      dict->AddAttribute(std::make_shared<AttributeType>(6, "Service-Type", -1, "integer")));

  auto status = ParseDictionaryInto(
      "VALUE Service-Type Login-User 1\nATTRIBUTE A 100 string\nATTRIBUTE B x string\n"
      "ATTRIBUTE C 101 string\n",
      *dict);
  ASSERT_FALSE(status);
  EXPECT_EQ(status.error().text(),
            "invalid attribute code on line 3: parsing \"x\": invalid syntax");
  EXPECT_EQ(dict->AttributeByCode(6)->EnumValue("Login-User"), 1);
  EXPECT_NE(dict->AttributeByName("A"), nullptr);
  EXPECT_EQ(dict->AttributeByName("C"), nullptr);
}

TEST(ParseDictionary, FailureReturnsNoDictionary) {
  auto dict = ParseDictionary("ATTRIBUTE A 1 string\nBOGUS\n");
  ASSERT_FALSE(dict);
  EXPECT_EQ(dict.error().text(), "unknown line type: BOGUS line: 2");
}

// Line limit: the text of a line plus its terminator may take 65536 bytes.
TEST(ParseDictionary, LineLengthLimit) {
  const std::string fits(kMaxDictionaryLine - 1, '#');  // with LF: exactly the limit
  // One character more than the buffer can hold beside its closing NUL, so it is too long even as
  // an unterminated last line.
  const std::string tooLong(kMaxDictionaryLine, '#');
  struct Case {
    const char* what;
    std::string source;
    bool ok;
  };
  // The carriage return counts towards the limit: 65535 characters with CR and LF take 65537
  // bytes, so text that fits with LF alone is refused. The row far over has 131072 characters and
  // must give the same error as one byte too many.
  const Case cases[] = {
      {"LF at the limit", "ATTRIBUTE A 1 string\n" + fits + "\nATTRIBUTE B 2 string\n", true},
      {"last line at the limit", "ATTRIBUTE A 1 string\n" + fits, true},
      {"CRLF one over", "ATTRIBUTE A 1 string\r\n" + fits + "\r\nATTRIBUTE B 2 string\r\n", false},
      {"unterminated one over", "ATTRIBUTE A 1 string\n" + tooLong, false},
      {"far over", "ATTRIBUTE A 1 string\n" + tooLong + tooLong + "\n", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto dict = NewMemoryDictionary();
    auto status = ParseDictionaryInto(c.source, *dict);
    EXPECT_NE(dict->AttributeByName("A"), nullptr);
    if (c.ok) {
      EXPECT_TRUE(status) << status.error().text();
      continue;
    }
    ASSERT_FALSE(status);
    EXPECT_TRUE(status.error().is(ErrLineTooLong));
    EXPECT_EQ(status.error().text(), "dictionary line too long on line 2 (limit 65536 bytes)");
    // In the CRLF row this shows that reading did not go on after the long line; the other failing
    // rows do not define B.
    EXPECT_EQ(dict->AttributeByName("B"), nullptr);
  }
}

TEST(ParseDictionary, NulBytesAreOrdinaryCharacters) {
  using namespace std::literals;
  // The sv suffix keeps the full length; a plain literal would end at the NUL when turned into a
  // string_view.
  auto dict = ParseDictionary("ATTRIBUTE A\0B 1 string\n"sv);
  ASSERT_TRUE(dict) << dict.error().text();
  EXPECT_NE((*dict)->AttributeByName("A\0B"sv), nullptr);
}

TEST(ParseDictionary, ReadsFromStreams) {
  std::istringstream in("# from a stream\r\nATTRIBUTE User-Name 1 string\r\n");
  // Both bits get set when the last read finds nothing more, so the parse would throw if this mask
  // stayed in force.
  in.exceptions(std::ios_base::failbit | std::ios_base::eofbit);
  auto dict = ParseDictionary(in);
  ASSERT_TRUE(dict) << dict.error().text();
  EXPECT_EQ((*dict)->AttributeByCode(1)->Name, "User-Name");
  // Restoring this mask throws inside the parser, as the stream is then at its end. The mask must
  // be back all the same, and the exception must not get out.
  EXPECT_EQ(in.exceptions(), std::ios_base::failbit | std::ios_base::eofbit);
}

// Hands out its text, then fails as a broken device would.
class FailingBuffer : public std::streambuf {
 public:
  explicit FailingBuffer(std::string text) : text_(std::move(text)) {
    // The get area points into the member, not the argument, so it is set only after the move has
    // filled text_.
    setg(text_.data(), text_.data(), text_.data() + text_.size());
  }

 protected:
  // Called once the text is used up. The istream catches the exception and sets badbit, which the
  // parser reports as a read error.
  int_type underflow() override { throw std::runtime_error("device gone"); }

 private:
  std::string text_;
};

TEST(ParseDictionary, ReadErrorEndsTheParseAfterEarlierLines) {
  // The second line breaks off in mid-word but still has its three arguments, so it would pass the
  // argument count. If B appeared, the rest of a broken read would have been parsed.
  FailingBuffer buffer("ATTRIBUTE A 1 string\nATTRIBUTE B 2 str");
  std::istream in(&buffer);
  auto dict = NewMemoryDictionary();
  auto status = ParseDictionaryInto(in, *dict);
  ASSERT_FALSE(status);
  EXPECT_TRUE(status.error().is(ErrDictionaryRead));
  EXPECT_NE(dict->AttributeByName("A"), nullptr);
  EXPECT_EQ(dict->AttributeByName("B"), nullptr);
}

TEST(ParseDictionary, StreamAlreadyFailedIsAReadError) {
  std::istringstream in("ATTRIBUTE A 1 string\n");
  in.setstate(std::ios_base::failbit);
  auto dict = ParseDictionary(in);
  ASSERT_FALSE(dict);
  EXPECT_TRUE(dict.error().is(ErrDictionaryRead));
}

}  // namespace
}  // namespace talvane::radius
