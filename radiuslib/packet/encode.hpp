// Encoding a request packet for the wire (RFC 2865 §3, RFC 2866 §3, RFC 5176 §2.3).
#pragma once

#include <string_view>

#include "common/error.hpp"
#include "radiuslib/attribute/attribute.hpp"
#include "radiuslib/packet/packet.hpp"

namespace talvane::radius::packet {

// Encodes the request with a new authenticator, and for an Access-Request
// with a password a new User-Password (PAP) or CHAP-Password and
// CHAP-Challenge (CHAP), all stored in the packet. Fails with
// ErrSharedSecretEmpty (changing nothing), "encoding attributes: %w" or
// ErrPacketTooLarge.
Result<Octets> EncodeRequest(Packet& packet, std::string_view secret);

}  // namespace talvane::radius::packet
