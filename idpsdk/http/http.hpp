// A small HTTP/1.1 client over libcurl, shared by the IdP appliance client and
// the CIAM client: one request in, one response (or an error value) out.
//
// Every request: the address's path sent as given ("." and ".." segments
// kept), no proxy (the environment's proxy variables are ignored),
// HTTP/1.1, redirects followed up to 10 times within the same origin (scheme,
// host and port; any other target is refused before anything is sent), one
// overall time limit covering connect, send, wait and reading the whole body,
// TLS 1.2 or later, verified against the system's trusted roots (read once per
// process) and the host name unless turned off. curl's own default headers
// that would change the request ("Accept: */*", a form Content-Type for
// bodies, "Expect: 100-continue") are not sent unless the caller sets them.
#pragma once

#include <chrono>
#include <cstddef>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/error.hpp"

namespace talvane::http {

// The TLS handshake failed because the peer's certificate chain or host name
// did not verify (the error also answers its own text, e.g. "SSL certificate
// problem: ...").
inline const ErrorKind kTlsVerify{"tls verification"};

// The error text of a server that speaks only TLS 1.0 or 1.1.
inline constexpr std::string_view kOutdatedTls =
    "the server offers only an outdated TLS version (1.0 or 1.1); TLS 1.2 or later is required";

// Used when a request gives no positive time limit.
inline constexpr std::chrono::milliseconds kDefaultTimeout = std::chrono::seconds(30);
inline constexpr std::size_t kDefaultMaxBodyBytes = 64u << 20;

struct Header {
  std::string name;
  std::string value;
  bool operator==(const Header&) const = default;
};
using Headers = std::vector<Header>;

// The value of the first header called `name` (ASCII case-insensitive).
std::optional<std::string> findHeader(const Headers& headers, std::string_view name);

struct Request {
  // Sent as given ("GET", "POST", "PUT", "DELETE", ...). GET and HEAD send no
  // body; any other method sends `body`, also when empty (Content-Length: 0).
  std::string method = "GET";
  // Absolute http:// or https:// address; checked with curl's URL parser.
  std::string url;
  // Sent in this order; a later header of the same name replaces nothing, so
  // give each name once. An empty value is sent as an empty header.
  Headers headers;
  std::string body;  // raw bytes
  // Overall limit; zero or negative means kDefaultTimeout.
  std::chrono::milliseconds timeout{0};
  // Off: neither the certificate chain nor the host name is checked.
  bool verifyTls = true;
  // A PEM file of CA certificates trusted besides the system's roots (a
  // private CA); a file that cannot be read or holds none fails the request
  // before anything is sent, naming the file.
  std::string caFile;
  // Tests only: a PEM file of trusted roots replacing the system's. The
  // product never sets it.
  std::string caFileForTests;
  // A longer body fails the request instead of filling memory.
  std::size_t maxBodyBytes = kDefaultMaxBodyBytes;
};

struct Response {
  int status = 0;          // 200
  std::string statusLine;  // "HTTP/1.1 200 OK", as the server sent it
  std::string reason;      // "OK", as the server sent it (may be empty)
  Headers headers;         // of the final response (after redirects), in order
  std::string body;
  std::string effectiveUrl;  // the address that answered (after redirects)
  // Set when the status line and headers arrived but reading the body failed
  // (time-out, lost connection, too long); `body` then holds what arrived.
  std::optional<Error> bodyError;

  // "200 OK" with the standard phrase when the server sent none.
  std::string statusText() const;
};

// Sends requests, keeping the connections (and TLS sessions) of this client
// alone for reuse. Safe to use from several threads at once.
class Client {
 public:
  Client();
  ~Client();
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;

  // Fails when no response arrived: bad address, DNS, connect, TLS, time-out
  // (kind kTimeout; the text says "context deadline exceeded (Client.Timeout
  // exceeded while awaiting headers)"), too many redirects, a redirect to
  // another origin ("redirect to "ADDRESS" refused: ..."; nothing is sent
  // there). The text begins like `Post "https://host:443/path": `.
  Result<Response> send(const Request& request) const;

 private:
  struct Shared;
  std::unique_ptr<Shared> shared_;
};

// The standard reason phrase of an HTTP status ("Not Found"), empty when the
// code has none.
std::string_view reasonPhrase(int status);

// --- addresses ---

struct Url {
  std::string scheme;  // "https"
  std::string host;    // "example.com", "127.0.0.1", "[::1]"
  std::string port;    // as written, may be empty
  std::string path;    // "/a/b", at least "/"
  std::string query;   // without "?", may be empty
};

// Parses an absolute address with curl's URL API; the error reads
// `parse "ADDRESS": <reason>`.
Result<Url> parseUrl(std::string_view text);

// Percent-encoding of one path segment: ASCII letters, digits and
// "-._~$&+:=@" stay, every other byte becomes %XX (upper-case hex). "/" is
// encoded, so the result is a single segment.
std::string escapePathSegment(std::string_view text);

// Percent-encoding of a query or form component (application/x-www-form-
// urlencoded): ASCII letters, digits and "-._~" stay, a blank becomes "+",
// every other byte becomes %XX.
std::string escapeQueryComponent(std::string_view text);

// "a=1&b=x+y": keys in ascending byte order, each key's values in order.
std::string encodeForm(const std::map<std::string, std::vector<std::string>>& values);

}  // namespace talvane::http
