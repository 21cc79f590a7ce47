// One RADIUS request sent with its exchange recorded, shared by every request
// the RADIUS test sends: Access-Request, Status-Server, Accounting-Request,
// CoA-Request and Disconnect-Request.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "backend/radius/exchange_details.hpp"
#include "backend/radius/models.hpp"
#include "common/error.hpp"
#include "radiuslib/client/client.hpp"
#include "radiuslib/packet/packet.hpp"

namespace talvane {

// The verified answer, or the failure as the operation returns it (a
// time-out as "request timed out: ...").
struct SentRequest {
  const char* kind;
  bool messageAuthenticator;
  radius::ExchangeRecord record;
  Result<radius::Packet> response;
  radius::Clock::time_point ended;
  radius::DictionaryPtr dictionary;

  ExchangeOutcome outcome() const;
  RadiusExchange describe() const;
};

// Sends `request` to `port` (the client's authentication port when absent);
// `kind` names the request in the exchange's record.
SentRequest send(const radius::Client& client, radius::Packet& request, const char* kind,
                 bool messageAuthenticator, std::optional<std::int64_t> port = std::nullopt);

// The exchange's details; none when no attempt was made.
std::optional<RadiusExchange> detailsOf(const SentRequest& sent);

// "verified" when a verified answer carries a Message-Authenticator (the
// decoder checked it), "absent" otherwise.
std::string messageAuthenticatorOf(const radius::Packet& answer);

}  // namespace talvane
