// The signed JSON transport of the IdP appliance's REST API: builds, signs,
// sends and reads one request per call of Get or Post.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "common/error.hpp"
#include "common/json.hpp"
#include "idpsdk/apierror/apierror.hpp"
#include "idpsdk/http/http.hpp"

namespace talvane::vqaccess::client {

// One request as it went out and how it ended, for diagnostics. The body and
// the string to sign are as sent: they may hold secrets of the caller.
struct RequestTrace {
  std::string Method;
  std::string URL;
  http::Headers Headers;
  std::string Body;
  std::string StringToSign;
  std::string RequestID;
  int Status = 0;          // 0: no response arrived
  std::string StatusLine;  // "HTTP/1.1 200 OK", as the appliance sent it
  http::Headers ResponseHeaders;
  std::string ResponseBody;             // as far as it arrived
  std::chrono::nanoseconds Elapsed{0};  // from sending to the answer's last octet
};
using RequestObserver = std::function<void(const RequestTrace&)>;

struct Config {
  std::string AppID;
  std::string AppKey;  // hexadecimal
  std::string Host;    // as it goes into the address: an IPv6 literal in brackets
  std::int64_t Port = 0;
  bool UseSSL = false;
  bool SelfSigned = false;  // accept any certificate for any host name
  std::string Realm;
  bool IsLegacyIdP = false;             // date in "X-VQ-Date" instead of "X-VQ-Ext-Date"
  std::string RequestID;                // fixed request ID; empty: a new one per request
  std::chrono::nanoseconds Timeout{0};  // zero or negative: 30 seconds

  // A PEM file of CA certificates trusted besides the system's roots.
  std::string CAFile;
  // Tests only: a PEM file of roots trusted instead of the system's.
  std::string CAFileForTests;
  // Called after every request that was sent (also when it failed).
  RequestObserver Observer;

  // "https://host:443" ("http" when UseSSL is off); the port is always
  // written, the host exactly as stored.
  std::string baseURL() const;
};

// The HTTP client of a transport: the connections and the settings every
// request of it gets.
struct HTTPClient {
  std::shared_ptr<const http::Client> transport;
  std::chrono::milliseconds timeout{0};
  bool verifyTls = true;
  std::string caFile;
  std::string caFileForTests;
};

// A request ready to send, with the text its signature covers.
struct SignedRequest {
  http::Request HTTP;
  std::string StringToSign;
};

// Fills a response record from the answer's JSON; null: no record.
using Decoder = std::function<Status(const json::Json&)>;

class Client {
 public:
  Client() = default;
  Client(Config cfg, HTTPClient httpClient)
      : cfg(std::move(cfg)), httpClient(std::move(httpClient)) {}

  const Config& config() const { return cfg; }

  // GET of `path` (appended to the base address); fills `out` from a
  // non-empty 2xx JSON answer. Errors: build errors as they are, everything
  // later as an APIError (Error::as<apierror::APIError>()).
  template <class Response>
  Status Get(std::string_view path, Response* out) const {
    return get(path, decoderFor(out));
  }

  // POST of `record` as compact JSON (no body when null).
  template <class Request, class Response>
  Status Post(std::string_view path, const Request* record, Response* out) const {
    if (record == nullptr) return post(path, std::nullopt, decoderFor(out));
    return post(path, json::dump(json::toJson(*record)), decoderFor(out));
  }

  // The fixed request ID, else a new one.
  std::string resolveRequestID() const;
  Result<SignedRequest> buildRequest(std::string_view method, std::string_view path,
                                     std::string_view body) const;
  Status doWithHTTPClient(const HTTPClient& client, const SignedRequest& request,
                          const Decoder& decode) const;
  // doWithHTTPClient with this transport's own HTTP client.
  Status doRequest(const SignedRequest& request, const Decoder& decode) const;

 private:
  template <class Response>
  static Decoder decoderFor(Response* out) {
    if (out == nullptr) return nullptr;
    return [out](const json::Json& value) { return json::fromJson(value, *out); };
  }
  Status get(std::string_view path, const Decoder& decode) const;
  Status post(std::string_view path, std::optional<std::string> body, const Decoder& decode) const;

  Config cfg;
  HTTPClient httpClient;
};

// Checks AppID, AppKey and Host (in this order, first failure only) and makes
// a transport with an HTTP client of its own.
Result<Client> New(Config cfg);

}  // namespace talvane::vqaccess::client
