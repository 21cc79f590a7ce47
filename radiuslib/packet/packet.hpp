// The RADIUS packet (RFC 2865 §3) and the operations callers use on its
// attributes. Encoding and decoding live in encode.hpp and decode.hpp.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.hpp"
#include "radiuslib/attribute/attribute.hpp"
#include "radiuslib/attribute/vendor.hpp"
#include "radiuslib/dictionary/dictionary.hpp"

namespace talvane::radius {

// Constant errors of the codec, recognisable through a chain with Error::is.
inline const ErrorKind ErrInvalidPacket{"radius: invalid packet"};
inline const ErrorKind ErrMalformedAttribute{"radius: malformed attribute"};
inline const ErrorKind ErrAuthenticatorMismatch{"radius: authenticator mismatch"};
inline const ErrorKind ErrSharedSecretEmpty{"radius: shared secret is empty"};
inline const ErrorKind ErrPacketTooLarge{"radius: packet exceeds 4096 bytes"};
// A response's Message-Authenticator (RFC 3579 §3.2) does not verify.
inline const ErrorKind ErrMessageAuthenticatorInvalid{"radius: Message-Authenticator invalid"};

// The error of a constant kind, its text being the kind's name.
inline Error errorOf(const ErrorKind& kind) { return Error(std::string(kind.name), &kind); }

inline constexpr std::size_t kHeaderLength = 20;
inline constexpr std::size_t kMaxPacketLength = 4096;

// Packet type codes used by the codec.
enum PacketCode : std::uint8_t {
  kAccessRequest = 1,
  kAccessAccept = 2,
  kAccessReject = 3,
  kAccountingRequest = 4,
  kAccountingResponse = 5,
  kAccessChallenge = 11,
  kStatusServer = 12,
  kDisconnectRequest = 40,
  kDisconnectACK = 41,
  kDisconnectNAK = 42,
  kCoARequest = 43,
  kCoAACK = 44,
  kCoANAK = 45,
};

// Standard attribute types the codec itself handles.
inline constexpr std::int64_t kUserNameType = 1;
inline constexpr std::int64_t kUserPasswordType = 2;
inline constexpr std::int64_t kChapPasswordType = 3;
inline constexpr std::int64_t kReplyMessageType = 18;
inline constexpr std::int64_t kStateType = 24;
inline constexpr std::int64_t kChapChallengeType = 60;
inline constexpr std::int64_t kTunnelPasswordType = 69;
inline constexpr std::int64_t kMessageAuthenticatorType = 80;

using AuthenticatorOctets = std::array<std::uint8_t, 16>;

// How EncodeRequest carries the password of an Access-Request.
enum class AuthProtocol : int {
  PAP = 0,   // User-Password, hidden as RFC 2865 §5.2
  CHAP = 1,  // CHAP-Password and CHAP-Challenge, RFC 2865 §5.3
  // MS-CHAP-Challenge and MS-CHAP2-Response, RFC 2759 in RFC 2548's
  // Microsoft vendor attributes
  MSCHAPv2 = 2,
};

class Packet;

namespace packet {

// See access.hpp.
void SetPassword(Packet& packet, std::string_view password);

// Selects the CHAP response instead of PAP hiding for an Access-Request.
void SetAuthProtocol(Packet& packet, AuthProtocol protocol);

// Adds a Message-Authenticator (RFC 3579 §3.2) as the first attribute of the
// encoded request, and has DecodeResponse verify the one an answer carries.
void SetMessageAuthenticator(Packet& packet, bool enabled);

}  // namespace packet

class Packet {
 public:
  std::uint8_t Code = 0;
  std::uint8_t Identifier = 0;
  // Filled by EncodeRequest in a request; the received one in a response.
  AuthenticatorOctets Authenticator{};
  // Standard attributes and Vendor-Specific containers, in wire order.
  std::vector<AttributePtr> Attributes;
  DictionaryPtr Dict;

  // Gives the attribute the packet's dictionary and appends it; a vendor
  // attribute is appended inside a container of its own.
  void AddAttribute(AttributePtr attribute);
  // Adds the dictionary's attribute of that name with the value text. Fails
  // with "unknown attribute type '%s'" or the value's error; adds nothing then.
  Status AddAttributeByName(std::string_view name, std::string_view text);
  // Removes every top-level attribute of the type (26: every container).
  void RemoveAttributes(std::int64_t typeCode);
  // The first top-level attribute of the type, or null.
  AttributePtr GetAttribute(std::int64_t typeCode) const;
  // The Vendor-Specific containers of the vendor, in packet order.
  std::vector<std::shared_ptr<VendorSpecificAttribute>> GetVendorAttributes(
      std::int64_t vendorId) const;
  // The value text of the first attribute of that dictionary name, or "".
  std::string GetAttributeValue(std::string_view name) const;
  // "Access-Accept", "Access-Challenge", ..., or "Unknown (%d)".
  std::string TypeName() const;

  AuthProtocol GetAuthProtocol() const { return authProtocol; }
  // Whether EncodeRequest adds a Message-Authenticator.
  bool HasMessageAuthenticator() const { return messageAuthenticator; }

 private:
  friend void packet::SetPassword(Packet&, std::string_view);
  friend void packet::SetAuthProtocol(Packet&, AuthProtocol);
  friend void packet::SetMessageAuthenticator(Packet&, bool);
  friend const std::string& clearPassword(const Packet&);

  std::string password;  // clear text; hidden into the request by EncodeRequest
  AuthProtocol authProtocol = AuthProtocol::PAP;
  bool messageAuthenticator = false;
};

// The clear password EncodeRequest hides (for the codec only).
const std::string& clearPassword(const Packet& packet);

// The name of a packet type code.
std::string TypeName(std::uint8_t code);

namespace packet {

// A packet of the code with the next identifier; a null dictionary means
// DefaultDictionary().
Packet New(std::uint8_t code, DictionaryPtr dictionary);

// The low eight bits of a process-wide counter, incremented atomically:
// 1, 2, ..., 255, 0, 1, ... across all packets.
std::uint8_t NextIdentifier();

}  // namespace packet
}  // namespace talvane::radius
