// Records of the IdP appliance tests that cross the script bridge. JSON keys
// are fixed: the page relies on them. The answers are the appliance client's
// own records (idpsdk/model/response).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "backend/exchange/http_exchange.hpp"
#include "common/json.hpp"

namespace talvane {

// The argument of every IdP operation.
struct RequestForm {
  std::string ApplianceHost;
  std::string Realm;
  std::string AppID;
  std::string AppKey;
  std::string Timeout;  // seconds, decimal text
  std::string Username;
  std::string Password;  // ValidatePassword, and the YubiKey's one-time password
  std::string Pin;
  std::string OTP;
  std::string FactorID;  // accepted, not used
  std::string CaFile;    // the preset's private CA file, empty for none
};

template <class Fields>
void describe(RequestForm& r, Fields& f) {
  f("applianceHost", r.ApplianceHost);
  f("realm", r.Realm);
  f("appId", r.AppID);
  f("appKey", r.AppKey, json::Secret);
  f("timeout", r.Timeout);
  f("username", r.Username);
  f("password", r.Password, json::Secret);
  f("pin", r.Pin, json::Secret);
  f("otp", r.OTP, json::Secret);
  f("factorId", r.FactorID);
  f("caFile", r.CaFile, json::Omit::IfEmpty);
}

// What the last IdP operation sent and how it ended, for the page's request
// details. Secrets of the form are masked wherever they would appear.
struct IdpRequestDetails {
  bool Available = false;  // false: no request went out (yet, or for the last operation)
  std::string Operation;   // "ValidatePassword"
  std::string Method;
  std::string URL;
  std::vector<HttpHeader> Headers;  // as sent, in order
  std::string Body;
  std::string StringToSign;  // line feeds as they are
  std::string RequestID;
  int64_t Status = 0;                       // 0: no response arrived
  std::string StatusLine;                   // "HTTP/1.1 200 OK"; empty: no response
  std::vector<HttpHeader> ResponseHeaders;  // as received, in order
  std::string ResponseBody;  // JSON re-indented, else as text; a long one cut with a note
  int64_t ElapsedMs = 0;     // from sending to the answer's last octet
  std::string Error;         // the operation's error text, empty on success
};

template <class Fields>
void describe(IdpRequestDetails& r, Fields& f) {
  f("available", r.Available);
  f("operation", r.Operation);
  f("method", r.Method);
  f("url", r.URL);
  f("headers", r.Headers);
  f("body", r.Body);
  f("stringToSign", r.StringToSign);
  f("requestId", r.RequestID);
  f("status", r.Status);
  f("statusLine", r.StatusLine);
  f("responseHeaders", r.ResponseHeaders);
  f("responseBody", r.ResponseBody);
  f("elapsedMs", r.ElapsedMs);
  f("error", r.Error);
}

}  // namespace talvane
