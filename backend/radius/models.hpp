// Records of the RADIUS test that cross the script bridge. JSON keys are
// fixed: the page relies on them (three of them are snake case).
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "common/json.hpp"

namespace talvane {

struct AuthRequestForm {
  std::string Username;
  std::string Password;
  std::string State;
  std::string RadiusHost;
  std::string Port;
  std::string SharedSecret;
  std::string Timeout;
  std::string Retries;
  bool MessageAuth = false;
  std::string ResponseInput;
  std::map<std::string, std::string> Attributes;
  // "PAP" (also when empty), "CHAP" or "MS-CHAPv2".
  std::string AuthMethod;
};

template <class Fields>
void describe(AuthRequestForm& r, Fields& f) {
  f("username", r.Username);
  f("password", r.Password, json::Secret);
  f("state", r.State);
  f("radiusHost", r.RadiusHost);
  f("port", r.Port);
  f("shared_secret", r.SharedSecret, json::Secret);
  f("timeout", r.Timeout);
  f("retries", r.Retries);
  f("message_auth", r.MessageAuth);
  f("response_input", r.ResponseInput);
  f("attributes", r.Attributes);
  f("authMethod", r.AuthMethod);
}

// One attribute of a request or answer as the exchange details show it.
struct RadiusExchangeAttribute {
  std::string Name;    // dictionary name; "" when unknown
  std::string Vendor;  // vendor name of a vendor attribute, "" otherwise or unknown
  int64_t VendorId = 0;
  int64_t Type = 0;  // for a vendor attribute, its type in the vendor's space
  // Text as the dictionary types it; passwords only as "hidden, N octets";
  // raw octets as "0x" and lower-case hexadecimal.
  std::string Value;
  int64_t Length = 0;  // octets on the wire, type and length octets included
};

template <class Fields>
void describe(RadiusExchangeAttribute& r, Fields& f) {
  f("name", r.Name);
  f("vendor", r.Vendor);
  f("vendorId", r.VendorId);
  f("type", r.Type);
  f("value", r.Value);
  f("length", r.Length);
}

// An extra attribute of the form that the request went without.
struct RadiusLeftOutAttribute {
  std::string Name;    // as the form gave it
  std::string Reason;  // "the dictionary has no attribute of this name"
};

template <class Fields>
void describe(RadiusLeftOutAttribute& r, Fields& f) {
  f("name", r.Name);
  f("reason", r.Reason);
}

// The dictionary file the preferences name and what became of it.
struct RadiusDictionaryState {
  std::string Path;  // "" for none: the built-in dictionary alone
  // Why the file did not load ("dictionary.cisco:12: unknown type \"float\""),
  // "" when it loaded or none is set.
  std::string Error;
  // The names the file adds that can be sent as extra attributes, in the
  // order read.
  std::vector<std::string> Names;
  // A dictionary the machine has ("/usr/share/freeradius/dictionary"), or "".
  std::string Hint;
};

template <class Fields>
void describe(RadiusDictionaryState& r, Fields& f) {
  f("path", r.Path);
  f("error", r.Error);
  f("names", r.Names);
  f("hint", r.Hint);
}

struct RadiusResponse {
  std::string Response;
  std::string State;
  std::string ReplyMessage;
  // The form's extra attributes the request went without, in the form's order.
  std::vector<RadiusLeftOutAttribute> LeftOut;
  // Every attribute of the answer in packet order, as the exchange details
  // show it, Reply-Message and State included.
  std::vector<RadiusExchangeAttribute> Attributes;
  // "verified" when the answer carried a Message-Authenticator (an answer
  // whose one fails is discarded), "absent" otherwise.
  std::string MessageAuthenticator;
  // MS-CHAPv2 only: whether the answer's MS-CHAP2-Success proves the server
  // knew the password, "matched" or "mismatched", or "absent" without one;
  // "" for PAP and CHAP.
  std::string AuthenticatorResponse;
};

template <class Fields>
void describe(RadiusResponse& r, Fields& f) {
  f("response", r.Response);
  f("state", r.State);
  f("replyMessage", r.ReplyMessage);
  f("leftOut", r.LeftOut);
  f("attributes", r.Attributes);
  f("messageAuthenticator", r.MessageAuthenticator);
  f("authenticatorResponse", r.AuthenticatorResponse);
}

struct RadiusExchangePacket {
  std::string Code;  // "Access-Accept"
  int64_t CodeNumber = 0;
  int64_t Identifier = 0;
  int64_t Length = 0;                               // octets on the wire
  std::vector<RadiusExchangeAttribute> Attributes;  // in wire order
  // The datagram as it went, in lower-case hexadecimal: a User-Password only
  // as its hidden octets.
  std::string Hex;
};

template <class Fields>
void describe(RadiusExchangePacket& r, Fields& f) {
  f("code", r.Code);
  f("codeNumber", r.CodeNumber);
  f("identifier", r.Identifier);
  f("length", r.Length);
  f("attributes", r.Attributes);
  f("hex", r.Hex);
}

struct RadiusExchangeAttempt {
  int64_t Number = 0;    // 1-based
  double StartedMs = 0;  // after the first attempt's start
  // "answered", "timed out", "port unreachable", "answer refused", "answer discarded", "failed"
  std::string Outcome;
  std::string Detail;  // why an answer was refused or discarded, or the socket failure
  double RttMs = 0;    // until the answer, the time-out or the failure
};

template <class Fields>
void describe(RadiusExchangeAttempt& r, Fields& f) {
  f("number", r.Number);
  f("startedMs", r.StartedMs);
  f("outcome", r.Outcome);
  f("detail", r.Detail);
  f("rttMs", r.RttMs);
}

// What one RADIUS request did: the request as sent, each attempt and the
// usable answer, or why there was none. Holds neither the secret nor the
// password.
struct RadiusExchange {
  std::string Kind;    // "Access-Request" or "Status-Server"
  std::string Server;  // "127.0.0.1:1812", "[::1]:1812"
  RadiusExchangePacket Request;
  std::vector<RadiusExchangeAttempt> Attempts;
  std::optional<RadiusExchangePacket> Response;  // none without a usable answer
  double TotalMs = 0;
  std::string Error;      // the call's error text, "" on an answer
  std::string Diagnosis;  // one sentence; "" when the answer was usable
  // The form's extra attributes the request went without.
  std::vector<RadiusLeftOutAttribute> LeftOut;
  // The last datagram received when it was refused or discarded, in
  // lower-case hexadecimal; "" when none came or it was the answer.
  std::string UnusedAnswerHex;
};

template <class Fields>
void describe(RadiusExchange& r, Fields& f) {
  f("kind", r.Kind);
  f("server", r.Server);
  f("request", r.Request);
  f("attempts", r.Attempts);
  f("response", r.Response);
  f("totalMs", r.TotalMs);
  f("error", r.Error);
  f("diagnosis", r.Diagnosis);
  f("leftOut", r.LeftOut);
  f("unusedAnswerHex", r.UnusedAnswerHex);
}

// The server probe's form: the connection fields of the RADIUS form.
struct RadiusProbeForm {
  std::string RadiusHost;
  std::string Port;
  std::string SharedSecret;
  std::string Timeout;
  std::string Retries;
};

template <class Fields>
void describe(RadiusProbeForm& r, Fields& f) {
  f("radiusHost", r.RadiusHost);
  f("port", r.Port);
  f("shared_secret", r.SharedSecret, json::Secret);
  f("timeout", r.Timeout);
  f("retries", r.Retries);
}

struct RadiusProbeResult {
  bool Reachable = false;  // a verified answer came back
  std::string Response;    // its code name, "" when none
  double RttMs = 0;        // of the answered attempt
  std::string Diagnosis;
  std::string Error;
  RadiusExchange Exchange;
};

template <class Fields>
void describe(RadiusProbeResult& r, Fields& f) {
  f("reachable", r.Reachable);
  f("response", r.Response);
  f("rttMs", r.RttMs);
  f("diagnosis", r.Diagnosis);
  f("error", r.Error);
  f("exchange", r.Exchange);
}

// One finding of the BlastRADIUS check.
struct RadiusPostureLine {
  std::string Check;    // what was asked, "Access-Request without Message-Authenticator"
  std::string Verdict;  // "ok", "exposed", "warning" or "unknown"
  std::string Text;     // what was seen and the next step, one sentence
};

template <class Fields>
void describe(RadiusPostureLine& r, Fields& f) {
  f("check", r.Check);
  f("verdict", r.Verdict);
  f("text", r.Text);
}

// The BlastRADIUS posture of the preset's server for this client, and the
// exchanges it took. Holds neither the secret nor a password.
struct RadiusPosture {
  std::string Server;
  std::vector<RadiusPostureLine> Lines;
  std::vector<RadiusExchange> Exchanges;  // in the order sent
};

template <class Fields>
void describe(RadiusPosture& r, Fields& f) {
  f("server", r.Server);
  f("lines", r.Lines);
  f("exchanges", r.Exchanges);
}

}  // namespace talvane
