// Accounting (RFC 2866): the records of the Accounting operation and the
// building of its Accounting-Request from the form the interface fills in.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "backend/radius/models.hpp"
#include "common/error.hpp"
#include "common/json.hpp"
#include "radiuslib/dictionary/dictionary.hpp"
#include "radiuslib/packet/packet.hpp"

namespace talvane {

struct AccountingRequestForm {
  std::string StatusType;  // "Start", "Interim-Update" or "Stop"
  std::string SessionId;   // Acct-Session-Id; a new one is made when empty
  std::string Username;    // User-Name, left out when empty
  std::string NasIpAddress;
  std::string NasIdentifier;
  // Interim-Update and Stop only: decimal texts, "" for 0. The octet
  // counters go up to 2^64-1, the part above 2^32-1 in the Gigawords
  // attributes (RFC 2869 §5.1, §5.2).
  std::string SessionTime;
  std::string InputOctets;
  std::string OutputOctets;
  // Stop only: a dictionary name ("User-Request", the default) or a number.
  std::string TerminateCause;
  std::string RadiusHost;
  std::string Port;  // the accounting port, 1813 when empty
  std::string SharedSecret;
  std::string Timeout;
  std::string Retries;
  bool MessageAuth = false;
  std::map<std::string, std::string> Attributes;
};

template <class Fields>
void describe(AccountingRequestForm& r, Fields& f) {
  f("statusType", r.StatusType);
  f("sessionId", r.SessionId);
  f("username", r.Username);
  f("nasIpAddress", r.NasIpAddress);
  f("nasIdentifier", r.NasIdentifier);
  f("sessionTime", r.SessionTime);
  f("inputOctets", r.InputOctets);
  f("outputOctets", r.OutputOctets);
  f("terminateCause", r.TerminateCause);
  f("radiusHost", r.RadiusHost);
  f("port", r.Port);
  f("shared_secret", r.SharedSecret, json::Secret);
  f("timeout", r.Timeout);
  f("retries", r.Retries);
  f("message_auth", r.MessageAuth);
  f("attributes", r.Attributes);
}

// What one Accounting-Request did. A server that does not answer, or whose
// answer does not verify, is a result with its error and diagnosis; only bad
// input fails the operation.
struct RadiusAccountingResult {
  bool Answered = false;  // a verified answer came back
  std::string Response;   // its code name ("Accounting-Response"), "" when none
  std::string StatusType;
  std::string SessionId;  // the Acct-Session-Id sent
  std::vector<RadiusLeftOutAttribute> LeftOut;
  std::vector<RadiusExchangeAttribute> Attributes;  // of the answer, in wire order
  // "verified" when the answer carried a Message-Authenticator, "absent"
  // otherwise; "" without an answer.
  std::string MessageAuthenticator;
  std::string Error;
  std::string Diagnosis;
  std::optional<RadiusExchange> Exchange;  // none when nothing was sent
};

template <class Fields>
void describe(RadiusAccountingResult& r, Fields& f) {
  f("answered", r.Answered);
  f("response", r.Response);
  f("statusType", r.StatusType);
  f("sessionId", r.SessionId);
  f("leftOut", r.LeftOut);
  f("attributes", r.Attributes);
  f("messageAuthenticator", r.MessageAuthenticator);
  f("error", r.Error);
  f("diagnosis", r.Diagnosis);
  f("exchange", r.Exchange);
}

// The accounting port a preset or form without one takes.
inline constexpr std::string_view kDefaultAccountingPort = "1813";

// A new Acct-Session-Id: 16 upper-case hexadecimal digits from the
// cryptographic random source.
Result<std::string> newAccountingSessionId();

// The Accounting-Request of the form (its session id already chosen), the
// extra attributes last, typed by `dictionary`; the form's errors in words.
Result<radius::Packet> buildAccountingRequest(const AccountingRequestForm& form,
                                              std::vector<RadiusLeftOutAttribute>* leftOut,
                                              radius::DictionaryPtr dictionary);

}  // namespace talvane
