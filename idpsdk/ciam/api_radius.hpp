// The RADIUS session operations of the CIAM service: open a session for an
// identifier, and answer its password challenge.
#pragma once

#include <optional>
#include <string>

#include "common/error.hpp"
#include "idpsdk/ciam/client.hpp"
#include "idpsdk/ciam/configuration.hpp"
#include "idpsdk/ciam/model_radius_create_session_request.hpp"
#include "idpsdk/ciam/model_radius_generic_error.hpp"
#include "idpsdk/ciam/model_radius_password_request.hpp"
#include "idpsdk/ciam/model_radius_session_response.hpp"
#include "idpsdk/http/http.hpp"

namespace talvane::ciam {

// What an executor gives. On failure `error` is set and the session answer is
// to be ignored; `apiError` is set too when the failure is the service's answer
// (status 300 or above, an unreadable 2xx body) or a server that cannot be
// found, and carries the body and error model.
struct SessionCallResult {
  std::optional<RadiusSessionResponse> session;  // absent: empty answer body
  std::optional<http::Response> httpResponse;    // absent: nothing was received
  std::optional<Error> error;
  std::optional<GenericOpenAPIError> apiError;
};

class RadiusAPIService;

class ApiCreateRadiusSessionRequest {
 public:
  ApiCreateRadiusSessionRequest(Context ctx, RadiusAPIService* service)
      : ctx_(std::move(ctx)), ApiService(service) {}
  ApiCreateRadiusSessionRequest Body(RadiusCreateSessionRequest body) const;
  SessionCallResult Execute() const;

 private:
  friend class RadiusAPIService;
  Context ctx_;
  RadiusAPIService* ApiService;
  std::optional<RadiusCreateSessionRequest> body_;
};

class ApiSubmitRadiusPasswordRequest {
 public:
  ApiSubmitRadiusPasswordRequest(Context ctx, RadiusAPIService* service, std::string sessionId)
      : ctx_(std::move(ctx)), ApiService(service), sessionId_(std::move(sessionId)) {}
  ApiSubmitRadiusPasswordRequest State(std::string state) const;
  ApiSubmitRadiusPasswordRequest Body(RadiusPasswordRequest body) const;
  SessionCallResult Execute() const;

 private:
  friend class RadiusAPIService;
  Context ctx_;
  RadiusAPIService* ApiService;
  std::string sessionId_;
  std::optional<std::string> state_;
  std::optional<RadiusPasswordRequest> body_;
};

// The service object of one APIClient.
class RadiusAPIService {
 public:
  explicit RadiusAPIService(APIClient* client) : client(client) {}

  // POST {base}/radius/v1/sessions with the body as JSON.
  ApiCreateRadiusSessionRequest CreateRadiusSession(Context ctx);
  SessionCallResult CreateRadiusSessionExecute(const ApiCreateRadiusSessionRequest& r) const;

  // POST {base}/radius/v1/sessions/{session_id}/password?state=... with the
  // body as JSON; the session ID is one percent-encoded path segment.
  ApiSubmitRadiusPasswordRequest SubmitRadiusPassword(Context ctx, std::string sessionId);
  SessionCallResult SubmitRadiusPasswordExecute(const ApiSubmitRadiusPasswordRequest& r) const;

 private:
  // Sends a prepared request and reads the answer (steps shared by both operations).
  SessionCallResult send(const http::Request& request) const;

  APIClient* client;
};

}  // namespace talvane::ciam
