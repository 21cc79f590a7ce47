#include "radiuslib/packet/encode.hpp"

#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <set>
#include <vector>

#include "radiuslib/attribute/codec.hpp"
#include "radiuslib/packet/access.hpp"
#include "radiuslib/packet/authenticator.hpp"
#include "radiuslib/testing/octets.hpp"
#include "radiuslib/testing/openssl_cli.hpp"

namespace talvane::radius {
namespace {

using testkit::fromHex;

// `hex` may stand for at most 16 octets, as the copy does not check the room in the array; fewer
// leave zeros at the end.
AuthenticatorOctets authenticatorFromHex(std::string_view hex) {
  AuthenticatorOctets out{};
  std::ranges::copy(fromHex(hex), out.begin());
  return out;
}

// RFC 2865 §7.1: user "nemo", password "arctangent", secret "xyzzy5461".
const AuthenticatorOctets kRfcRequestAuthenticator =
    authenticatorFromHex("0f403f9473978057bd83d5cb98f4227a");

// The 10-octet password is padded to a single block, so this covers the first block's key only;
// chaining is tested below.
TEST(PapHiding, Rfc2865WorkedExample) {
  EXPECT_EQ(hidePassword("arctangent", "xyzzy5461", kRfcRequestAuthenticator),
            fromHex("0dbe708d93d413ce3196e43f782a0aee"));
}

TEST(PapHiding, LengthsAndChaining) {
  // Pairs of password length and hidden length. An empty password still fills one block, 17 octets
  // need a second one, and 130 are cut to 128.
  const std::pair<std::size_t, std::size_t> lengths[] = {{0, 16},  {1, 16},    {16, 16},
                                                         {17, 32}, {128, 128}, {130, 128}};
  for (auto [in, out] : lengths) {
    EXPECT_EQ(hidePassword(std::string(in, 'p'), "s", kRfcRequestAuthenticator).size(), out) << in;
  }
  // A 130-octet password loses its last two octets.
  const std::string long128(128, 'p');
  EXPECT_EQ(hidePassword(long128 + "xy", "s", kRfcRequestAuthenticator),
            hidePassword(long128, "s", kRfcRequestAuthenticator));

  // Block 1 is the password XOR MD5(secret ‖ RA); block 2 chains on hidden block 1.
  const std::string password = "0123456789abcdef0123456789ABCDEF";
  // Two full blocks with no padding, so every hidden octet can be compared with a password octet.
  const Octets hidden = hidePassword(password, "secret", kRfcRequestAuthenticator);
  const auto b1 = md5({bytesOf("secret"), kRfcRequestAuthenticator});
  const auto b2 = md5({bytesOf("secret"), Bytes(hidden).first(16)});
  // XOR with the same key octets undoes the hiding, so this gives back the password only if each
  // block used the expected key.
  for (std::size_t i = 0; i < 16; ++i) {
    EXPECT_EQ(hidden[i] ^ b1[i], password[i]);
    EXPECT_EQ(hidden[16 + i] ^ b2[i], password[16 + i]);
  }
}

TEST(RandomOctets, ForkedChildNeverRepeatsItsParent) {
#ifdef _WIN32
  GTEST_SKIP() << "Windows has no fork";
#else
  std::array<std::uint8_t, 16> before{};
  ASSERT_TRUE(randomBytes(before));  // the parent's pool is filled now
  int pipeFds[2];
  ASSERT_EQ(pipe(pipeFds), 0);
  const pid_t child = fork();
  if (child == 0) {
    std::array<std::uint8_t, 16> drawn{};
    const bool ok = randomBytes(drawn).has_value();
    _exit(ok && write(pipeFds[1], drawn.data(), drawn.size()) == 16 ? 0 : 1);
  }
  std::array<std::uint8_t, 16> inChild{};
  std::array<std::uint8_t, 16> inParent{};
  ASSERT_EQ(read(pipeFds[0], inChild.data(), inChild.size()), 16);
  int status = 0;
  waitpid(child, &status, 0);
  close(pipeFds[0]);
  close(pipeFds[1]);
  ASSERT_TRUE(randomBytes(inParent));
  EXPECT_NE(inChild, inParent);
  EXPECT_NE(inParent, before);
#endif
}

// Covers one request for 10000 octets and then 1000 draws of 16, which is 16000 octets in all.
TEST(RandomOctets, LargeRequestsAndManyDraws) {
  std::vector<std::uint8_t> big(10000);
  ASSERT_TRUE(randomBytes(big));
  // Some zeros are to be expected in random data; the check is only that the buffer did not stay
  // entirely zero.
  EXPECT_NE(std::count(big.begin(), big.end(), 0), 10000);
  std::set<AuthenticatorOctets> seen;
  for (int i = 0; i < 1000; ++i) {
    AuthenticatorOctets drawn{};
    ASSERT_TRUE(randomBytes(drawn));
    // A set drops duplicates, so its size falls below 1000 as soon as one draw repeats another.
    seen.insert(drawn);
  }
  EXPECT_EQ(seen.size(), 1000u) << "pool refills never hand out octets twice";
}

TEST(EncodeRequest, EmptySecretChangesNothing) {
  Packet p = packet::NewAccessRequest("nemo", "arctangent", nullptr);
  auto encoded = packet::EncodeRequest(p, "");
  ASSERT_FALSE(encoded);
  EXPECT_EQ(encoded.error().text(), "radius: shared secret is empty");
  EXPECT_TRUE(encoded.error().is(ErrSharedSecretEmpty));
  EXPECT_EQ(encoded.error().cause(), nullptr);
  // The authenticator is still all zeros and User-Name is still the only attribute: the password
  // becomes an attribute only during encoding, which stopped before that point.
  EXPECT_EQ(p.Authenticator, AuthenticatorOctets{});
  EXPECT_EQ(p.Attributes.size(), 1u);
}

TEST(EncodeRequest, AccessRequestWireFormWithPap) {
  Packet p = packet::NewAccessRequest("nemo", "arctangent", nullptr);
  ASSERT_TRUE(p.AddAttributeByName("NAS-IP-Address", "192.168.1.16"));
  auto encoded = packet::EncodeRequest(p, "xyzzy5461");
  ASSERT_TRUE(encoded);
  const Octets& wire = *encoded;
  // Header 20, User-Name 2 + 4, NAS-IP-Address 2 + 4, and User-Password 2 + 16, which makes 50
  // octets.
  ASSERT_EQ(wire.size(), 20u + 6 + 6 + 18);
  EXPECT_EQ(wire[0], kAccessRequest);
  EXPECT_EQ(wire[1], p.Identifier);
  // The shift binds tighter than the bitwise or, so this reads the big-endian Length as (wire[2]
  // << 8) | wire[3].
  EXPECT_EQ(wire[2] << 8 | wire[3], static_cast<int>(wire.size()));
  EXPECT_TRUE(std::equal(p.Authenticator.begin(), p.Authenticator.end(), wire.begin() + 4));
  EXPECT_NE(p.Authenticator, AuthenticatorOctets{});
  // User-Name, NAS-IP-Address, then the hidden password last.
  EXPECT_EQ(Octets(wire.begin() + 20, wire.begin() + 26), (Octets{1, 6, 'n', 'e', 'm', 'o'}));
  EXPECT_EQ(wire[26], 4);
  EXPECT_EQ(wire[32], kUserPasswordType);
  EXPECT_EQ(wire[33], 18);
  // The hidden password can be recomputed because the packet keeps the authenticator it was hidden
  // with.
  EXPECT_EQ(Octets(wire.begin() + 34, wire.end()),
            hidePassword("arctangent", "xyzzy5461", p.Authenticator));
  EXPECT_EQ(p.Attributes.back()->Type(), kUserPasswordType);
}

// The identifier stays the same across both calls while the authenticator changes, and with it the
// hidden password. The packet must not grow, so the old User-Password has to be taken out before
// the new one is added.
TEST(EncodeRequest, EveryCallDrawsANewAuthenticatorAndRehides) {
  Packet p = packet::NewAccessRequest("nemo", "arctangent", nullptr);
  const std::uint8_t id = p.Identifier;
  auto first = packet::EncodeRequest(p, "s");
  const AuthenticatorOctets firstAuthenticator = p.Authenticator;
  auto second = packet::EncodeRequest(p, "s");
  ASSERT_TRUE(first && second);
  EXPECT_NE(p.Authenticator, firstAuthenticator);
  EXPECT_NE(*first, *second);
  EXPECT_EQ(first->size(), second->size()) << "one User-Password, replaced";
  EXPECT_EQ((*second)[1], id);
  EXPECT_EQ(std::ranges::count_if(
                p.Attributes, [](const AttributePtr& a) { return a->Type() == kUserPasswordType; }),
            1);
}

TEST(EncodeRequest, EmptyPasswordAddsNoPasswordAttribute) {
  for (AuthProtocol protocol : {AuthProtocol::PAP, AuthProtocol::CHAP}) {
    Packet p = packet::NewAccessRequest("nemo", "", nullptr);
    packet::SetAuthProtocol(p, protocol);
    auto encoded = packet::EncodeRequest(p, "s");
    ASSERT_TRUE(encoded);
    // 26 is the header and the 6 octets of User-Name. With no password, neither protocol leaves
    // attributes behind.
    EXPECT_EQ(encoded->size(), 26u);
    EXPECT_EQ(p.Attributes.size(), 1u);
  }
}

TEST(EncodeRequest, RequestAuthenticatorIsMd5OfSecretAndRandom) {
  // Not checkable against its random input, but never all zeros and never repeated.
  Packet p = packet::New(kStatusServer, nullptr);
  // Status-Server is not among the codes with a digest authenticator, so it takes the random path,
  // as an Access-Request does.
  ASSERT_TRUE(packet::EncodeRequest(p, "s"));
  const AuthenticatorOctets a = p.Authenticator;
  ASSERT_TRUE(packet::EncodeRequest(p, "s"));
  EXPECT_NE(a, AuthenticatorOctets{});
  EXPECT_NE(a, p.Authenticator);
}

TEST(EncodeRequest, ChapResponseAndChallenge) {
  Packet p = packet::NewAccessRequest("nemo", "arctangent", nullptr);
  packet::SetAuthProtocol(p, AuthProtocol::CHAP);
  auto encoded = packet::EncodeRequest(p, "s");
  ASSERT_TRUE(encoded);
  // User-Name, CHAP-Password and CHAP-Challenge, in that order; the indices used below depend on
  // it.
  ASSERT_EQ(p.Attributes.size(), 3u);
  EXPECT_EQ(p.GetAttribute(kUserPasswordType), nullptr);
  const Octets response = p.Attributes[1]->Data();
  const Octets challenge = p.Attributes[2]->Data();
  EXPECT_EQ(p.Attributes[1]->Type(), kChapPasswordType);
  EXPECT_EQ(p.Attributes[2]->Type(), kChapChallengeType);
  // One octet of CHAP identifier and 16 of MD5. The identifier is random, so it is read back from
  // the response to rebuild the hash input.
  ASSERT_EQ(response.size(), 17u);
  ASSERT_EQ(challenge.size(), 16u);
  // RFC 1994 §4.1: MD5(identifier + secret + challenge), computed outside the library.
  Octets hashed{response[0]};
  hashed.insert(hashed.end(), {'a', 'r', 'c', 't', 'a', 'n', 'g', 'e', 'n', 't'});
  hashed.insert(hashed.end(), challenge.begin(), challenge.end());
  EXPECT_EQ(Octets(response.begin() + 1, response.end()), testkit::opensslMd5(hashed));
  // CHAP-Password takes 2 + 17 octets and CHAP-Challenge 2 + 16, which gives 63 with header and
  // User-Name.
  EXPECT_EQ(encoded->size(), 20u + 6 + 19 + 18);

  ASSERT_TRUE(packet::EncodeRequest(p, "s"));
  EXPECT_EQ(p.Attributes.size(), 3u) << "CHAP attributes are replaced";
}

// RFC 2866 §3: MD5(Code + Identifier + Length + 16 zero octets + attributes + secret).
TEST(EncodeRequest, AccountingAuthenticator) {
  Packet p = packet::New(kAccountingRequest, nullptr);
  // A fixed identifier makes the whole packet predictable, since no random octets go into an
  // accounting request. It can then be compared octet by octet.
  p.Identifier = 7;
  packet::SetUserName(p, "nemo");
  ASSERT_TRUE(p.AddAttributeByName("Acct-Status-Type", "Start"));
  ASSERT_TRUE(p.AddAttributeByName("Acct-Session-Id", "0001"));
  // Only an Access-Request gets password attributes, so the 38 octets expected below contain none.
  packet::SetPassword(p, "ignored outside Access-Request");
  auto encoded = packet::EncodeRequest(p, "xyzzy5461");
  ASSERT_TRUE(encoded);
  EXPECT_EQ(*encoded, fromHex("04070026341af71ed7f6c7b129d6d55740f05df3"
                              "01066e656d6f2806000000012c0630303031"));
  // The digest must be stored in the packet as well as on the wire, because the answer is checked
  // against the stored one.
  EXPECT_EQ(p.Authenticator, authenticatorFromHex("341af71ed7f6c7b129d6d55740f05df3"));
}

TEST(EncodeRequest, DisconnectAndCoAUseTheDigestAuthenticator) {
  // Both codes take the same digest path as accounting requests.
  for (std::uint8_t code : {kDisconnectRequest, kCoARequest}) {
    Packet p = packet::New(code, nullptr);
    packet::SetUserName(p, "nemo");
    auto encoded = packet::EncodeRequest(p, "s");
    ASSERT_TRUE(encoded);
    // The encoded packet already carries the digest in its authenticator field. Recomputing still
    // works because packetAuthenticator uses the zeros passed to it in place of that field.
    EXPECT_EQ(p.Authenticator, packetAuthenticator(*encoded, {}, "s"));
  }
}

// MD5 over the packet with the given authenticator in place of its own, then
// the secret: from a header alone to beyond the 4096 octets a valid packet has,
// with secrets from a few octets to longer than a packet's spare room.
TEST(PacketAuthenticator, EveryLengthMatchesTheOpenSslCommandLine) {
  const AuthenticatorOctets authenticator =
      authenticatorFromHex("0f403f9473978057bd83d5cb98f4227a");
  for (std::size_t length : {20, 38, 4096, 5000}) {
    Octets packet(length);
    // Gives 3, 10, 17 and so on, wrapping at 256. As 7 is odd, values repeat only after 256
    // octets, so an octet taken from a wrong nearby place changes the digest.
    for (std::size_t i = 0; i < length; ++i) packet[i] = static_cast<std::uint8_t>(i * 7 + 3);
    // 64 and 65 octets sit on either side of what fits beside a 4096-octet packet.
    for (std::size_t secretLength : {1, 5, 19, 64, 65, 300}) {
      SCOPED_TRACE(testing::Message() << length << " octets, secret of " << secretLength);
      std::string secret(secretLength, '\0');
      for (std::size_t i = 0; i < secretLength; ++i) secret[i] = static_cast<char>('a' + i % 26);
      // Builds the hash input by hand, with the authenticator at octet 4 and the secret behind the
      // packet, for the command line to hash in one piece.
      Octets hashed = packet;
      std::ranges::copy(authenticator, hashed.begin() + 4);
      hashed.insert(hashed.end(), secret.begin(), secret.end());
      const AuthenticatorOctets digest = packetAuthenticator(packet, authenticator, secret);
      EXPECT_EQ(Octets(digest.begin(), digest.end()), testkit::opensslMd5(hashed));
    }
  }
}

// Attributes of exactly `total` octets: full 255-octet elements and one remainder.
Packet packetWithAttributeOctets(std::size_t total) {
  // `total` must be 0 or at least 2, since the smallest attribute is a type and a length. No
  // password is set, so encoding adds no attribute of its own.
  Packet p = packet::New(kAccessRequest, nullptr);
  while (total > 0) {
    // A remainder of 256 is the special case: taking 255 would leave 1 octet, too few for an
    // attribute, so 253 is taken and 3 are left. A total of 4076 gives 15 elements of 255 and one
    // of 251.
    const std::size_t element = total >= 257 ? 255 : (total <= 255 ? total : 253);
    auto a = std::make_shared<RawAttribute>(kStateType, kStandardVendor, nullptr);
    // Type and length account for the other 2 octets of the element.
    a->SetData(Octets(element - 2, 0xab));
    p.AddAttribute(a);
    total -= element;
  }
  return p;
}

// With the 20-octet header, 4076 octets of attributes reach exactly 4096, or 0x1000, and 4077 go
// one past it. This pins the limit as inclusive.
TEST(EncodeRequest, PacketLimitIs4096Octets) {
  Packet fits = packetWithAttributeOctets(4076);
  auto encoded = packet::EncodeRequest(fits, "s");
  ASSERT_TRUE(encoded);
  EXPECT_EQ(encoded->size(), 4096u);
  EXPECT_EQ((*encoded)[2], 0x10);
  EXPECT_EQ((*encoded)[3], 0x00);

  Packet tooLarge = packetWithAttributeOctets(4077);
  auto failed = packet::EncodeRequest(tooLarge, "s");
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().text(), "radius: packet exceeds 4096 bytes");
  EXPECT_TRUE(failed.error().is(ErrPacketTooLarge));
}

TEST(EncodeRequest, AttributeFailureIsWrapped) {
  Packet p = packet::New(kAccessRequest, nullptr);
  auto a = std::make_shared<RawAttribute>(kStateType, kStandardVendor, nullptr);
  // 254 octets of data would need a length of 256, which does not fit in the one length octet; 253
  // is the most an attribute can carry.
  a->SetData(Octets(254, 0));
  p.AddAttribute(a);
  auto encoded = packet::EncodeRequest(p, "s");
  ASSERT_FALSE(encoded);
  // The prefix is added by EncodeRequest and the rest is the attribute's own message.
  EXPECT_EQ(encoded.error().text(), "encoding attributes: attribute data too long: 254");
}

// The HMAC has to cover the finished packet, hidden password included, and still sit in front of
// everything else.
TEST(EncodeRequest, MessageAuthenticatorFirstAndOverTheWholePacket) {
  Packet p = packet::NewAccessRequest("nemo", "arctangent", nullptr);
  ASSERT_TRUE(p.AddAttributeByName("Service-Type", "Login-User"));
  packet::SetMessageAuthenticator(p, true);
  auto encoded = packet::EncodeRequest(p, "xyzzy5461");
  ASSERT_TRUE(encoded);
  // A copy, because its HMAC octets are zeroed further down to rebuild the input that was hashed.
  Octets wire = *encoded;
  ASSERT_EQ(wire[20], kMessageAuthenticatorType);
  ASSERT_EQ(wire[21], 18);
  EXPECT_EQ(p.Attributes.front()->Type(), kMessageAuthenticatorType);
  // The packet's own attribute must show the final HMAC and not the zeros that held its place.
  EXPECT_EQ(p.Attributes.front()->Data(), Octets(wire.begin() + 22, wire.begin() + 38));
  EXPECT_EQ(p.Attributes.back()->Type(), kUserPasswordType) << "hidden before the HMAC";

  const Octets mac(wire.begin() + 22, wire.begin() + 38);
  // The HMAC was computed while its own 16 octets were zero, so they have to be zero again here;
  // the saved `mac` keeps the value to compare.
  std::fill(wire.begin() + 22, wire.begin() + 38, 0);
  // RFC 3579 §3.2, computed outside the library.
  EXPECT_EQ(mac, testkit::opensslHmacMd5("xyzzy5461", wire));

  // Encoding again must replace the Message-Authenticator, otherwise a second one would appear in
  // the packet.
  ASSERT_TRUE(packet::EncodeRequest(p, "xyzzy5461"));
  EXPECT_EQ(std::ranges::count_if(
                p.Attributes,
                [](const AttributePtr& a) { return a->Type() == kMessageAuthenticatorType; }),
            1);
}

TEST(EncodeRequest, WithoutTheSwitchNoMessageAuthenticator) {
  Packet p = packet::NewAccessRequest("nemo", "arctangent", nullptr);
  auto encoded = packet::EncodeRequest(p, "s");
  ASSERT_TRUE(encoded);
  EXPECT_EQ(p.GetAttribute(kMessageAuthenticatorType), nullptr);
  // Octet 20 is the type of the first attribute, so User-Name follows the header directly.
  EXPECT_EQ((*encoded)[20], kUserNameType);
}

}  // namespace
}  // namespace talvane::radius
