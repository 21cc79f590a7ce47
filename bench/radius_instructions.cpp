// Instruction counts of the RADIUS codec under callgrind, which are the same
// on every run where times are not: one Access-Request encoded and one
// Access-Accept with two vendor attributes decoded, in steady state:
// 100 calls of each to warm up, then 1000 of each inside the measured
// functions. Count one with
//   valgrind --tool=callgrind --toggle-collect="measuredEncode*" radius_instructions
// (or measuredDecode*) and divide the total by 1000.
#include <cstdio>

#include "radiuslib/dictionary/default.hpp"
#include "radiuslib/packet/access.hpp"
#include "radiuslib/packet/decode.hpp"
#include "radiuslib/packet/encode.hpp"
#include "radiuslib/testing/fake_udp_server.hpp"

using namespace talvane::radius;
constexpr std::string_view kSecret = "bench-shared-secret";

Packet typicalRequest() {
  Packet request = packet::NewAccessRequest("alice@example.com", "c0rrect-h0rse", nullptr);
  (void)request.AddAttributeByName("NAS-IP-Address", "192.0.2.10");
  (void)request.AddAttributeByName("NAS-Port", "7");
  (void)request.AddAttributeByName("Service-Type", "Login-User");
  (void)request.AddAttributeByName("NAS-Identifier", "talvane");
  (void)request.AddAttributeByName("Calling-Station-Id", "02-00-00-00-00-01");
  return request;
}

__attribute__((noinline)) std::size_t measuredEncode(Packet& request, int n) {
  std::size_t total = 0;
  for (int i = 0; i < n; ++i) total += packet::EncodeRequest(request, kSecret)->size();
  return total;
}

__attribute__((noinline)) std::size_t measuredDecode(const Octets& answer, const Packet& request,
                                                     const DictionaryPtr& dictionary, int n) {
  std::size_t total = 0;
  for (int i = 0; i < n; ++i) {
    total += packet::DecodeResponse(answer, kSecret, request, dictionary)->Attributes.size();
  }
  return total;
}

int main() {
  Packet request = typicalRequest();
  const Octets datagram = packet::EncodeRequest(request, kSecret).value();
  Octets attributes = {18,   16,   'W', 'e', 'l', 'c',  'o',  'm',  'e',  ',',  ' ', 'a',
                       'l',  'i',  'c', 'e', 27,  6,    0,    0,    0x0e, 0x10, 25,  10,
                       'c',  'l',  'a', 's', 's', '-',  '4',  '2',  26,   12,   0,   0,
                       0x37, 0x2a, 7,   6,   0,   0x0f, 0x42, 0x40, 26,   12,   0,   0,
                       0x37, 0x2a, 8,   6,   0,   0x4c, 0x4b, 0x40};
  const Octets answer = testkit::signedAnswer(datagram, kAccessAccept, attributes, kSecret);
  const DictionaryPtr dictionary = DefaultDictionary();
  std::size_t sink = 0;
  for (int i = 0; i < 100; ++i) {
    sink += packet::EncodeRequest(request, kSecret)->size();
    sink += packet::DecodeResponse(answer, kSecret, request, dictionary)->Attributes.size();
  }
  sink += measuredEncode(request, 1000);
  sink += measuredDecode(answer, request, dictionary, 1000);
  std::printf("%zu\n", sink);
}
