// Encoding a request packet for the wire (RFC 2865 §3, RFC 2866 §3, RFC 5176 §2.3).
#pragma once

#include <string_view>

#include "common/error.hpp"
#include "radiuslib/attribute/attribute.hpp"
#include "radiuslib/packet/packet.hpp"

namespace talvane::radius::packet {

// Encodes the request with a new authenticator, and for an Access-Request
// with a password a new User-Password (PAP), CHAP-Password and
// CHAP-Challenge (CHAP), or MS-CHAP-Challenge and MS-CHAP2-Response
// (MS-CHAPv2), all stored in the packet. Fails with ErrSharedSecretEmpty
// (changing nothing), "encoding attributes: %w", ErrPacketTooLarge, or the
// MS-CHAPv2 computation's error.
Result<Octets> EncodeRequest(Packet& packet, std::string_view secret);

}  // namespace talvane::radius::packet
