/*
 * Builds the request and the signed answer that the codec benchmarks share. Both have fixed
 * contents, so that runs can be compared. The answer depends on the encoded request, which
 * acceptFor therefore produces itself before it signs a hand-written attribute list.
 */
#include "bench/radius_samples.hpp"

#include "radiuslib/packet/access.hpp"
#include "radiuslib/packet/encode.hpp"
#include "radiuslib/testing/fake_udp_server.hpp"

namespace talvane::bench {
using namespace radius;

Packet typicalRequest() {
  Packet request = packet::NewAccessRequest("alice@example.com", "c0rrect-h0rse", nullptr);
  (void)request.AddAttributeByName("NAS-IP-Address", "192.0.2.10");
  (void)request.AddAttributeByName("NAS-Port", "7");
  (void)request.AddAttributeByName("Service-Type", "Login-User");
  (void)request.AddAttributeByName("NAS-Identifier", "talvane");
  (void)request.AddAttributeByName("Calling-Station-Id", "02-00-00-00-00-01");
  return request;
}

Octets acceptFor(Packet& request, bool vendorLimits) {
  const Octets datagram = packet::EncodeRequest(request, kRadiusSecret).value();
  Octets attributes;
  // Each attribute is type, length, value, and the length counts its own two header octets: the 14
  // characters of the greeting give 16.
  auto append = [&attributes](std::initializer_list<std::uint8_t> octets) {
    attributes.insert(attributes.end(), octets);
  };
  append({18, 16, 'W', 'e', 'l', 'c', 'o', 'm', 'e', ',', ' ', 'a', 'l', 'i', 'c', 'e'});
  append({27, 6, 0, 0, 0x0e, 0x10});
  append({25, 10, 'c', 'l', 'a', 's', 's', '-', '4', '2'});
  if (vendorLimits) {
    // Here 12 is 2 header octets, 4 of vendor id and a 6-octet inner attribute, whose own length
    // again includes its header.
    append({26, 12, 0, 0, 0x37, 0x2a, 7, 6, 0, 0x0f, 0x42, 0x40});
    append({26, 12, 0, 0, 0x37, 0x2a, 8, 6, 0, 0x4c, 0x4b, 0x40});
  }
  return testkit::signedAnswer(datagram, kAccessAccept, std::move(attributes), kRadiusSecret);
}

}  // namespace talvane::bench
