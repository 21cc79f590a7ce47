/*
 * Walks small hand-built octet arrays and checks what comes out against offsets counted by hand.
 * The first test follows a sound buffer from elements() into vendorSpecific(), the second gives
 * firstFlaw() one broken buffer per kind of flaw, and the last reads the header's length field.
 */
#include "radiuslib/attribute/framing.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace talvane::radius::framing {
namespace {

using Octets = std::vector<std::uint8_t>;

TEST(Framing, ElementsWithTheirOffsetsAndVendorSubAttributes) {
  // At 2: Reply-Message "hi"; at 6: Vendor-Specific of vendor 14122 with two
  // sub-attributes; at 20: an empty value.
  const Octets data{0xff, 0xff, 18, 4,   'h', 'i', 26,  14,  0,   0, 0x37,
                    0x2a, 1,    3,  'a', 2,   5,   'b', 'c', 'd', 7, 2};
  // Starting at 2 skips the two 0xff octets, which shows that offsets count from the start of the
  // data and not from the start of the walk.
  const Walk walk = elements(data, 2);
  ASSERT_FALSE(walk.flaw);
  ASSERT_EQ(walk.elements.size(), 3u);
  EXPECT_EQ(walk.elements[0].offset, 2u);
  EXPECT_EQ(walk.elements[0].type, 18);
  EXPECT_EQ(Octets(walk.elements[0].value.begin(), walk.elements[0].value.end()),
            (Octets{'h', 'i'}));
  EXPECT_EQ(walk.elements[1].offset, 6u);
  EXPECT_EQ(walk.elements[2].offset, 20u);
  EXPECT_TRUE(walk.elements[2].value.empty());

  const auto container = vendorSpecific(walk.elements[1]);
  ASSERT_TRUE(container);
  // The Vendor-Id octets 0, 0, 0x37, 0x2a give 0x37 * 256 + 0x2a = 14080 + 42 = 14122.
  EXPECT_EQ(container->vendorId, 14122u);
  ASSERT_EQ(container->subAttributes.size(), 2u);
  EXPECT_EQ(container->subAttributes[0].offset, 12u) << "counted in the walked octets";
  EXPECT_EQ(container->subAttributes[0].type, 1);
  EXPECT_EQ(container->subAttributes[1].offset, 15u);
  EXPECT_EQ(container->subAttributes[1].value.size(), 3u);
  EXPECT_FALSE(firstFlaw(data, 2));
}

// Each flaw the walk can meet, where it lies and what it names.
TEST(Framing, TheFirstFlawWithItsKindAndOffset) {
  struct Case {
    const char* name;
    Octets data;  // walked from 0
    FlawKind kind;
    std::size_t offset, length;
  };
  // The expected length is 0 when an element is cut off before its length could be read, and
  // otherwise the octet as found. In "sub past the end" the offset 0 is the container's while the
  // length 4 is the sub-attribute's. In "vendor first" the container at 0 is sound with no
  // sub-attributes, so the answer is the one at 6, ahead of the bad length at 13.
  const Case cases[] = {
      {"type without length", {18, 3, 'a', 18}, FlawKind::CutOff, 3, 0},
      {"length below 2", {18, 3, 'a', 1, 1}, FlawKind::LengthTooSmall, 3, 1},
      {"past the end", {18, 9, 'a'}, FlawKind::PastTheEnd, 0, 9},
      {"no Vendor-Id", {26, 5, 0, 0, 1}, FlawKind::NoVendorId, 0, 5},
      {"sub cut off", {26, 7, 0, 0, 0, 9, 1}, FlawKind::SubCutOff, 0, 0},
      {"sub length below 2", {26, 8, 0, 0, 0, 9, 1, 0}, FlawKind::SubLengthTooSmall, 0, 0},
      {"sub past the end", {26, 9, 0, 0, 0, 9, 1, 4, 'x'}, FlawKind::SubPastTheEnd, 0, 4},
      // A flawed Vendor-Specific value comes before a later element's flaw.
      {"vendor first", {26, 6, 0, 0, 0, 9, 26, 7, 0, 0, 0, 9, 1, 18, 1}, FlawKind::SubCutOff, 6, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::optional<Flaw> flaw = firstFlaw(c.data, 0);
    ASSERT_TRUE(flaw);
    EXPECT_EQ(flaw->kind, c.kind);
    EXPECT_EQ(flaw->offset, c.offset);
    EXPECT_EQ(flaw->length, c.length);
  }

  const Octets truncated{18, 3, 'a', 18, 9};
  const Walk walk = elements(truncated, 0);
  EXPECT_EQ(walk.elements.size(), 1u) << "the elements before the flaw";
  ASSERT_TRUE(walk.flaw);
  EXPECT_EQ(walk.flaw->type, 18);
  EXPECT_FALSE(elementAt(truncated, 6)) << "beyond the octets";
  // A start equal to the size is an empty walk, whereas elementAt() at an offset beyond the end is
  // a flaw.
  EXPECT_TRUE(elements(truncated, 5).elements.empty()) << "nothing left to walk";
}

TEST(Framing, DeclaredLength) {
  EXPECT_EQ(declaredLength(Octets{2, 7, 0x01, 0x02}), 258u);
  EXPECT_FALSE(declaredLength(Octets{2, 7, 0}));
}

}  // namespace
}  // namespace talvane::radius::framing
