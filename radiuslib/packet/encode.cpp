#include "radiuslib/packet/encode.hpp"

#include <algorithm>
#include <array>
#include <set>

#include "radiuslib/attribute/framed.hpp"
#include "radiuslib/attribute/vendor.hpp"
#include "radiuslib/packet/authenticator.hpp"
#include "radiuslib/packet/mschap.hpp"

namespace talvane::radius::packet {
namespace {

// Requests whose authenticator is MD5 over the packet (RFC 2866 §3, RFC 5176 §2.3).
bool hasDigestAuthenticator(std::uint8_t code) {
  return code == kAccountingRequest || code == kDisconnectRequest || code == kCoARequest;
}

// Wraps octets that are ready for the wire, with no conversion by the dictionary.
AttributePtr rawAttribute(const Packet& packet, std::int64_t type, const Octets& value) {
  auto attribute = std::make_shared<RawAttribute>(type, kStandardVendor, packet.Dict);
  attribute->RawData.assign(value.begin(), value.end());
  return attribute;
}

AttributePtr microsoftAttribute(const Packet& packet, std::int64_t type, Octets value) {
  auto attribute = std::make_shared<RawAttribute>(type, mschap::kMicrosoftVendor, packet.Dict);
  attribute->RawData = std::move(value);
  auto container = attribute::NewVendorSpecificAttribute(mschap::kMicrosoftVendor, packet.Dict);
  (void)container->AddSubAttribute(std::move(attribute));  // same vendor: cannot fail
  return container;
}

// MS-CHAP-Challenge and MS-CHAP2-Response (RFC 2548 §2.3.2, RFC 2759 §4):
// fresh challenges for every encoding.
Status addMsChapV2Attributes(Packet& packet, std::string_view password) {
  // One draw: the MS-CHAP identifier, the authenticator and the peer challenges.
  std::array<std::uint8_t, 33> random{};
  if (auto status = randomBytes(random); !status) return status;
  mschap::Challenge authenticatorChallenge{};
  mschap::Challenge peerChallenge{};
  std::copy_n(random.begin() + 1, 16, authenticatorChallenge.begin());
  std::copy_n(random.begin() + 17, 16, peerChallenge.begin());
  const AttributePtr user = packet.GetAttribute(kUserNameType);
  const Octets name = user ? user->Data() : Octets{};
  auto nt = mschap::ntResponse(
      authenticatorChallenge, peerChallenge,
      std::string_view(reinterpret_cast<const char*>(name.data()), name.size()), password);
  if (!nt) return fail(std::move(nt.error()));
  // Ident, Flags 0, Peer-Challenge, 8 reserved zero octets, NT-Response.
  Octets response{random[0], 0};
  response.insert(response.end(), peerChallenge.begin(), peerChallenge.end());
  response.resize(response.size() + 8, 0);
  response.insert(response.end(), nt->begin(), nt->end());
  std::erase_if(packet.Attributes, [](const AttributePtr& a) {
    const auto container = std::dynamic_pointer_cast<VendorSpecificAttribute>(a);
    return container && container->ChildVendorID == mschap::kMicrosoftVendor &&
           (container->SubAttribute(mschap::kChapChallengeType) ||
            container->SubAttribute(mschap::kChap2ResponseType));
  });
  packet.Attributes.push_back(
      microsoftAttribute(packet, mschap::kChapChallengeType,
                         Octets(authenticatorChallenge.begin(), authenticatorChallenge.end())));
  packet.Attributes.push_back(
      microsoftAttribute(packet, mschap::kChap2ResponseType, std::move(response)));
  return {};
}

// The values a FreeRADIUS dictionary hides (encrypt=): 1 and 3 with this
// request's authenticator; 2 (RFC 2868 §3.5, which takes the authenticator of
// the request an answer answers) with sixteen zero octets, as FreeRADIUS
// reads such values in requests, and a salt of its own per attribute.
Status hideValues(Packet& packet, std::string_view secret) {
  std::set<std::array<std::uint8_t, 2>> salts;
  for (const auto& attribute : packet.Attributes) {
    auto* framed = dynamic_cast<FramedAttribute*>(attribute.get());
    if (framed == nullptr || framed->Encrypt() == 0) continue;
    const Octets& clear = framed->ClearValue();
    switch (framed->Encrypt()) {
      case 1:
        framed->SetHidden(hidePassword(
            std::string_view(reinterpret_cast<const char*>(clear.data()), clear.size()), secret,
            packet.Authenticator));
        break;
      case 2: {
        std::array<std::uint8_t, 2> salt{};
        do {
          if (auto status = randomBytes(salt); !status) return status;
          salt[0] |= 0x80;  // RFC 2868 §3.5: the high bit is set
        } while (!salts.insert(salt).second);
        framed->SetHidden(hideSalted(clear, secret, AuthenticatorOctets{}, salt));
        break;
      }
      default:
        framed->SetHidden(hideAscendSecret(clear, secret, packet.Authenticator));
    }
  }
  return {};
}

Status addPasswordAttributes(Packet& packet, std::string_view secret) {
  const std::string& password = clearPassword(packet);
  if (password.empty()) return {};
  switch (packet.GetAuthProtocol()) {
    case AuthProtocol::PAP:
      packet.RemoveAttributes(kUserPasswordType);
      packet.Attributes.push_back(rawAttribute(
          packet, kUserPasswordType, hidePassword(password, secret, packet.Authenticator)));
      return {};
    case AuthProtocol::CHAP: {
      // One draw for the CHAP identifier and the 16-octet challenge after it.
      std::array<std::uint8_t, 17> random{};
      if (auto status = randomBytes(random); !status) return status;
      const Bytes challenge = Bytes(random).subspan(1);
      packet.RemoveAttributes(kChapPasswordType);
      packet.RemoveAttributes(kChapChallengeType);
      packet.Attributes.push_back(
          rawAttribute(packet, kChapPasswordType, chapResponse(random[0], password, challenge)));
      packet.Attributes.push_back(
          rawAttribute(packet, kChapChallengeType, Octets(challenge.begin(), challenge.end())));
      return {};
    }
    case AuthProtocol::MSCHAPv2:
      return addMsChapV2Attributes(packet, password);
  }
  return {};
}

}  // namespace

Result<Octets> EncodeRequest(Packet& packet, std::string_view secret) {
  if (secret.empty()) return fail(errorOf(ErrSharedSecretEmpty));

  if (hasDigestAuthenticator(packet.Code)) {
    packet.Authenticator = {};
  } else {
    auto authenticator = newRequestAuthenticator(secret);
    if (!authenticator) return fail(std::move(authenticator.error()));
    packet.Authenticator = *authenticator;
  }
  if (auto status = hideValues(packet, secret); !status) return fail(std::move(status.error()));
  if (packet.Code == kAccessRequest) {
    if (auto status = addPasswordAttributes(packet, secret); !status) {
      return fail(std::move(status.error()));
    }
  }
  // Message-Authenticator goes first, zeroed until the HMAC over the whole
  // packet is known (RFC 3579 §3.2).
  if (packet.HasMessageAuthenticator()) {
    packet.RemoveAttributes(kMessageAuthenticatorType);
    packet.Attributes.insert(packet.Attributes.begin(),
                             rawAttribute(packet, kMessageAuthenticatorType, Octets(16, 0)));
  }

  Octets out;
  out.reserve(512);  // most requests fit
  out.resize(kHeaderLength);
  for (const auto& attribute : packet.Attributes) {
    if (auto status = attribute->EncodeTo(out); !status) {
      return fail(Error::wrap("encoding attributes: ", std::move(status.error())));
    }
  }
  if (out.size() > kMaxPacketLength) return fail(errorOf(ErrPacketTooLarge));

  out[0] = packet.Code;
  out[1] = packet.Identifier;
  out[2] = static_cast<std::uint8_t>(out.size() >> 8);
  out[3] = static_cast<std::uint8_t>(out.size());
  std::ranges::copy(packet.Authenticator, out.begin() + 4);

  if (packet.HasMessageAuthenticator()) {
    const AuthenticatorOctets mac = hmacMd5(secret, out);
    std::ranges::copy(mac, out.begin() + kHeaderLength + 2);
    packet.Attributes.front()->SetData(Octets(mac.begin(), mac.end()));
  }
  if (hasDigestAuthenticator(packet.Code)) {
    packet.Authenticator = packetAuthenticator(out, {}, secret);
    std::ranges::copy(packet.Authenticator, out.begin() + 4);
  }
  return out;
}

}  // namespace talvane::radius::packet
