// What the CIAM test operations build from a preset: the service addresses,
// the HTTP client, the OAuth 2.0 client-credentials token, the session API
// client, and the text of a session answer.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "backend/ciam/models.hpp"
#include "backend/presets/models.hpp"
#include "common/error.hpp"
#include "idpsdk/ciam/client.hpp"
#include "idpsdk/ciam/model_radius_session_response.hpp"
#include "idpsdk/http/http.hpp"

namespace talvane {

// Nothing usable came back from the CIAM service (unreachable, timed out, cut
// off): the text stays the transport's; an answer with an error status is not this.
inline const ErrorKind kCiamUnanswered{"no answer from the CIAM service"};

// The host as given when it begins with "https://" or "http://", else
// "https://" + host; then ":" and the port (always written).
std::string ciamBaseURL(const CiamConfig& preset);
// ciamBaseURL + "/" + tenant + "/" + workspace, "default" standing for an empty one.
std::string ciamAPIBaseURL(const CiamConfig& preset);
// ciamBaseURL + "/" + tenant (or "default") + "/system/oauth2/token".
std::string ciamTokenURL(const CiamConfig& preset);
// ciamBaseURL + "/alive".
std::string ciamAliveURL(const CiamConfig& preset);

// A new HTTP client: its own connections, no proxy, HTTP/1.1, at most 10
// seconds per request, TLS verified against the system's trusted roots and the
// CA certificates in `caFile` (tests only: against the roots in
// `caFileForTests` instead).
std::shared_ptr<ciam::HttpClient> newCiamHTTPClient(std::string caFile = {},
                                                    std::string caFileForTests = {});

// Requests an access token with the preset's client credentials (scope
// "radius"). Fails with "token request failed: %w", "failed to parse token
// response: %w", "token response contained no access_token" or "token
// request returned %d: %s". Logs the address only, never the token or secret.
Result<std::string> ciamGetToken(
    const CiamConfig& preset, std::shared_ptr<const ciam::HttpClient> client = newCiamHTTPClient());

// A session API client for the preset's API address, sending "Authorization:
// Bearer <token>" with every request.
std::unique_ptr<ciam::APIClient> newCiamAPIClient(
    const std::string& token, const CiamConfig& preset,
    std::shared_ptr<const ciam::HttpClient> client = newCiamHTTPClient());

// "<code> <standard reason phrase>\n\n<answer as JSON indented by two
// spaces>", with the answer's session ID and state (empty when unset). An
// absent answer (an empty body) is written as null.
Result<CiamSessionResult> ciamFormatSessionResponse(
    const std::optional<ciam::RadiusSessionResponse>& session, const http::Response& response);

// This machine's outgoing IPv4 address in dotted-decimal form, or "" when
// there is no route (nothing is sent to find it).
std::string localIP();

}  // namespace talvane
