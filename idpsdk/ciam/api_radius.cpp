/*
 * Carries out the two RADIUS session operations in builder style. The service hands out a request
 * object that points back to it, Body and State return filled copies, and Execute gives the
 * request to the matching executor. The executor finds the server, checks the required parts and
 * prepares the HTTP request; send then performs it and sorts the answer into session, error and
 * error model. Failures before an answer arrives leave httpResponse unset.
 */
#include "idpsdk/ciam/api_radius.hpp"

namespace talvane::ciam {
namespace {

constexpr std::string_view kSessionsPath = "/radius/v1/sessions";

// Gives a result with the error alone. The server lookup adds apiError to it; missing parameters
// and transport failures leave it unset.
SessionCallResult failed(Error error) {
  SessionCallResult result;
  result.error = std::move(error);
  return result;
}

// Header parameters of both operations: JSON in, JSON out.
HeaderParams jsonHeaders() {
  HeaderParams headers;
  const std::vector<std::string> types = {"application/json"};
  // An empty selection leaves the header out instead of sending it with an empty value.
  if (auto type = selectHeaderContentType(types); !type.empty()) headers["Content-Type"] = type;
  if (auto accept = selectHeaderAccept(types); !accept.empty()) headers["Accept"] = accept;
  return headers;
}

// "HTTP/1.1 404 Not Found" -> "404 Not Found".
std::string statusWithoutProtocol(const http::Response& response) {
  std::string_view line = response.statusLine;
  if (line.starts_with("HTTP/")) {
    // A line with a protocol but no space, such as "HTTP/1.1", leaves nothing, and the status text
    // is used instead.
    size_t space = line.find(' ');
    line = space == std::string_view::npos ? std::string_view() : line.substr(space + 1);
  }
  if (line.empty()) return response.statusText();
  return std::string(line);
}

// A missing header is passed to the decoder as an empty type.
std::string contentTypeOf(const http::Response& response) {
  return http::findHeader(response.headers, "Content-Type").value_or("");
}

}  // namespace

// Changes a copy, so a partly filled request can serve as a template for several calls. The
// returned object must be used, because this one stays as it was.
ApiCreateRadiusSessionRequest ApiCreateRadiusSessionRequest::Body(
    RadiusCreateSessionRequest body) const {
  ApiCreateRadiusSessionRequest next = *this;
  next.body_ = std::move(body);
  return next;
}

// The request holds a plain pointer to the service, which must still exist when this runs.
SessionCallResult ApiCreateRadiusSessionRequest::Execute() const {
  return ApiService->CreateRadiusSessionExecute(*this);
}

// An empty state counts as given: it passes the required check and is sent as "state=".
ApiSubmitRadiusPasswordRequest ApiSubmitRadiusPasswordRequest::State(std::string state) const {
  ApiSubmitRadiusPasswordRequest next = *this;
  next.state_ = std::move(state);
  return next;
}

ApiSubmitRadiusPasswordRequest ApiSubmitRadiusPasswordRequest::Body(
    RadiusPasswordRequest body) const {
  ApiSubmitRadiusPasswordRequest next = *this;
  next.body_ = std::move(body);
  return next;
}

SessionCallResult ApiSubmitRadiusPasswordRequest::Execute() const {
  return ApiService->SubmitRadiusPasswordExecute(*this);
}

ApiCreateRadiusSessionRequest RadiusAPIService::CreateRadiusSession(Context ctx) {
  return ApiCreateRadiusSessionRequest(std::move(ctx), this);
}

ApiSubmitRadiusPasswordRequest RadiusAPIService::SubmitRadiusPassword(Context ctx,
                                                                      std::string sessionId) {
  return ApiSubmitRadiusPasswordRequest(std::move(ctx), this, std::move(sessionId));
}

SessionCallResult RadiusAPIService::CreateRadiusSessionExecute(
    const ApiCreateRadiusSessionRequest& r) const {
  // The server is looked up before the body is checked, so with both wrong the caller sees the
  // server error. The operation name is part of the lookup.
  auto base =
      client->GetConfig().ServerURLWithContext(&r.ctx_, "RadiusAPIService.CreateRadiusSession");
  if (!base) {
    SessionCallResult result = failed(base.error());
    result.apiError = GenericOpenAPIError(base.error().text());
    return result;
  }
  const std::string path = *base + std::string(kSessionsPath);
  if (!r.body_) return failed(reportError("body is required and must be specified"));

  // The request gets its own copy of the body, which leaves r intact for another Execute.
  const RequestBody body = std::make_shared<const RadiusCreateSessionRequest>(*r.body_);
  auto request = client->prepareRequest(&r.ctx_, path, "POST", &body, jsonHeaders(), {}, {});
  if (!request) return failed(request.error());
  return send(*request);
}

SessionCallResult RadiusAPIService::SubmitRadiusPasswordExecute(
    const ApiSubmitRadiusPasswordRequest& r) const {
  auto base =
      client->GetConfig().ServerURLWithContext(&r.ctx_, "RadiusAPIService.SubmitRadiusPassword");
  if (!base) {
    SessionCallResult result = failed(base.error());
    result.apiError = GenericOpenAPIError(base.error().text());
    return result;
  }
  std::string path = *base + std::string(kSessionsPath) + "/{session_id}/password";
  const std::string segment =
      http::escapePathSegment(parameterValueToString(Json(r.sessionId_), "sessionId"));
  // The search resumes behind the inserted segment, so inserted text is not scanned again. It
  // covers the whole path including the server's base URL, so a placeholder there is filled too.
  for (size_t pos = path.find("{session_id}"); pos != std::string::npos;
       pos = path.find("{session_id}", pos + segment.size())) {
    path.replace(pos, std::string_view("{session_id}").size(), segment);
  }
  // State is checked first, so a request that lacks both reports the state.
  if (!r.state_) return failed(reportError("state is required and must be specified"));
  if (!r.body_) return failed(reportError("body is required and must be specified"));

  Values query;
  // The query uses form encoding, unlike the path: "sp ace" becomes "sp+ace" here but "sp%20ace"
  // as a session ID.
  parameterAddToHeaderOrQuery(query, "state", Json(*r.state_), "", "");
  const RequestBody body = std::make_shared<const RadiusPasswordRequest>(*r.body_);
  auto request = client->prepareRequest(&r.ctx_, path, "POST", &body, jsonHeaders(), query, {});
  if (!request) return failed(request.error());
  return send(*request);
}

SessionCallResult RadiusAPIService::send(const http::Request& request) const {
  auto response = client->callAPI(request);
  if (!response) return failed(response.error());

  SessionCallResult result;
  result.httpResponse = std::move(*response);
  // Refers to the response already stored in the result, so it must follow the move above.
  const http::Response& answer = *result.httpResponse;
  // The body could not be read in full, so nothing is decoded; the response stays available to the
  // caller.
  if (answer.bodyError) {
    result.error = *answer.bodyError;
    return result;
  }

  // Redirects count as failures too. Only 400 and 404 have an error model; other statuses keep the
  // status text and the raw body.
  if (answer.status >= 300) {
    GenericOpenAPIError apiError(statusWithoutProtocol(answer), answer.body);
    if (answer.status == 400 || answer.status == 404) {
      auto model = std::make_shared<RadiusGenericError>();
      if (auto s = client->decode(*model, answer.body, contentTypeOf(answer)); !s) {
        // The decoder's message replaces the status text: a 400 with an HTML body reports
        // "undefined response type", and the body is kept.
        apiError = GenericOpenAPIError(s.error().text(), answer.body);
      } else {
        const std::string status = statusWithoutProtocol(answer);
        apiError = GenericOpenAPIError(formatErrorMessage(status, model.get()), answer.body, model);
      }
    }
    // The text must be read before apiError is moved away on the next line.
    result.error = Error(apiError.Error());
    result.apiError = std::move(apiError);
    return result;
  }

  if (answer.body.empty()) return result;  // no session answer, no failure
  RadiusSessionResponse session;
  if (auto s = client->decode(session, answer.body, contentTypeOf(answer)); !s) {
    // Whatever was decoded before the failure is handed over as well; the error decides whether it
    // counts.
    result.session = std::move(session);
    result.error = s.error();
    result.apiError = GenericOpenAPIError(s.error().text(), answer.body);
    return result;
  }
  result.session = std::move(session);
  return result;
}

}  // namespace talvane::ciam
