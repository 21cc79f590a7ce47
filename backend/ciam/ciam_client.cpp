#include "backend/ciam/ciam_client.hpp"

#include <chrono>

#include "common/log.hpp"
#include "idpsdk/ciam/configuration.hpp"
#include "idpsdk/ciam/utils.hpp"
#include "platform/sockets.hpp"

namespace talvane {
namespace {

std::string orDefault(const std::string& segment) { return segment.empty() ? "default" : segment; }

}  // namespace

std::string ciamBaseURL(const CiamConfig& preset) {
  const std::string& host = preset.Host;
  const bool hasScheme = host.starts_with("https://") || host.starts_with("http://");
  return fmt::format("{}{}:{}", hasScheme ? "" : "https://", host, preset.Port);
}

std::string ciamAPIBaseURL(const CiamConfig& preset) {
  return fmt::format("{}/{}/{}", ciamBaseURL(preset), orDefault(preset.Tenant),
                     orDefault(preset.Workspace));
}

// The token address contains the tenant but not the workspace, unlike the API address.
std::string ciamTokenURL(const CiamConfig& preset) {
  return fmt::format("{}/{}/system/oauth2/token", ciamBaseURL(preset), orDefault(preset.Tenant));
}

std::string ciamAliveURL(const CiamConfig& preset) { return ciamBaseURL(preset) + "/alive"; }

std::shared_ptr<ciam::HttpClient> newCiamHTTPClient(std::string caFile,
                                                    std::string caFileForTests) {
  auto client = std::make_shared<ciam::HttpClient>();
  client->timeout = std::chrono::seconds(10);
  client->verifyTls = true;
  client->caFile = std::move(caFile);
  client->caFileForTests = std::move(caFileForTests);
  return client;
}

Result<std::string> ciamGetToken(const CiamConfig& preset,
                                 std::shared_ptr<const ciam::HttpClient> client) {
  const std::string url = ciamTokenURL(preset);
  log::printf("[ciamGetToken] POST {}", url);

  http::Request request;
  request.method = "POST";
  request.url = url;
  request.headers = {{"Content-Type", "application/x-www-form-urlencoded"}};
  request.body = http::encodeForm({{"client_id", {preset.ClientID}},
                                   {"client_secret", {preset.ClientSecret}},
                                   {"grant_type", {"client_credentials"}},
                                   {"scope", {"radius"}}});
  auto response = client->Do(std::move(request));
  if (!response) {
    return fail(
        Error::wrap("token request failed: ", std::move(response.error()), "", &kCiamUnanswered));
  }
  // A body cut short by a read failure is used as far as it arrived.

  if (response->status != 200) {
    return fail(fmt::format("token request returned {}: {}", response->status, response->body));
  }
  auto parsed = json::parse(response->body);
  if (!parsed) return fail(Error::wrap("failed to parse token response: ", parsed.error()));
  std::string token;
  if (!parsed->is_null()) {
    if (!parsed->is_object()) {
      return fail(Error::wrap("failed to parse token response: ",
                              json::typeError(*parsed, "tokenResponse", "")));
    }
    if (auto found = parsed->find("access_token"); found != parsed->end() && !found->is_null()) {
      if (!found->is_string()) {
        return fail(Error::wrap("failed to parse token response: ",
                                json::typeError(*found, "string", "access_token")));
      }
      token = found->get<std::string>();
    }
  }
  if (token.empty()) return fail("token response contained no access_token");
  return token;
}

std::unique_ptr<ciam::APIClient> newCiamAPIClient(const std::string& token,
                                                  const CiamConfig& preset,
                                                  std::shared_ptr<const ciam::HttpClient> client) {
  auto cfg = ciam::NewConfiguration();
  cfg->Servers = {{ciamAPIBaseURL(preset), "", {}}};
  cfg->HTTPClient = std::move(client);
  cfg->AddDefaultHeader("Authorization", "Bearer " + token);
  return ciam::NewAPIClient(std::move(cfg));
}

Result<CiamSessionResult> ciamFormatSessionResponse(
    const std::optional<ciam::RadiusSessionResponse>& session, const http::Response& response) {
  const std::string body = session ? ciam::encodeJson(ciam::Json(session->ToMap()), 2) : "null";
  CiamSessionResult result;
  // With status 200 and no session, the text is "200 OK", a blank line, then "null".
  result.Response =
      fmt::format("{} {}\n\n{}", response.status, http::reasonPhrase(response.status), body);
  if (session) {
    result.SessionID = session->GetSessionId();
    result.State = session->GetState();
  }
  return result;
}

std::string localIP() {
  // Connecting a UDP socket sends nothing: the system only picks the
  // outgoing interface and local address. Any routable address serves.
  auto peer = platform::resolveUdp("8.8.8.8", "80");
  if (!peer) return "";
  auto socket = platform::UdpSocket::connect(*peer);
  if (!socket) return "";
  return socket->localAddress().host();
}

}  // namespace talvane
