// The RADIUS exchange the codec benchmarks measure: a typical Access-Request
// and the Access-Accept a RADIUS test usually gets for it.
#pragma once

#include <string_view>

#include "radiuslib/packet/packet.hpp"

namespace talvane::bench {

inline constexpr std::string_view kRadiusSecret = "bench-shared-secret";

// PAP with a one-block password and the attributes a NAS usually sends.
radius::Packet typicalRequest();

// Encodes `request` (fixing its authenticator) and answers it with an
// Access-Accept: Reply-Message, Session-Timeout and Class; `vendorLimits` adds
// two WISPr bandwidth limits, each in a Vendor-Specific attribute of its own.
radius::Octets acceptFor(radius::Packet& request, bool vendorLimits);

}  // namespace talvane::bench
