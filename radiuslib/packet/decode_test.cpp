/*
 * Tests DecodeResponse against published packets, a captured server answer and answers signed on
 * the spot. Most tests build a request with a known authenticator, make an answer that is
 * correctly signed for it, and then spoil one thing, so that a failure points at one check. Error
 * cases compare both the full text and the error kind. Two tests follow ownership instead: they
 * keep attributes after their packet has gone and use a weak pointer to see when the dictionary is
 * finally released.
 */
#include "radiuslib/packet/decode.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "common/testing/latch.hpp"
#include "radiuslib/attribute/integer.hpp"
#include "radiuslib/attribute/ip.hpp"
#include "radiuslib/dictionary/default.hpp"
#include "radiuslib/dictionary/parser.hpp"
#include "radiuslib/packet/access.hpp"
#include "radiuslib/packet/encode.hpp"
#include "radiuslib/testing/fake_udp_server.hpp"
#include "radiuslib/testing/octets.hpp"

namespace talvane::radius {
namespace {

using testkit::fromHex;

// The request of RFC 2865 §7.1, as far as DecodeResponse reads it.
Packet rfcRequest() {
  Packet request = packet::New(kAccessRequest, nullptr);
  // The Response Authenticator in kRfcAccept was computed over these 16 octets, so changing one
  // makes every test that uses that answer fail with a mismatch.
  std::ranges::copy(fromHex("0f403f9473978057bd83d5cb98f4227a"), request.Authenticator.begin());
  return request;
}

// RFC 2865 §7.1 Access-Accept: Service-Type Login-User, Login-Service Telnet,
// Login-IP-Host 192.168.1.3.
const Octets kRfcAccept = fromHex(
    "0200002686fe220e7624ba2a1005f6bf9b55e0b2"
    "060600000001"
    "0f0600000000"
    "0e06c0a80103");

// A response whose Response Authenticator is right for `request`; its
// identifier, 9, is not the request's.
Octets signedResponse(std::uint8_t code, Octets attributes, const Packet& request,
                      std::string_view secret) {
  return testkit::signedAnswer(request.Authenticator, 9, code, std::move(attributes), secret);
}

// Runs the whole path on octets that this library did not produce, so an error made alike in
// signing and checking can't hide.
TEST(DecodeResponse, Rfc2865WorkedExample) {
  const Packet request = rfcRequest();
  auto response = packet::DecodeResponse(kRfcAccept, "xyzzy5461", request, nullptr);
  ASSERT_TRUE(response) << response.error().text();
  EXPECT_EQ(response->Code, kAccessAccept);
  EXPECT_EQ(response->TypeName(), "Access-Accept");
  EXPECT_EQ(response->Identifier, 0);
  // The packet keeps the authenticator from its own octets 4 to 19, not the request's.
  EXPECT_TRUE(std::equal(response->Authenticator.begin(), response->Authenticator.end(),
                         kRfcAccept.begin() + 4));
  // Compares pointers: a null dictionary must lead to the shared default, not to an equal copy.
  EXPECT_EQ(response->Dict, DefaultDictionary());
  ASSERT_EQ(response->Attributes.size(), 3u);
  EXPECT_EQ(response->GetAttributeValue("Service-Type"), "Login-User");
  EXPECT_EQ(response->GetAttributeValue("Login-Service"), "Telnet");
  EXPECT_EQ(response->GetAttributeValue("Login-IP-Host"), "192.168.1.3");
  // The attribute must have the class for its dictionary type, as a correct printed text alone
  // would not prove it.
  EXPECT_TRUE(std::dynamic_pointer_cast<IPAttribute>(response->Attributes[2]));
}

TEST(DecodeResponse, ChecksInOrder) {
  const Packet request = rfcRequest();
  // One octet more than the header declares: Length stays 38 (0x26) while 39 octets arrive.
  Octets trailing = kRfcAccept;
  trailing.push_back(0);
  Octets shortLength = kRfcAccept;
  // The opposite case: Length says 37 (0x25) and 38 octets arrive.
  shortLength[3] = 0x25;
  Octets tampered = kRfcAccept;
  // Flips a bit in the last octet of the address, leaving every length right, so only the digest
  // can notice.
  tampered.back() ^= 1;
  // One octet below the 20 of a header, and its Length field is zero as well, so it breaks two
  // rules at once and shows which is reported first.
  Octets tooShortAndBadLength(19, 0);

  struct Case {
    const char* name;
    Octets data;
    std::string_view secret;
    const ErrorKind* kind;
    const char* text;
  };
  // The first two rows share the same data and differ in the secret: with none, the secret is
  // reported; with one, the size is. The size must be checked before Length is read, which the row
  // without octets depends on.
  const Case cases[] = {
      {"empty secret first", tooShortAndBadLength, "", &ErrSharedSecretEmpty,
       "radius: shared secret is empty"},
      {"19 octets", tooShortAndBadLength, "xyzzy5461", &ErrInvalidPacket,
       "radius: invalid packet: packet too short: 19 bytes"},
      {"nothing",
       {},
       "xyzzy5461",
       &ErrInvalidPacket,
       "radius: invalid packet: packet too short: 0 bytes"},
      {"trailing octet", trailing, "xyzzy5461", &ErrInvalidPacket,
       "radius: invalid packet: declared length 38 != actual length 39"},
      {"short length", shortLength, "xyzzy5461", &ErrInvalidPacket,
       "radius: invalid packet: declared length 37 != actual length 38"},
      {"other secret", kRfcAccept, "xyzzy5462", &ErrAuthenticatorMismatch,
       "radius: authenticator mismatch: response authenticator invalid"},
      {"tampered", tampered, "xyzzy5461", &ErrAuthenticatorMismatch,
       "radius: authenticator mismatch: response authenticator invalid"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto response = packet::DecodeResponse(c.data, c.secret, request, nullptr);
    ASSERT_FALSE(response);
    EXPECT_EQ(response.error().text(), c.text);
    // The kind must still be found beneath the detail added around it, since callers can tell
    // errors apart by kind without reading text.
    EXPECT_TRUE(response.error().is(*c.kind));
  }
}

TEST(DecodeResponse, StaleRequestAuthenticatorFails) {
  Packet request = packet::NewAccessRequest("nemo", "pw", nullptr);
  ASSERT_TRUE(packet::EncodeRequest(request, "s"));
  // Signed over the authenticator that the first EncodeRequest left in the request.
  const Octets answer = signedResponse(kAccessAccept, {}, request, "s");
  // Shows that the answer is good before the request changes, so the later failure can only come
  // from the second encoding.
  ASSERT_TRUE(packet::DecodeResponse(answer, "s", request, nullptr));
  // Draws a new random authenticator and overwrites the one the answer was signed for.
  ASSERT_TRUE(packet::EncodeRequest(request, "s"));  // encoded again after sending
  auto stale = packet::DecodeResponse(answer, "s", request, nullptr);
  ASSERT_FALSE(stale);
  EXPECT_TRUE(stale.error().is(ErrAuthenticatorMismatch));
}

TEST(DecodeResponse, MalformedAttributeNamesCauseAndPosition) {
  const Packet request = rfcRequest();
  struct Case {
    Octets attributes;
    const char* text;
  };
  // Positions count from the start of the packet, so the first attribute is at 20. In the second
  // row {18, 3, 'a'} takes 20 to 22 and the lone 18 is at 23. In the last row an empty attribute
  // takes 20 and 21, and the vendor attribute at 22 holds a sub-attribute that declares 4 octets
  // where 3 are left.
  const Case cases[] = {
      {{18, 1}, "radius: malformed attribute: attribute length too small: 1 at position 20"},
      {{18, 3, 'a', 18}, "radius: malformed attribute: attribute data too short at position 23"},
      {{18, 3, 'a', 18, 9, 'b'},
       "radius: malformed attribute: attribute data truncated at position 23"},
      {{26, 5, 0, 0, 0},
       "radius: malformed attribute: Vendor-Specific attribute too short: 5 at position 20"},
      {{18, 2, 26, 9, 0, 0, 0x37, 0x2a, 1, 4, 'x'},
       "radius: malformed attribute: Vendor-Specific attribute malformed at position 22"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // The answer is signed after the bad attributes are in place; otherwise the authenticator
    // check would refuse it before any attribute is read.
    auto response = packet::DecodeResponse(
        signedResponse(kAccessAccept, c.attributes, request, "s"), "s", request, nullptr);
    ASSERT_FALSE(response);
    EXPECT_EQ(response.error().text(), c.text);
    EXPECT_TRUE(response.error().is(ErrMalformedAttribute));
    ASSERT_NE(response.error().cause(), nullptr);
    // The only cause is the error of the kind itself. The attribute decoder's own error is carried
    // over as text, so the chain ends there.
    EXPECT_EQ(response.error().cause()->cause(), nullptr) << "the attribute error is text only";
  }
}

TEST(DecodeResponse, AnyCodeAndIdentifierAndTheGivenDictionary) {
  const Packet request = rfcRequest();
  auto custom = ParseDictionary("ATTRIBUTE Custom-Text 18 string\n");
  ASSERT_TRUE(custom);
  const DictionaryPtr dictionary = *custom;
  // An Accounting-Response with identifier 9 answers an Access-Request here: decoding takes both
  // from the packet and doesn't compare them with the request. Pairing answers with requests is
  // left to the caller.
  auto response =
      packet::DecodeResponse(signedResponse(kAccountingResponse, {18, 4, 'h', 'i'}, request, "s"),
                             "s", request, dictionary);
  ASSERT_TRUE(response);
  EXPECT_EQ(response->TypeName(), "Accounting-Response");
  EXPECT_EQ(response->Identifier, 9);
  EXPECT_EQ(response->Dict, dictionary);
  // Type 18 is Reply-Message in the default dictionary, so this name shows that the given one was
  // used.
  EXPECT_EQ(response->GetAttributeValue("Custom-Text"), "hi");
  EXPECT_EQ(response->Attributes[0]->String(), "Custom-Text: hi");
}

// Decoded attributes share one allocation and borrow its dictionary: each
// must stay whole after the packet, the caller's dictionary pointer and the
// other attributes are gone, also a sub-attribute and a value too long to be
// kept inline.
TEST(DecodeResponse, AttributesOutliveTheirPacketAndDictionary) {
  const Packet request = rfcRequest();
  auto custom = ParseDictionary(
      "ATTRIBUTE Custom-Text 18 string\n"
      "ATTRIBUTE Custom-Number 27 integer\n"
      "VENDOR 14122 WISPr\n"
      "VENDORATTR 14122 WISPr-Bandwidth-Max-Up 7 integer\n");
  ASSERT_TRUE(custom);
  // The length octet counts the type and itself, hence 2 + 60.
  Octets attributes = {18, 2 + 60};
  for (int i = 0; i < 60; ++i) attributes.push_back(static_cast<std::uint8_t>('a' + i % 26));
  // Two attributes: number 27 with 0x0e10, which is 3600, and a vendor attribute of 12 octets for
  // vendor 14122 (0x372a), whose sub-attribute 7 holds 0x0f4240, which is 1000000.
  const Octets rest = {27, 6,    0,    0, 0x0e, 0x10, 26,   12,   0,
                       0,  0x37, 0x2a, 7, 6,    0,    0x0f, 0x42, 0x40};
  attributes.insert(attributes.end(), rest.begin(), rest.end());

  // Declared outside the block so that they outlive the packet, which is destroyed at its end.
  AttributePtr text, number, sub;
  std::weak_ptr<const Dictionary> dictionaryAlive;
  {
    // Takes over the parser's pointer, which is then cleared. A share left in custom would keep
    // the dictionary alive to the end and make the last check fail.
    DictionaryPtr dictionary = *custom;
    *custom = nullptr;
    dictionaryAlive = dictionary;
    auto response = packet::DecodeResponse(signedResponse(kAccessAccept, attributes, request, "s"),
                                           "s", request, dictionary);
    ASSERT_TRUE(response) << response.error().text();
    ASSERT_EQ(response->Attributes.size(), 3u);
    text = response->Attributes[0];
    number = response->Attributes[1];
    auto containers = response->GetVendorAttributes(14122);
    ASSERT_EQ(containers.size(), 1u);
    // Holds the sub-attribute without its container: the container is reached only through the
    // packet and this local list, and both go at the end of the block.
    sub = containers[0]->SubAttributes.at(0);
  }
  // Every named pointer to the dictionary has gone by now, so only the three attributes can be
  // keeping it.
  EXPECT_FALSE(dictionaryAlive.expired()) << "the attributes keep their dictionary";
  EXPECT_EQ(text->String(),
            "Custom-Text: " +
                std::string("abcdefghijklmnopqrstuvwxyzabcdefghijklmnopqrstuvwxyzabcdefgh"));
  EXPECT_EQ(number->String(), "Custom-Number: 3600");
  EXPECT_EQ(sub->String(), "WISPr-Bandwidth-Max-Up: 1000000");

  // A dictionary taken from an attribute, or a copy of one, owns its share.
  DictionaryPtr taken = number->Dictionary();
  // Copies the attribute object itself, not the pointer, so the copy lives outside the allocation
  // that the decoded attributes share.
  auto copy =
      std::make_shared<IntegerAttribute>(*std::dynamic_pointer_cast<IntegerAttribute>(number));
  text.reset();
  number.reset();
  sub.reset();
  // With the three attributes dropped, the copy and the taken pointer are what remain.
  ASSERT_FALSE(dictionaryAlive.expired());
  EXPECT_EQ(copy->String(), "Custom-Number: 3600");
  copy.reset();
  // Looks a name up to show that the dictionary can still be used through this last share, not
  // merely that its count is above zero.
  EXPECT_NE(taken->AttributeByName("Custom-Text"), nullptr);
  taken.reset();
  EXPECT_TRUE(dictionaryAlive.expired()) << "nothing keeps the dictionary once all are gone";
}

// A packet releases its attributes together. Attributes of it that other
// threads hold and drop while the packets go keep working, and the last one
// gives the allocation back: nothing keeps the dictionary after that.
TEST(DecodeResponse, PacketsGoWhileOtherThreadsHoldTheirAttributes) {
  const Packet request = rfcRequest();
  // Parses a dictionary of the test's own. The shared default may have other holders, and then the
  // weak pointer could not expire.
  auto parsed = ParseDictionary(DefaultDictionaryText());
  ASSERT_TRUE(parsed);
  DictionaryPtr dictionary = *parsed;
  // Drops the share inside the parse result, leaving the local pointer as the only one here.
  parsed->reset();
  const std::weak_ptr<const Dictionary> dictionaryAlive = dictionary;
  const Octets answer = signedResponse(
      kAccessAccept, {18, 5, 'a', 'b', 'c', 26, 12, 0, 0, 0x37, 0x2a, 7, 6, 0, 0x0f, 0x42, 0x40},
      request, "s");
  std::vector<Packet> packets;
  for (int i = 0; i < 6; ++i) {  // each with an allocation of its own
    auto response = packet::DecodeResponse(answer, "s", request, dictionary);
    ASSERT_TRUE(response) << response.error().text();
    packets.push_back(std::move(*response));
  }
  // From here on the dictionary lives only through the decoded attributes.
  dictionary.reset();

  constexpr int kThreads = 2;
  // One list per thread, filled before any thread starts. Both lists point to the same attributes,
  // so the threads compete over the reference counts and the shared allocations, not over the
  // lists.
  std::vector<std::vector<AttributePtr>> held(kThreads);
  for (auto& attributes : held) {
    for (const Packet& p : packets) {
      attributes.push_back(p.Attributes.at(0));
      attributes.push_back(p.GetVendorAttributes(14122).at(0)->SubAttributes.at(0));
    }
  }
  // Counts the main thread too, so that clearing the packets overlaps with the threads' reading
  // and dropping.
  talvane::testing::Latch start(kThreads + 1);
  std::vector<std::string> texts(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // t is captured by value because the loop goes on changing it while the thread runs.
    threads.emplace_back([&, t] {
      start.arrive_and_wait();
      for (AttributePtr& attribute : held[t]) {
        // Each thread appends to its own string, so the results need no lock.
        texts[t] += attribute->String() + ";";
        // Dropped at once, so that the last share of an allocation may fall in either thread or in
        // the main one.
        attribute.reset();
      }
    });
  }
  start.arrive_and_wait();
  packets.clear();
  // Must come before the checks below: until the threads end, their texts are still being written
  // and their attributes may still hold the dictionary.
  for (auto& thread : threads) thread.join();

  std::string expected;
  // Follows the order in which held was filled: for each of the six packets the text, then the
  // vendor's sub-attribute.
  for (int i = 0; i < 6; ++i) expected += "Reply-Message: abc;WISPr-Bandwidth-Max-Up: 1000000;";
  for (const std::string& text : texts) EXPECT_EQ(text, expected);
  EXPECT_TRUE(dictionaryAlive.expired()) << "every allocation was given back";
}

// Packets decoded one after another each hold only their own attributes.
TEST(DecodeResponse, PacketsDecodedInTurnHoldTheirOwnAttributes) {
  const Packet request = rfcRequest();
  const Octets threeAttributes = kRfcAccept;
  const Octets oneAttribute =
      signedResponse(kAccessAccept, {18, 5, 'a', 'b', 'c'}, request, "xyzzy5461");
  // Alternates a larger and a smaller packet, so that attributes left over from the three would
  // show up in the count of one. Repeating it also covers decoding after earlier packets have been
  // released.
  for (int i = 0; i < 3; ++i) {
    auto response = packet::DecodeResponse(threeAttributes, "xyzzy5461", request, nullptr);
    ASSERT_TRUE(response) << response.error().text();
    EXPECT_EQ(response->Attributes.size(), 3u);
    // Assigning over the old result releases the previous packet only after the new one has been
    // decoded.
    response = packet::DecodeResponse(oneAttribute, "xyzzy5461", request, nullptr);
    ASSERT_TRUE(response) << response.error().text();
    ASSERT_EQ(response->Attributes.size(), 1u);
    EXPECT_EQ(response->GetAttributeValue("Reply-Message"), "abc");
  }
}

// An Access-Accept with Message-Authenticator and Reply-Message "ok" to the
// RFC 2865 §7.1 request, secret "xyzzy5461" (HMAC-MD5 computed independently).
const Octets kAcceptWithMessageAuthenticator = fromHex(
    "0200002a85ce184242a7142c3ee5e5670a8a2ed7"
    "50123e9deff9b1d44caf7f02a00a827f4218"
    "12046f6b");

TEST(DecodeResponse, MessageAuthenticatorVerifiedWheneverPresent) {
  Packet request = rfcRequest();
  packet::SetMessageAuthenticator(request, true);
  auto response =
      packet::DecodeResponse(kAcceptWithMessageAuthenticator, "xyzzy5461", request, nullptr);
  ASSERT_TRUE(response) << response.error().text();
  EXPECT_EQ(response->GetAttributeValue("Reply-Message"), "ok");

  // A wrong HMAC under a correct Response Authenticator.
  Octets forged = kAcceptWithMessageAuthenticator;
  // The attribute starts at octet 20 and its value at 22, so octet 25 is the fourth of the HMAC.
  forged[25] ^= 0x80;
  // Signs the changed packet again. Without this, the Response Authenticator would fail first and
  // the HMAC would never be looked at.
  const auto resigned = packetAuthenticator(forged, request.Authenticator, "xyzzy5461");
  std::ranges::copy(resigned, forged.begin() + 4);
  auto rejected = packet::DecodeResponse(forged, "xyzzy5461", request, nullptr);
  ASSERT_FALSE(rejected);
  EXPECT_EQ(rejected.error().text(), "radius: Message-Authenticator invalid: HMAC-MD5 mismatch");
  EXPECT_TRUE(rejected.error().is(ErrMessageAuthenticatorInvalid));

  // A request without one still has the answer's verified.
  Packet plain = rfcRequest();
  auto unasked =
      packet::DecodeResponse(kAcceptWithMessageAuthenticator, "xyzzy5461", plain, nullptr);
  ASSERT_TRUE(unasked) << unasked.error().text();
  EXPECT_EQ(unasked->GetAttribute(kMessageAuthenticatorType)->Data().size(), 16u);
  // The forged answer can be used again because both requests carry the same authenticator, so its
  // signature holds for this one too.
  auto forgedUnasked = packet::DecodeResponse(forged, "xyzzy5461", plain, nullptr);
  ASSERT_FALSE(forgedUnasked);
  EXPECT_TRUE(forgedUnasked.error().is(ErrMessageAuthenticatorInvalid));
}

TEST(DecodeResponse, MessageAuthenticatorOfTheWrongLengthOrAbsent) {
  Packet request = rfcRequest();
  packet::SetMessageAuthenticator(request, true);
  // Four octets of value are reported as length 6, because the message counts the type and length
  // octets, as the packet does.
  auto wrongLength = packet::DecodeResponse(
      signedResponse(kAccessAccept, {80, 6, 1, 2, 3, 4}, request, "s"), "s", request, nullptr);
  ASSERT_FALSE(wrongLength);
  EXPECT_EQ(wrongLength.error().text(), "radius: Message-Authenticator invalid: length 6");

  auto absent = packet::DecodeResponse(signedResponse(kAccessReject, {18, 3, 'n'}, request, "s"),
                                       "s", request, nullptr);
  ASSERT_TRUE(absent) << "an answer without one is accepted";
  EXPECT_EQ(absent->TypeName(), "Access-Reject");
}

// FreeRADIUS 3.2.1's Accounting-Response (Reply-Message and
// Message-Authenticator) to an Interim-Update whose Request Authenticator was
// fada78976bf4cb80604e91f73fa11cef, secret "lab-loopback-secret": its Message-Authenticator is
// computed over 16 zero octets in the authenticator field.
const Octets kFreeRadiusAccountingResponse = fromHex(
    "050200999969b83209a2d51f2ad3ffeb0bc9b6b11273496e746572696d2d55706461746520736573"
    "73696f6e3d6c61622d73657373696f6e2d3120757365723d616c696365206e61733d3139322e302e"
    "322e31302f6c61622d6e61732074696d653d363020696e3d3a31303030206f75743d3a3230303020"
    "63617573653d20736572766963653d50121eab70f31d74107a0486b15a68e26142");

TEST(DecodeResponse, MessageAuthenticatorOfAnAnswerToADigestRequest) {
  struct Case {
    // The code is all that differs between the requests, as it alone decides whether an HMAC over
    // zeros is accepted.
    std::uint8_t requestCode;
    bool accepted;
  };
  // Over zeros only where the request's own authenticator is a digest.
  const Case cases[] = {{kAccountingRequest, true},
                        {kCoARequest, true},
                        {kDisconnectRequest, true},
                        {kAccessRequest, false},
                        {kStatusServer, false}};
  for (const Case& c : cases) {
    Packet request = packet::New(c.requestCode, nullptr);
    // Every request gets the authenticator the answer was signed for, so the Response
    // Authenticator passes in all rows and the outcome depends on the HMAC.
    std::ranges::copy(fromHex("fada78976bf4cb80604e91f73fa11cef"), request.Authenticator.begin());
    auto response = packet::DecodeResponse(kFreeRadiusAccountingResponse, "lab-loopback-secret",
                                           request, nullptr);
    EXPECT_EQ(response.has_value(), c.accepted) << int(c.requestCode);
    // Only a refused answer has an error to read; its kind shows that the HMAC check refused it
    // and not an earlier one.
    if (!c.accepted) {
      EXPECT_TRUE(response.error().is(ErrMessageAuthenticatorInvalid)) << int(c.requestCode);
    }
  }
}

}  // namespace
}  // namespace talvane::radius
