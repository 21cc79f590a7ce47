// libFuzzer target for response decoding: any datagram either decodes or
// fails with an error text. Besides the octets as given, a copy whose Length
// field and Response Authenticator are made right reaches the attribute
// decoding and the Message-Authenticator check.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "radiuslib/packet/decode.hpp"
#include "radiuslib/packet/packet.hpp"

using namespace talvane::radius;

namespace {

constexpr std::string_view kSecret = "fuzzing-secret";

void decode(Bytes datagram, const Packet& request) {
  auto response = packet::DecodeResponse(datagram, kSecret, request, nullptr);
  if (!response) {
    if (response.error().text().empty()) std::abort();
    return;
  }
  (void)response->TypeName();
  for (const auto& attribute : response->Attributes) (void)attribute->String();
  for (const char* name : {"State", "Reply-Message", "Service-Type", "WISPr-Location-ID",
                           "Framed-IP-Address", "Message-Authenticator"}) {
    (void)response->GetAttributeValue(name);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Packet request = packet::New(kAccessRequest, nullptr);
  request.Authenticator = {0x0f, 0x40, 0x3f, 0x94, 0x73, 0x97, 0x80, 0x57,
                           0xbd, 0x83, 0xd5, 0xcb, 0x98, 0xf4, 0x22, 0x7a};
  packet::SetMessageAuthenticator(request, size > 1 && (data[1] & 1) != 0);

  decode(Bytes(data, size), request);

  if (size < kHeaderLength || size > kMaxPacketLength) return 0;
  Octets fixed(data, data + size);
  fixed[2] = static_cast<std::uint8_t>(size >> 8);
  fixed[3] = static_cast<std::uint8_t>(size);
  const auto authenticator = packetAuthenticator(fixed, request.Authenticator, kSecret);
  std::copy(authenticator.begin(), authenticator.end(), fixed.begin() + 4);
  decode(fixed, request);
  return 0;
}
