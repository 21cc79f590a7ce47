// The details of one RADIUS exchange as an administrator reads them: the
// request and the answer attribute by attribute from the octets on the wire,
// each attempt, and, when no usable answer came, one sentence naming the
// likely cause and the next step.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "backend/radius/models.hpp"
#include "common/error.hpp"
#include "radiuslib/client/client.hpp"
#include "radiuslib/packet/authenticator.hpp"
#include "radiuslib/packet/packet.hpp"

namespace talvane {

// The packet in `datagram`, attribute by attribute in wire order. Passwords
// appear only as their length, vendor attributes one per sub-attribute.
// Stops at the first element that does not fit in the datagram.
RadiusExchangePacket describeDatagram(radius::Bytes datagram,
                                      const radius::DictionaryPtr& dictionary);

// What is wrong with the framing or the attributes of an answer, in words
// ("its Length field says 40 octets, beyond the 20 octets of the datagram");
// "" when nothing is.
std::string malformation(radius::Bytes answer);

// What the caller knows of a finished exchange besides the client's record.
struct ExchangeOutcome {
  std::string kind;  // "Access-Request" or "Status-Server"
  // Whether the request carried a Message-Authenticator.
  bool messageAuthenticator = false;
  // The verified answer, or null.
  const radius::Packet* answer = nullptr;
  // The call's failure as the caller returns it (its chain names the kind),
  // or null on an answer.
  const Error* error = nullptr;
  // When the call ended.
  radius::Clock::time_point ended;
};

// The whole record of the exchange.
RadiusExchange describeExchange(const radius::ExchangeRecord& record,
                                const ExchangeOutcome& outcome,
                                const radius::DictionaryPtr& dictionary);

// One sentence naming the likely cause of a missing or unusable answer and
// the next step; "" when the answer was usable or nothing useful can be said.
std::string diagnose(const radius::ExchangeRecord& record, const ExchangeOutcome& outcome);

}  // namespace talvane
