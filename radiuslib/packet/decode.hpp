// Decoding and verifying a response packet (RFC 2865 §3).
#pragma once

#include <string_view>

#include "common/error.hpp"
#include "radiuslib/packet/authenticator.hpp"
#include "radiuslib/packet/packet.hpp"

namespace talvane::radius::packet {

// Decodes a response to `request`, whose Authenticator (set by the last
// EncodeRequest) the Response Authenticator must match. Checks in order: the
// secret, at least 20 octets, Length equal to the octets received, the
// Response Authenticator, every attribute; and the answer's
// Message-Authenticator if present, whether or not the request carried one
// (RFC 3579 §3.2). A null
// dictionary means DefaultDictionary().
Result<Packet> DecodeResponse(Bytes data, std::string_view secret, const Packet& request,
                              DictionaryPtr dictionary);

}  // namespace talvane::radius::packet
