// The cryptography of RADIUS packets: request and response authenticators
// (RFC 2865 §3, RFC 2866 §3), PAP password hiding (RFC 2865 §5.2), the CHAP
// response (RFC 2865 §5.3, RFC 1994) and Message-Authenticator (RFC 3579 §3.2).
#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string_view>

#include "radiuslib/attribute/attribute.hpp"
#include "radiuslib/packet/packet.hpp"

namespace talvane::radius {

using Bytes = std::span<const std::uint8_t>;

inline Bytes bytesOf(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// MD5 of the parts, one after another.
AuthenticatorOctets md5(std::initializer_list<Bytes> parts);

// HMAC-MD5 keyed with the secret.
AuthenticatorOctets hmacMd5(std::string_view secret, Bytes data);

// Fills `out` from the cryptographic random source.
Status randomBytes(std::span<std::uint8_t> out);

// A request authenticator: MD5 of the secret and 16 random octets.
Result<AuthenticatorOctets> newRequestAuthenticator(std::string_view secret);

// The password (at most 128 octets kept) zero-padded to whole 16-octet blocks
// (at least one), each XORed with MD5(secret ‖ previous hidden block), the
// first with MD5(secret ‖ request authenticator).
Octets hidePassword(std::string_view password, std::string_view secret,
                    const AuthenticatorOctets& requestAuthenticator);

// Tunnel-Password hiding (RFC 2868 §3.5): the two salt octets, then the
// value's length octet and the value zero-padded to whole 16-octet blocks,
// each XORed with MD5(secret ‖ previous hidden block), the first with
// MD5(secret ‖ request authenticator ‖ salt).
Octets hideSalted(Bytes value, std::string_view secret,
                  const AuthenticatorOctets& requestAuthenticator,
                  std::array<std::uint8_t, 2> salt);

// Ascend's secret hiding: the value (at most 16 octets kept) zero-padded to
// 16 octets and XORed with MD5(request authenticator ‖ secret).
Octets hideAscendSecret(Bytes value, std::string_view secret,
                        const AuthenticatorOctets& requestAuthenticator);

// The 17-octet CHAP-Password value: the CHAP identifier, then
// MD5(identifier ‖ password ‖ challenge).
Octets chapResponse(std::uint8_t chapId, std::string_view password, Bytes challenge);

// MD5 over the packet with `authenticator` in its authenticator field,
// followed by the secret: the Response Authenticator with the request's
// authenticator, the accounting request authenticator with zeros.
AuthenticatorOctets packetAuthenticator(Bytes packet, const AuthenticatorOctets& authenticator,
                                        std::string_view secret);

}  // namespace talvane::radius
