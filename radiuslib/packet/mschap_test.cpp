/*
 * Checks the MS-CHAPv2 functions against fixed vectors and against what packet::EncodeRequest puts
 * into a request. The first tests call ntResponse, authenticatorResponse and challengeUserName
 * with constants. The later ones start from encodedExchange, read the challenges and the
 * NT-Response back out of the encoded request with subAttribute, and compute the expected values
 * from those, since each encoding draws a fresh challenge. The last one adds proofs to copies of
 * the answer with addSuccess and passes them to verifySuccess.
 */
#include "radiuslib/packet/mschap.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "radiuslib/attribute/vendor.hpp"
#include "radiuslib/packet/access.hpp"
#include "radiuslib/packet/encode.hpp"
#include "radiuslib/testing/octets.hpp"

namespace talvane::radius::mschap {
namespace {

using testkit::fromHex;

template <std::size_t N>
std::array<std::uint8_t, N> arrayFromHex(std::string_view hex) {
  std::array<std::uint8_t, N> out{};
  const Octets octets = fromHex(hex);
  // EXPECT rather than ASSERT, because ASSERT_* returns without a value and does not compile in a
  // function that returns one. The min below keeps the copy within both buffers, and a short
  // string leaves the rest of the array zero.
  EXPECT_EQ(octets.size(), N);
  std::copy_n(octets.begin(), std::min(N, octets.size()), out.begin());
  return out;
}

// RFC 2759 §9.2: user "User", password "clientPass".
const Challenge kAuthenticatorChallenge = arrayFromHex<16>("5b5d7c7d7b3f2f3e3c2c602132262628");
const Challenge kPeerChallenge = arrayFromHex<16>("21402324255e262a28295f2b3a337c7e");
const NtResponse kNtResponse = arrayFromHex<24>("82309ecd8d708b5ea08faa3981cd83544233114a3d85d6df");
constexpr std::string_view kAuthenticatorResponse = "S=407A5589115FD0D6209F510FE9C04566932CDA56";

TEST(MsChapV2, PublishedVectors) {
  auto nt = ntResponse(kAuthenticatorChallenge, kPeerChallenge, "User", "clientPass");
  ASSERT_TRUE(nt) << nt.error().text();
  EXPECT_EQ(*nt, kNtResponse);
  // Takes the constant rather than *nt, so a wrong ntResponse does not also fail this half.
  auto proof = authenticatorResponse("clientPass", kNtResponse, kPeerChallenge,
                                     kAuthenticatorChallenge, "User");
  ASSERT_TRUE(proof) << proof.error().text();
  EXPECT_EQ(*proof, kAuthenticatorResponse);
}

TEST(MsChapV2, DomainPrefixIsLeftOutOfTheChallengeHash) {
  auto plain = ntResponse(kAuthenticatorChallenge, kPeerChallenge, "User", "clientPass");
  auto domain = ntResponse(kAuthenticatorChallenge, kPeerChallenge, "CORP\\User", "clientPass");
  ASSERT_TRUE(plain && domain);
  EXPECT_EQ(*domain, kNtResponse);
  EXPECT_EQ(challengeUserName("User"), "User");
  EXPECT_EQ(challengeUserName("CORP\\User"), "User");
}

TEST(MsChapV2, PasswordThatIsNotUtf8IsRefused) {
  // The octet 0xff occurs nowhere in valid UTF-8, so the password cannot be converted for hashing.
  auto nt = ntResponse(kAuthenticatorChallenge, kPeerChallenge, "User", "\xff\xfe");
  ASSERT_FALSE(nt);
  EXPECT_EQ(nt.error().text(), "the password is not UTF-8 text");
}

// The request as EncodeRequest leaves it, with the answer's MS-CHAP2-Success
// computed from the request's own challenges.
struct Exchange {
  Packet request;
  Packet answer;
};

Exchange encodedExchange(std::string_view password) {
  Exchange out{packet::NewAccessRequest("User", password, nullptr),
               packet::New(kAccessAccept, nullptr)};
  // The protocol has to be chosen before encoding, as the default is PAP. The answer stays without
  // an MS-CHAP2-Success until addSuccess gives it one.
  packet::SetAuthProtocol(out.request, AuthProtocol::MSCHAPv2);
  EXPECT_TRUE(packet::EncodeRequest(out.request, "s"));
  return out;
}

// Looks through the vendor's containers in packet order, since sub-attributes may each sit in a
// container of their own. The value is empty when no container has the type.
Octets subAttribute(const Packet& packet, std::int64_t type) {
  for (const auto& container : packet.GetVendorAttributes(kMicrosoftVendor)) {
    if (auto sub = container->SubAttribute(type)) return sub->Data();
  }
  return {};
}

// The vendor ID makes AddAttribute wrap the attribute in a Microsoft container.
void addSuccess(Packet& answer, Octets value) {
  auto attribute = std::make_shared<RawAttribute>(kChap2SuccessType, kMicrosoftVendor, answer.Dict);
  attribute->RawData = std::move(value);
  answer.AddAttribute(attribute);
}

TEST(MsChapV2, EncodedRequestCarriesChallengeAndResponse) {
  Exchange exchange = encodedExchange("clientPass");
  const Packet& request = exchange.request;
  EXPECT_EQ(request.GetAttribute(kUserPasswordType), nullptr);
  EXPECT_EQ(request.GetAttribute(kChapPasswordType), nullptr);
  // Inside this namespace the name means vendor type 11, not the standard CHAP-Challenge, 60, of
  // packet.hpp.
  const Octets challenge = subAttribute(request, kChapChallengeType);
  const Octets response = subAttribute(request, kChap2ResponseType);
  ASSERT_EQ(challenge.size(), 16u);
  // Ident 1, Flags 1, Peer-Challenge 16, Reserved 8 and NT-Response 24 octets make 50, which puts
  // the parts at offsets 0, 1, 2, 18 and 26. The checks below index by these, so a wrong size has
  // to end the test here.
  ASSERT_EQ(response.size(), 50u);
  EXPECT_EQ(response[1], 0) << "Flags";
  EXPECT_TRUE(std::all_of(response.begin() + 18, response.begin() + 26, [](auto o) {
    return o == 0;
  })) << "Reserved";
  Challenge authenticatorChallenge{};
  Challenge peerChallenge{};
  std::ranges::copy(challenge, authenticatorChallenge.begin());
  std::copy_n(response.begin() + 2, 16, peerChallenge.begin());
  auto nt = ntResponse(authenticatorChallenge, peerChallenge, "User", "clientPass");
  ASSERT_TRUE(nt);
  EXPECT_TRUE(std::equal(nt->begin(), nt->end(), response.begin() + 26));

  // Encoding an already encoded packet must leave one challenge and one response, two containers
  // in all, not four.
  Packet again = exchange.request;
  ASSERT_TRUE(packet::EncodeRequest(again, "s"));
  EXPECT_EQ(again.GetVendorAttributes(kMicrosoftVendor).size(), 2u) << "replaced, not added";
  EXPECT_NE(subAttribute(again, kChapChallengeType), challenge) << "fresh challenge";
}

TEST(MsChapV2, ServerProofOfTheAnswer) {
  Exchange exchange = encodedExchange("clientPass");
  const Octets challenge = subAttribute(exchange.request, kChapChallengeType);
  const Octets response = subAttribute(exchange.request, kChap2ResponseType);
  Challenge authenticatorChallenge{};
  Challenge peerChallenge{};
  NtResponse nt{};
  std::ranges::copy(challenge, authenticatorChallenge.begin());
  std::copy_n(response.begin() + 2, 16, peerChallenge.begin());
  std::copy_n(response.begin() + 26, 24, nt.begin());
  auto right =
      authenticatorResponse("clientPass", nt, peerChallenge, authenticatorChallenge, "User");
  // Only the password differs from the right proof, so a mismatch can come from nothing else.
  auto wrong =
      authenticatorResponse("otherPass", nt, peerChallenge, authenticatorChallenge, "User");
  ASSERT_TRUE(right && wrong);
  const auto success = [&](std::uint8_t ident, std::string text) {
    Octets value{ident};
    value.insert(value.end(), text.begin(), text.end());
    return value;
  };
  // Only the hexadecimal digits may change case here; the "S" of the "S=" prefix is put back.
  std::string lower = *right;
  std::ranges::transform(lower, lower.begin(), [](unsigned char c) { return std::tolower(c); });
  lower[0] = 'S';
  // A full proof is 42 characters, "S=" and 40 digits; the cut one keeps 20 of them, so 18 digits.
  // The changed Ident wraps from 255 to 0 and so differs from the request's in every case.
  const struct {
    const char* name;
    std::optional<Octets> success;
    ServerProof proof;
  } cases[] = {
      {"no MS-CHAP2-Success", std::nullopt, ServerProof::Absent},
      {"the right proof", success(response[0], *right), ServerProof::Matched},
      {"the right proof and a message", success(response[0], *right + " M=Welcome"),
       ServerProof::Matched},
      {"lower-case digits", success(response[0], lower), ServerProof::Matched},
      {"another password's proof", success(response[0], *wrong), ServerProof::Mismatched},
      {"another Ident", success(response[0] + 1, *right), ServerProof::Mismatched},
      {"cut short", success(response[0], right->substr(0, 20)), ServerProof::Mismatched},
      {"only the Ident", Octets{response[0]}, ServerProof::Mismatched},
  };
  for (const auto& c : cases) {
    // A fresh copy for each case, so no proof from an earlier case is left in the list.
    Packet answer = exchange.answer;
    if (c.success) addSuccess(answer, *c.success);
    EXPECT_EQ(verifySuccess(exchange.request, answer), c.proof) << c.name;
  }
}

}  // namespace
}  // namespace talvane::radius::mschap
