// What the REST tests show of their HTTP exchanges: the records the page
// reads, and the masking of secrets in every text that leaves an operation
// other than its answer (log lines, exchange details).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/json.hpp"
#include "idpsdk/http/http.hpp"

namespace talvane {

// Replaces what stands for a secret in logs and exchange details.
inline constexpr std::string_view kSecretMask = "********";

struct HttpHeader {
  std::string Name;
  std::string Value;
};

template <class Fields>
void describe(HttpHeader& r, Fields& f) {
  f("name", r.Name);
  f("value", r.Value);
}

// One request and its answer, secrets masked.
struct HttpExchange {
  std::string Method;
  std::string URL;
  std::vector<HttpHeader> Headers;  // as sent, in order
  std::string Body;
  int64_t Status = 0;      // 0: no response arrived
  std::string StatusLine;  // "HTTP/1.1 200 OK"; empty: no response
  std::vector<HttpHeader> ResponseHeaders;
  std::string ResponseBody;  // see showAnswerBody
  int64_t ElapsedMs = 0;     // from sending to the answer's last octet
  std::string Error;         // the transport's error, empty when an answer arrived
};

template <class Fields>
void describe(HttpExchange& r, Fields& f) {
  f("method", r.Method);
  f("url", r.URL);
  f("headers", r.Headers);
  f("body", r.Body);
  f("status", r.Status);
  f("statusLine", r.StatusLine);
  f("responseHeaders", r.ResponseHeaders);
  f("responseBody", r.ResponseBody);
  f("elapsedMs", r.ElapsedMs);
  f("error", r.Error);
}

// Masks every occurrence of the given secrets (empty ones ignored), also as a
// JSON text or a form writes them, longest first so that a secret inside
// another leaves no part of the longer one.
class Redactor {
 public:
  explicit Redactor(const std::vector<std::string>& secrets);
  std::string operator()(std::string text) const;

 private:
  std::vector<std::string> secrets_;
};

std::vector<HttpHeader> headersOf(const http::Headers& headers, const Redactor& redact);

// A JSON answer re-indented by two spaces (members in their order), any other
// as it came, its secrets masked; a long one cut with a note saying how much
// was left out (after masking, so that no part of a secret is left).
std::string showAnswerBody(const std::string& body, const Redactor& redact);

}  // namespace talvane
