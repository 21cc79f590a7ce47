// MS-CHAPv2 (RFC 2759) as RADIUS carries it (RFC 2548 §2.3): the NT-Response
// a client computes from the password and the two challenges, and the
// authenticator response a server proves it knew the password with.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/error.hpp"
#include "radiuslib/packet/authenticator.hpp"
#include "radiuslib/packet/packet.hpp"

namespace talvane::radius::mschap {

// The Microsoft vendor (RFC 2548) and the attributes MS-CHAPv2 uses.
inline constexpr std::int64_t kMicrosoftVendor = 311;
inline constexpr std::int64_t kChapChallengeType = 11;  // MS-CHAP-Challenge
inline constexpr std::int64_t kChap2ResponseType = 25;  // MS-CHAP2-Response
inline constexpr std::int64_t kChap2SuccessType = 26;   // MS-CHAP2-Success
inline constexpr std::int64_t kChapResponseType = 1;    // MS-CHAP-Response (version 1)
inline constexpr std::int64_t kChapErrorType = 2;       // MS-CHAP-Error

using Challenge = std::array<std::uint8_t, 16>;
using NtResponse = std::array<std::uint8_t, 24>;

// The user name as the challenge hash takes it: without a "DOMAIN\" prefix
// (RFC 2759 §8.2).
std::string_view challengeUserName(std::string_view userName);

// GenerateNTResponse (RFC 2759 §8.1). The password is taken as UTF-8 and
// hashed as UTF-16LE; fails on text that is not UTF-8 or when the crypto
// library cannot give MD4 or DES.
Result<NtResponse> ntResponse(const Challenge& authenticatorChallenge,
                              const Challenge& peerChallenge, std::string_view userName,
                              std::string_view password);

// GenerateAuthenticatorResponse (RFC 2759 §8.7): "S=" and 40 upper-case
// hexadecimal digits.
Result<std::string> authenticatorResponse(std::string_view password, const NtResponse& response,
                                          const Challenge& peerChallenge,
                                          const Challenge& authenticatorChallenge,
                                          std::string_view userName);

// What the answer's MS-CHAP2-Success says of the server, against the
// MS-CHAPv2 request it answers.
enum class ServerProof : std::uint8_t {
  Absent,      // the answer carries no MS-CHAP2-Success
  Matched,     // its authenticator response is the one the password gives
  Mismatched,  // it is not: the server does not know this password
};

ServerProof verifySuccess(const Packet& request, const Packet& answer);

}  // namespace talvane::radius::mschap
