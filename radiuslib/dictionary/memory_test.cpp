/*
 * Tests AttributeType and MemoryDictionary on small hand-built contents. The fixture gives each of
 * its tests a fresh dictionary in which code 1 exists both as a standard and as a WISPr attribute,
 * so a lookup that mixed up vendors would return the wrong name. The plain tests at the end build
 * their own dictionaries, because they depend on which vendors are present at all.
 */
#include "radiuslib/dictionary/memory.hpp"

#include <gtest/gtest.h>

namespace talvane::radius {
namespace {

// Builds an unattached entry. The defaults make it a standard string attribute, so a test spells
// out only what matters to it.
std::shared_ptr<AttributeType> entry(std::int64_t code, std::string name,
                                     std::int64_t vendor = kStandardVendor,
                                     std::string kind = "string") {
  return std::make_shared<AttributeType>(code, std::move(name), vendor, std::move(kind));
}

TEST(AttributeType, EnumsMapBothWaysAndLaterNameWinsForPrinting) {
  AttributeType type(40, "Acct-Status-Type", kStandardVendor, "integer");
  EXPECT_EQ(type.EnumName(3), "");
  EXPECT_EQ(type.EnumValue("Start"), std::nullopt);

  type.AddEnum(1, "Start");
  type.AddEnum(3, "Interim-Update");
  // Takes over 3 for printing, while the earlier name still reads as 3.
  type.AddEnum(3, "Alive");

  EXPECT_EQ(type.EnumName(1), "Start");
  EXPECT_EQ(type.EnumName(3), "Alive");
  EXPECT_EQ(type.EnumName(2), "");
  EXPECT_EQ(type.EnumValue("Interim-Update"), 3);
  EXPECT_EQ(type.EnumValue("Alive"), 3);
  // Value names are matched exactly, including case.
  EXPECT_EQ(type.EnumValue("alive"), std::nullopt);
}

TEST(AttributeType, NameReassignedToAnotherNumberReadsBackTheLaterNumber) {
  AttributeType type;
  type.AddEnum(1, "X");
  type.AddEnum(2, "X");
  // The name now reads as 2 only, yet both numbers still print it, since reassigning a name does
  // not clear its old number.
  EXPECT_EQ(type.EnumValue("X"), 2);
  EXPECT_EQ(type.EnumName(1), "X");
  EXPECT_EQ(type.EnumName(2), "X");
}

class MemoryDictionaryTest : public ::testing::Test {
 protected:
  // The ASSERTs stop the setup at the first failure, and gtest then skips the test body.
  void SetUp() override {
    ASSERT_TRUE(dict->AddVendor(14122, "WISPr"));
    ASSERT_TRUE(dict->AddAttribute(entry(1, "User-Name")));
    ASSERT_TRUE(dict->AddAttribute(entry(1, "WISPr-Location-ID", 14122)));
  }
  std::shared_ptr<MemoryDictionary> dict = NewMemoryDictionary();
};

TEST_F(MemoryDictionaryTest, LooksUpByCodeNameAndVendor) {
  ASSERT_NE(dict->AttributeByCode(1), nullptr);
  EXPECT_EQ(dict->AttributeByCode(1)->Name, "User-Name");
  // AttributeByCode is the same lookup with kStandardVendor filled in, so both must find the one
  // entry.
  EXPECT_EQ(dict->VendorAttributeByCode(kStandardVendor, 1)->Name, "User-Name");
  EXPECT_EQ(dict->VendorAttributeByCode(14122, 1)->Name, "WISPr-Location-ID");
  EXPECT_EQ(dict->AttributeByName("WISPr-Location-ID")->VendorID, 14122);
  EXPECT_EQ(dict->AttributeByName("User-Name")->VendorID, kStandardVendor);

  EXPECT_EQ(dict->AttributeByCode(2), nullptr);
  EXPECT_EQ(dict->VendorAttributeByCode(14122, 2), nullptr);
  // Here the vendor itself is unknown, whereas the line before has a known vendor without that
  // code. Both give null.
  EXPECT_EQ(dict->VendorAttributeByCode(9, 1), nullptr);
  EXPECT_EQ(dict->AttributeByName("user-name"), nullptr);  // names are case-sensitive
  EXPECT_EQ(dict->AttributeByName(""), nullptr);

  EXPECT_EQ(dict->VendorID("WISPr"), 14122);
  EXPECT_EQ(dict->VendorID("wispr"), -1);
  EXPECT_EQ(dict->VendorName(14122), "WISPr");
  EXPECT_EQ(dict->VendorName(1), "");
}

TEST_F(MemoryDictionaryTest, LookupsReturnTheDictionarysOwnEntry) {
  auto type = entry(2, "User-Password", kStandardVendor, "octets");
  ASSERT_TRUE(dict->AddAttribute(type));
  EXPECT_EQ(dict->AttributeByCode(2).get(), type.get());
  EXPECT_EQ(dict->AttributeByName("User-Password").get(), type.get());
  // Works because the dictionary shares the caller's object instead of copying it. The lookups
  // return pointers to const, so changes have to go through a pointer like this one.
  type->AddEnum(7, "Seven");  // value names added later are seen through lookups
  EXPECT_EQ(dict->AttributeByCode(2)->EnumName(7), "Seven");
}

TEST_F(MemoryDictionaryTest, AddAttributeRejectsNullAndDuplicates) {
  struct Case {
    const char* what;
    std::shared_ptr<AttributeType> entry;
    const char* error;
  };
  // Names are checked across all vendors, codes only within one. Rows meant to fail on the name
  // use the free code 99, and rows meant to fail on the code use the free name Other, so each row
  // can break just one rule.
  const Case cases[] = {
      {"null", nullptr, "attribute type must not be nil"},
      {"standard name again", entry(99, "User-Name"), "duplicate attribute name: User-Name"},
      {"vendor name in the standard space", entry(99, "WISPr-Location-ID"),
       "duplicate attribute name: WISPr-Location-ID"},
      {"standard name under a vendor", entry(99, "User-Name", 14122),
       "duplicate attribute name: User-Name"},
      {"standard code again", entry(1, "Other"), "duplicate type code: 1"},
      {"vendor code again", entry(1, "Other", 14122), "duplicate type code: 1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto status = dict->AddAttribute(c.entry);
    // An ASSERT, as the next line reads the error, which exists only after a failure.
    ASSERT_FALSE(status);
    EXPECT_EQ(status.error().text(), c.error);
  }
  // Refused entries must leave no trace under their name or their code, and the entry that was
  // there first stays in place.
  EXPECT_EQ(dict->AttributeByName("Other"), nullptr);
  EXPECT_EQ(dict->AttributeByCode(99), nullptr);
  EXPECT_EQ(dict->AttributeByCode(1)->Name, "User-Name");
}

// Neither 9 nor 0 was passed to AddVendor: attributes are accepted under undeclared vendors, and
// each vendor has its own code space.
TEST_F(MemoryDictionaryTest, OneCodeUnderSeveralVendorsIsAccepted) {
  EXPECT_TRUE(dict->AddAttribute(entry(1, "Other-Vendor-Attr", 9)));
  EXPECT_TRUE(dict->AddAttribute(entry(1, "Undeclared-Vendor-Attr", 0)));
  EXPECT_EQ(dict->VendorAttributeByCode(9, 1)->Name, "Other-Vendor-Attr");
  EXPECT_EQ(dict->VendorAttributeByCode(0, 1)->Name, "Undeclared-Vendor-Attr");
}

TEST_F(MemoryDictionaryTest, AddVendorChecksInOrder) {
  struct Case {
    std::int64_t id;
    const char* name;
    const char* error;
  };
  const Case cases[] = {
      {-1, "", "vendor ID must be positive"},  // the number is checked before the name
      {-5, "X", "vendor ID must be positive"},
      {7, "", "vendor name empty"},
      {14122, "Other", "duplicate vendor code: 14122"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    auto status = dict->AddVendor(c.id, c.name);
    ASSERT_FALSE(status);
    EXPECT_EQ(status.error().text(), c.error);
  }
  // The refused duplicate changed neither direction: 14122 keeps its name, and Other was not
  // registered.
  EXPECT_EQ(dict->VendorName(14122), "WISPr");
  EXPECT_EQ(dict->VendorID("Other"), -1);
}

TEST_F(MemoryDictionaryTest, VendorZeroAndReusedNames) {
  // Zero is the lowest number accepted, as only negative ones are refused.
  EXPECT_TRUE(dict->AddVendor(0, "Zero"));
  EXPECT_EQ(dict->VendorID("Zero"), 0);
  EXPECT_EQ(dict->VendorName(0), "Zero");

  // A name reused under a new number moves to that number; the old number keeps it.
  EXPECT_TRUE(dict->AddVendor(99, "WISPr"));
  EXPECT_EQ(dict->VendorID("WISPr"), 99);
  EXPECT_EQ(dict->VendorName(14122), "WISPr");
  EXPECT_EQ(dict->VendorName(99), "WISPr");
}

// The flat tables decoding reads: each vendor's own, whichever sorts first
// (the standard one, when there is one), and none for a vendor without entries.
TEST(MemoryDictionary, CodesOfFindsEachVendorsTable) {
  struct VendorEntry {
    std::int64_t vendor;
    std::int64_t code;
    std::string name;
  };
  const VendorEntry vendorEntries[] = {{14122, 1, "WISPr-Location-ID"},
                                       {25461, 7, "PaloAlto-Client-Source-IP"}};
  // Without standard entries the first table is the one for 14122, so the shortcut in CodesOf that
  // looks at the front is tried with a vendor there as well.
  for (bool withStandard : {true, false}) {
    SCOPED_TRACE(withStandard ? "with standard entries" : "vendor entries only");
    auto dict = NewMemoryDictionary();
    if (withStandard) {
      ASSERT_TRUE(dict->AddAttribute(entry(1, "User-Name")));
    }
    for (const auto& [vendor, code, name] : vendorEntries) {
      ASSERT_TRUE(dict->AddAttribute(entry(code, name, vendor)));
    }

    // In the second round -1 sorts before all the tables present, so the search stops at 14122 and
    // the mismatch must give null instead of that table.
    const CodeTable* standard = dict->CodesOf(kStandardVendor);
    if (withStandard) {
      ASSERT_NE(standard, nullptr);
      EXPECT_EQ((*standard)[1].type->Name, "User-Name");
    } else {
      EXPECT_EQ(standard, nullptr);
    }
    for (const auto& [vendor, code, name] : vendorEntries) {
      const CodeTable* table = dict->CodesOf(vendor);
      ASSERT_NE(table, nullptr) << vendor;
      // The code is used directly as an index into the 256 slots, so the rows above must keep to 0
      // to 255.
      EXPECT_EQ((*table)[code].type->Name, name);
    }
    // 9 falls between -1 and 14122, so the search ends on another vendor's table, which must not
    // be returned.
    EXPECT_EQ(dict->CodesOf(9), nullptr);
  }
}

// Lookups on an empty dictionary give the usual "not found" results: null, -1 and an empty string.
TEST(MemoryDictionary, NewIsEmpty) {
  auto dict = NewMemoryDictionary();
  EXPECT_EQ(dict->AttributeByCode(1), nullptr);
  EXPECT_EQ(dict->AttributeByName("User-Name"), nullptr);
  EXPECT_EQ(dict->VendorID("WISPr"), -1);
  EXPECT_EQ(dict->VendorName(14122), "");
}

}  // namespace
}  // namespace talvane::radius
