/*
 * Checks how packets are numbered, how attributes are added, found and removed, and how type codes
 * are named. The tests share the process-wide identifier counter, so those on numbering either run
 * in a process of their own or compare each identifier with the one before. Most of the others
 * build a packet with the default dictionary and then look at both the raw list and the lookups by
 * name.
 */
#include "radiuslib/packet/packet.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

#include "radiuslib/attribute/integer.hpp"
#include "radiuslib/attribute/string.hpp"
#include "radiuslib/dictionary/default.hpp"
#include "radiuslib/packet/access.hpp"

namespace talvane::radius {
namespace {

TEST(PacketIdentifier, FirstPacketOfAProcessGetsOne) {
  // Runs in a fresh copy of the test program, where no packet was made yet.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The child process can report only through its exit code, so both identifiers are folded into
  // it: 0 if they are 1 and 2, otherwise 1.
  EXPECT_EXIT(
      {
        const Packet first = packet::New(kAccessRequest, nullptr);
        const Packet second = packet::New(kAccountingRequest, nullptr);
        std::exit(first.Identifier == 1 && second.Identifier == 2 ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");
}

// The start value depends on which tests ran before. 300 steps are more than the 256 possible
// values, so the wrap is met from any start.
TEST(PacketIdentifier, SequenceWrapsAfter255AcrossCodes) {
  std::uint8_t previous = packet::New(kAccessRequest, nullptr).Identifier;
  bool wrapped = false;
  for (int i = 0; i < 300; ++i) {
    // Alternating two codes shows that the sequence is shared and not kept per code.
    const std::uint8_t next =
        packet::New(i % 2 ? kAccessRequest : kStatusServer, nullptr).Identifier;
    // previous + 1 is computed as int, so 255 gives 256 and needs the cast to become 0.
    EXPECT_EQ(next, static_cast<std::uint8_t>(previous + 1));
    if (previous == 255) {
      EXPECT_EQ(next, 0);
      wrapped = true;
    }
    previous = next;
  }
  EXPECT_TRUE(wrapped);
}

TEST(PacketNew, DefaultsAndDictionary) {
  const Packet p = packet::New(kAccessRequest, nullptr);
  EXPECT_EQ(p.Code, kAccessRequest);
  EXPECT_EQ(p.Dict, DefaultDictionary());
  EXPECT_EQ(p.Authenticator, AuthenticatorOctets{});
  EXPECT_TRUE(p.Attributes.empty());
  EXPECT_EQ(p.GetAuthProtocol(), AuthProtocol::PAP);
  EXPECT_FALSE(p.HasMessageAuthenticator());
}

TEST(AccessRequest, UserNameIsReplacedAndMovesToTheEnd) {
  Packet p = packet::NewAccessRequest("alice", "pw", nullptr);
  ASSERT_EQ(p.Attributes.size(), 1u);
  EXPECT_EQ(p.GetAttributeValue("User-Name"), "alice");
  ASSERT_TRUE(p.AddAttributeByName("Reply-Message", "x"));
  packet::SetUserName(p, "bob");
  ASSERT_EQ(p.Attributes.size(), 2u);
  // Reply-Message was added second and is now first, because the old User-Name was taken out and
  // the new one appended.
  EXPECT_EQ(p.Attributes[0]->Type(), kReplyMessageType);
  EXPECT_EQ(p.Attributes[1]->Value(), "bob");
  // Changing the user name must leave the stored password alone.
  EXPECT_EQ(clearPassword(p), "pw");
}

TEST(PacketAttributes, AddByName) {
  Packet p = packet::New(kAccessRequest, nullptr);
  ASSERT_TRUE(p.AddAttributeByName("Service-Type", "Login-User"));
  // 6 is the code of Service-Type. The cast succeeds only if the dictionary led to the integer
  // class, and the name Login-User must have become the number 1.
  auto service = std::dynamic_pointer_cast<IntegerAttribute>(p.GetAttribute(6));
  ASSERT_TRUE(service);
  EXPECT_EQ(service->IntValue(), 1u);

  ASSERT_TRUE(p.AddAttributeByName("WISPr-Location-ID", "isocc=us,cc=1,ac=408,network=Acme"));
  ASSERT_EQ(p.Attributes.size(), 2u);
  auto containers = p.GetVendorAttributes(14122);
  ASSERT_EQ(containers.size(), 1u);
  ASSERT_EQ(containers[0]->SubAttributes.size(), 1u);
  // The commas and equals signs in the text are part of the value and must come back unchanged.
  EXPECT_EQ(containers[0]->SubAttributes[0]->Value(), "isocc=us,cc=1,ac=408,network=Acme");

  // Each vendor attribute gets its own container.
  ASSERT_TRUE(p.AddAttributeByName("WISPr-Location-Name", "Lobby"));
  EXPECT_EQ(p.GetVendorAttributes(14122).size(), 2u);
  EXPECT_EQ(p.GetAttributeValue("WISPr-Location-Name"), "Lobby");

  struct Failure {
    const char* name;
    const char* value;
    const char* error;
  };
  // The first three types take no text at all, the next two names are not in the dictionary
  // (user-name shows that case matters), and the last two have a known type but a text that does
  // not parse.
  const Failure failures[] = {
      {"State", "abc",
       "setting value for attribute 24: cannot set value of attribute 24 as string"},
      {"Message-Authenticator", "0",
       "setting value for attribute 80: cannot set value of attribute 80 as string"},
      {"Vendor-Specific", "x",
       "setting value for attribute 26: cannot set value of attribute 26 as string"},
      {"No-Such-Attribute", "x", "unknown attribute type 'No-Such-Attribute'"},
      {"user-name", "x", "unknown attribute type 'user-name'"},
      {"Service-Type", "Nobody",
       "setting value for attribute 6: cannot parse integer attribute value: Nobody"},
      {"NAS-IP-Address", "nas.example",
       "setting value for attribute 4: invalid IP address: nas.example"},
  };
  for (const auto& f : failures) {
    auto status = p.AddAttributeByName(f.name, f.value);
    // Stops here on an unexpected success, since error() may be read only when the status holds an
    // error.
    ASSERT_FALSE(status) << f.name;
    EXPECT_EQ(status.error().text(), f.error);
  }
  // The three are Service-Type and the two WISPr containers added above.
  EXPECT_EQ(p.Attributes.size(), 3u) << "failures add nothing";
}

TEST(PacketAttributes, HandBuiltPacketFallsBackToTheDefaultDictionary) {
  Packet p;
  // Reading without a dictionary gives an empty string and does not install the default; only the
  // add below does that.
  EXPECT_EQ(p.GetAttributeValue("User-Name"), "");
  ASSERT_TRUE(p.AddAttributeByName("User-Name", "x"));
  EXPECT_EQ(p.Dict, DefaultDictionary());
  EXPECT_EQ(p.GetAttributeValue("User-Name"), "x");
}

TEST(PacketAttributes, AddGivesThePacketDictionary) {
  Packet p = packet::New(kAccessRequest, nullptr);
  auto orphan = attribute::NewStringAttribute(18, "hi", nullptr);
  // The test keeps its own pointer to the attribute, so it can see the dictionary that the packet
  // sets on the shared object.
  p.AddAttribute(orphan);
  EXPECT_EQ(orphan->Dictionary(), DefaultDictionary());
  EXPECT_EQ(orphan->String(), "Reply-Message: hi");

  auto vendor = attribute::New(nullptr, 25461, 7);
  p.AddAttribute(vendor);
  auto container = std::dynamic_pointer_cast<VendorSpecificAttribute>(p.Attributes.back());
  ASSERT_TRUE(container);
  EXPECT_EQ(container->ChildVendorID, 25461);
  // Compares pointers: the container must hold the very object that was added.
  EXPECT_EQ(container->SubAttributes.front(), vendor);
  EXPECT_EQ(vendor->Dictionary(), DefaultDictionary());
}

TEST(PacketAttributes, RemoveGetAndValueByName) {
  Packet p = packet::New(kAccessChallenge, nullptr);
  ASSERT_TRUE(p.AddAttributeByName("Reply-Message", "first"));
  ASSERT_TRUE(p.AddAttributeByName("WISPr-Location-ID", "loc"));
  ASSERT_TRUE(p.AddAttributeByName("Reply-Message", "second"));
  // State is built by hand because adding it by name with a text value is refused.
  auto state = std::make_shared<RawAttribute>(kStateType, kStandardVendor, nullptr);
  state->SetData({0x01, 0x02, 0x03});
  p.AddAttribute(state);

  EXPECT_EQ(p.GetAttributeValue("Reply-Message"), "first");
  // Raw octets read back as hexadecimal text with a 0x prefix.
  EXPECT_EQ(p.GetAttributeValue("State"), "0x010203");
  EXPECT_EQ(p.GetAttributeValue("WISPr-Location-ID"), "loc");
  // The vendor has a container here, but it holds another code, so the search finds nothing.
  EXPECT_EQ(p.GetAttributeValue("WISPr-Location-Name"), "");
  EXPECT_EQ(p.GetAttributeValue("Class"), "");
  EXPECT_EQ(p.GetAttributeValue("Not-In-Dictionary"), "");
  EXPECT_EQ(p.GetAttribute(kStateType), state);
  EXPECT_EQ(p.GetAttribute(1), nullptr);

  // Both Reply-Message entries go, taking the list from four to two, and the rest keep their
  // order.
  p.RemoveAttributes(kReplyMessageType);
  ASSERT_EQ(p.Attributes.size(), 2u);
  EXPECT_EQ(p.Attributes[0]->Type(), 26);
  EXPECT_EQ(p.Attributes[1]->Type(), kStateType);
  // Removing type 26 drops the container together with the vendor attribute inside it.
  p.RemoveAttributes(26);
  ASSERT_EQ(p.Attributes.size(), 1u);
  EXPECT_EQ(p.GetAttributeValue("Reply-Message"), "");
}

TEST(PacketTypeName, KnownAndUnknownCodes) {
  // The last three codes lie in gaps between the named ones and must give the numbered fallback
  // text.
  const std::pair<int, const char*> cases[] = {
      {1, "Access-Request"},
      {2, "Access-Accept"},
      {3, "Access-Reject"},
      {4, "Accounting-Request"},
      {5, "Accounting-Response"},
      {6, "Accounting-Status"},
      {7, "Password-Request"},
      {8, "Password-Accept"},
      {9, "Password-Reject"},
      {10, "Accounting-Message"},
      {11, "Access-Challenge"},
      {12, "Status-Server"},
      {13, "Status-Client"},
      {40, "Disconnect-Request"},
      {41, "Disconnect-ACK"},
      {42, "Disconnect-NAK"},
      {43, "CoA-Request"},
      {44, "CoA-ACK"},
      {45, "CoA-NAK"},
      {46, "Status-Request"},
      {47, "Status-Accept"},
      {48, "Status-Reject"},
      {255, "Reserved"},
      {0, "Unknown (0)"},
      {14, "Unknown (14)"},
      {254, "Unknown (254)"},
  };
  for (const auto& [code, name] : cases) {
    // A packet without a dictionary will do, since the name depends on Code alone.
    Packet p;
    p.Code = static_cast<std::uint8_t>(code);
    EXPECT_EQ(p.TypeName(), name);
  }
}

}  // namespace
}  // namespace talvane::radius
