#include "radiuslib/packet/decode.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "radiuslib/attribute/codec.hpp"
#include "radiuslib/attribute/framing.hpp"
#include "radiuslib/dictionary/default.hpp"

namespace talvane::radius::packet {
namespace {

std::unexpected<Error> invalid(const ErrorKind& kind, std::string detail) {
  return fail(Error::wrap("", errorOf(kind), ": " + detail));
}

// RFC 3579 §3.2: HMAC-MD5 over the answer with the request authenticator in
// place of its own and the attribute's value zeroed. The answer to a request
// whose authenticator is a digest (Accounting-Request, CoA-Request,
// Disconnect-Request) may also carry one computed over 16 zero octets there,
// as FreeRADIUS computes it.
Status verifyMessageAuthenticator(Bytes data, const framing::Element& attribute,
                                  std::string_view secret, const Packet& request) {
  if (attribute.value.size() != 16) {
    return invalid(ErrMessageAuthenticatorInvalid,
                   fmt::format("length {}", attribute.value.size() + 2));
  }
  Octets copy(data.begin(), data.end());
  std::fill_n(copy.begin() + attribute.offset + 2, 16, 0);
  const auto matches = [&](const AuthenticatorOctets& authenticator) {
    std::ranges::copy(authenticator, copy.begin() + 4);
    return std::ranges::equal(hmacMd5(secret, copy), attribute.value);
  };
  const bool digestRequest = request.Code == kAccountingRequest ||
                             request.Code == kDisconnectRequest || request.Code == kCoARequest;
  if (!matches(request.Authenticator) && !(digestRequest && matches({}))) {
    return invalid(ErrMessageAuthenticatorInvalid, "HMAC-MD5 mismatch");
  }
  return {};
}

// DecodeResponse's checks and decoding, into a packet the caller made.
Status decodeInto(Packet& response, Bytes data, std::string_view secret, const Packet& request,
                  DictionaryPtr dictionary) {
  if (secret.empty()) return fail(errorOf(ErrSharedSecretEmpty));
  if (!dictionary) dictionary = DefaultDictionary();
  if (data.size() < kHeaderLength) {
    return invalid(ErrInvalidPacket, fmt::format("packet too short: {} bytes", data.size()));
  }
  const std::size_t declared = *framing::declaredLength(data);
  if (declared != data.size()) {
    return invalid(ErrInvalidPacket,
                   fmt::format("declared length {} != actual length {}", declared, data.size()));
  }
  const AuthenticatorOctets expected = packetAuthenticator(data, request.Authenticator, secret);
  if (!std::ranges::equal(expected, data.subspan(4, 16))) {
    return invalid(ErrAuthenticatorMismatch, "response authenticator invalid");
  }

  response.Code = data[0];
  response.Identifier = data[1];
  std::ranges::copy(data.subspan(4, 16), response.Authenticator.begin());

  auto attributes = attribute::DecodeAll(data, kHeaderLength, dictionary);
  if (!attributes) return invalid(ErrMalformedAttribute, attributes.error().text());
  response.Attributes = std::move(*attributes);
  response.Dict = std::move(dictionary);  // the attributes keep shares of their own

  // Verified whenever present, whether or not the request carried one: RFC
  // 3579 §3.2 has a packet whose Message-Authenticator fails discarded.
  for (const framing::Element& element : framing::elements(data, kHeaderLength).elements) {
    if (element.type == kMessageAuthenticatorType) {
      return verifyMessageAuthenticator(data, element, secret, request);
    }
  }
  return {};
}

}  // namespace

Result<Packet> DecodeResponse(Bytes data, std::string_view secret, const Packet& request,
                              DictionaryPtr dictionary) {
  // Decoded in place, so that the one packet returned is never moved.
  Result<Packet> result(std::in_place);
  if (auto status = decodeInto(*result, data, secret, request, std::move(dictionary)); !status) {
    result = fail(std::move(status.error()));
  }
  return result;
}

}  // namespace talvane::radius::packet
