// Dynamic authorization (RFC 5176): a CoA-Request or Disconnect-Request sent
// to a NAS, the records that cross the script bridge, and the Error-Cause
// values of its NAKs by name.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "backend/radius/models.hpp"
#include "common/json.hpp"

namespace talvane {

// Error-Cause (RFC 5176 §3.5), in NAKs and some ACKs.
inline constexpr std::int64_t kErrorCauseType = 101;

// The NAS's dynamic authorization port (RFC 5176 §3.6).
inline constexpr std::string_view kDefaultDynamicAuthorizationPort = "3799";

struct DynamicAuthorizationForm {
  std::string Request;  // "CoA" or "Disconnect"
  std::string NasHost;  // "" for 127.0.0.1
  std::string NasPort;  // "" for 3799
  std::string SharedSecret;
  std::string Timeout;
  std::string Retries;
  bool MessageAuth = false;
  // The session identifiers (RFC 5176 §3); at least one is required.
  std::string Username;
  std::string AcctSessionId;
  std::string FramedIpAddress;
  std::string NasIpAddress;
  std::map<std::string, std::string> Attributes;
};

template <class Fields>
void describe(DynamicAuthorizationForm& r, Fields& f) {
  f("request", r.Request);
  f("nasHost", r.NasHost);
  f("nasPort", r.NasPort);
  f("shared_secret", r.SharedSecret, json::Secret);
  f("timeout", r.Timeout);
  f("retries", r.Retries);
  f("message_auth", r.MessageAuth);
  f("username", r.Username);
  f("acctSessionId", r.AcctSessionId);
  f("framedIpAddress", r.FramedIpAddress);
  f("nasIpAddress", r.NasIpAddress);
  f("attributes", r.Attributes);
}

// What the NAS answered, or why no usable answer came.
struct DynamicAuthorizationResult {
  // "CoA-ACK", "CoA-NAK", "Disconnect-ACK" or "Disconnect-NAK"; "" without a
  // usable answer.
  std::string Response;
  bool Acknowledged = false;  // an ACK
  // The first Error-Cause by name with its number ("Session Context Not
  // Found (503)"); "" when the answer has none.
  std::string ErrorCause;
  std::string ReplyMessage;
  std::vector<RadiusLeftOutAttribute> LeftOut;
  // Every attribute of the answer in packet order.
  std::vector<RadiusExchangeAttribute> Attributes;
  // "verified" or "absent"; "" without an answer.
  std::string MessageAuthenticator;
  std::string Error;      // "" on an answer
  std::string Diagnosis;  // "" on an answer
  RadiusExchange Exchange;
};

template <class Fields>
void describe(DynamicAuthorizationResult& r, Fields& f) {
  f("response", r.Response);
  f("acknowledged", r.Acknowledged);
  f("errorCause", r.ErrorCause);
  f("replyMessage", r.ReplyMessage);
  f("leftOut", r.LeftOut);
  f("attributes", r.Attributes);
  f("messageAuthenticator", r.MessageAuthenticator);
  f("error", r.Error);
  f("diagnosis", r.Diagnosis);
  f("exchange", r.Exchange);
}

// An Error-Cause value (RFC 5176 §3.5) in words with its number:
// "Session Context Not Found (503)", "Unknown (999)".
std::string errorCauseText(std::uint32_t value);

}  // namespace talvane
