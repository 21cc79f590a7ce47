/*
 * Builds a signed HTTP request from a method, path and body, sends it and turns the outcome into a
 * Status. New checks the configuration and copies its transport settings into an HTTPClient; get
 * and post then run through buildRequest, doRequest and doWithHTTPClient. Failures while building
 * keep their own error, whereas a failure from the send onwards becomes an APIError with the HTTP
 * status, or 0 when no response came. The signature covers the date, path and body, so these must
 * not change once buildRequest has signed them.
 */
#include "idpsdk/client/client.hpp"

#include <fmt/format.h>

#include "idpsdk/client/hmac.hpp"
#include "idpsdk/client/request_id.hpp"
#include "idpsdk/internal/timeutil/timeutil.hpp"

namespace talvane::vqaccess::client {
namespace {

// The cause stays empty when the status code itself is the failure, as for a non-2xx answer.
apierror::APIError apiError(int status, std::string message,
                            std::optional<talvane::Error> cause = std::nullopt) {
  apierror::APIError e;
  e.StatusCode = status;
  e.Message = std::move(message);
  e.Cause = std::move(cause);
  return e;
}

}  // namespace

std::string Config::baseURL() const {
  return fmt::format("{}://{}:{}", UseSSL ? "https" : "http", Host, Port);
}

Result<Client> New(Config cfg) {
  if (cfg.AppID.empty()) return fail("client.New: AppID must not be empty");
  if (cfg.AppKey.empty()) return fail("client.New: AppKey must not be empty");
  if (cfg.Host.empty()) return fail("client.New: Host must not be empty");
  HTTPClient httpClient;
  httpClient.transport = std::make_shared<const http::Client>();
  // Rounds up so that a tiny positive timeout does not become 0, which http::Client would replace
  // by its default: 1 ns gives 1 ms, 1.5 ms gives 2 ms.
  httpClient.timeout = cfg.Timeout.count() > 0
                           ? std::chrono::ceil<std::chrono::milliseconds>(cfg.Timeout)
                           : std::chrono::milliseconds(http::kDefaultTimeout);
  httpClient.verifyTls = !cfg.SelfSigned;
  httpClient.caFile = cfg.CAFile;
  httpClient.caFileForTests = cfg.CAFileForTests;
  return Client(std::move(cfg), std::move(httpClient));
}

std::string Client::resolveRequestID() const {
  return cfg.RequestID.empty() ? NewRequestID() : cfg.RequestID;
}

Result<SignedRequest> Client::buildRequest(std::string_view method, std::string_view path,
                                           std::string_view body) const {
  // Taken once, because the date that is signed and the date header must be the same text.
  const std::string date = timeutil::Timestamp();
  auto auth = BuildAuthHeader(cfg.AppID, cfg.AppKey, method, path, cfg.IsLegacyIdP, body, date);
  if (!auth) return fail(Error::wrap("client: failed to build auth header: ", auth.error()));

  SignedRequest out;
  out.StringToSign = std::move(auth->StringToSign);
  http::Request& request = out.HTTP;
  request.method = std::string(method);
  request.url = cfg.baseURL() + std::string(path);
  // Parsed for the error alone: a malformed address, such as one with port -1, fails here as a
  // build error and not later as an APIError.
  if (auto url = http::parseUrl(request.url); !url) {
    return fail(Error::wrap("client: failed to create HTTP request: ", url.error()));
  }
  request.body = std::string(body);
  request.headers = {
      {"Authorization", std::move(auth->Authorization)},
      {auth->DateHeader, std::move(auth->Date)},
      {"Content-Type", "application/json"},
      {"Accept", "application/json"},
      {"X-Request-ID", resolveRequestID()},
  };
  return out;
}

Status Client::doWithHTTPClient(const HTTPClient& client, const SignedRequest& signedRequest,
                                const Decoder& decode) const {
  // A copy, so that the signed request stays as built while this client's settings are filled in.
  http::Request request = signedRequest.HTTP;
  request.timeout = client.timeout;
  request.verifyTls = client.verifyTls;
  request.caFile = client.caFile;
  request.caFileForTests = client.caFileForTests;
  const std::string where = fmt::format("{} {}", request.method, request.url);

  const auto start = std::chrono::steady_clock::now();
  auto response = client.transport ? client.transport->send(request)
                                   : Result<http::Response>(fail("no HTTP client"));
  // Called before the outcome is judged, so the observer sees failures too. It runs on the calling
  // thread, and its running time adds to the call's.
  if (cfg.Observer) {
    RequestTrace trace;
    trace.Method = request.method;
    trace.URL = request.url;
    trace.Headers = request.headers;
    trace.Body = request.body;
    trace.StringToSign = signedRequest.StringToSign;
    trace.RequestID = http::findHeader(request.headers, "X-Request-ID").value_or("");
    if (response) {
      trace.Status = response->status;
      trace.StatusLine = response->statusLine;
      trace.ResponseHeaders = response->headers;
      trace.ResponseBody = response->body;
    }
    trace.Elapsed = std::chrono::steady_clock::now() - start;
    cfg.Observer(trace);
  }

  if (!response) return fail(apiError(0, where + ": request failed", response.error()).toError());
  // Tested before the status range, so a 500 whose body broke off is reported as a read failure
  // that still carries status 500.
  if (response->bodyError) {
    return fail(
        apiError(response->status, where + ": failed to read response body", *response->bodyError)
            .toError());
  }
  // A 3xx can arrive here as well: http::Client hands back a redirect that names no target.
  if (response->status < 200 || response->status > 299) {
    return fail(
        apiError(response->status, fmt::format("{}: non-2xx response: {}", where, response->body))
            .toError());
  }
  // An empty body is a success even when a record is wanted; the record then keeps its old values,
  // as after a 204.
  if (!decode || response->body.empty()) return {};
  auto parsed = json::parse(response->body);
  Status status = parsed ? decode(*parsed) : Status(fail(parsed.error()));
  if (!status) {
    return fail(
        apiError(response->status, where + ": failed to decode response JSON", status.error())
            .toError());
  }
  return {};
}

Status Client::doRequest(const SignedRequest& request, const Decoder& decode) const {
  return doWithHTTPClient(httpClient, request, decode);
}

Status Client::get(std::string_view path, const Decoder& decode) const {
  auto request = buildRequest("GET", path, {});
  if (!request) return fail(request.error());
  return doRequest(*request, decode);
}

Status Client::post(std::string_view path, std::optional<std::string> body,
                    const Decoder& decode) const {
  // A missing body and an empty one are signed and sent alike.
  auto request = buildRequest("POST", path, body.value_or(""));
  if (!request) return fail(request.error());
  return doRequest(*request, decode);
}

}  // namespace talvane::vqaccess::client
