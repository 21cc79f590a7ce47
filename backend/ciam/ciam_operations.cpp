#include "backend/ciam/ciam_operations.hpp"

#include "common/log.hpp"
#include "common/quote.hpp"
#include "idpsdk/ciam/api_radius.hpp"
#include "idpsdk/ciam/utils.hpp"

namespace talvane {
namespace {

// The create-session body: identifier, protocol "pap", and the local address
// as client and NAS address when there is one.
ciam::RadiusCreateSessionRequest createSessionBody(const std::string& identifier,
                                                   const std::string& ip) {
  ciam::RadiusCreateSessionRequest body = ciam::NewRadiusCreateSessionRequest(identifier);
  body.SetProtocol("pap");
  if (!ip.empty()) {
    body.SetClientIp(ip);
    body.SetNasIp(ip);
  }
  return body;
}

}  // namespace

void CiamOperations::setCaFileForTests(std::string caFile) {
  std::lock_guard lock(mu_);
  caFileForTests_ = std::move(caFile);
}

std::shared_ptr<ciam::HttpClient> CiamOperations::httpClient() const {
  std::lock_guard lock(mu_);
  return newCiamHTTPClient(caFileForTests_);
}

Result<std::string> CiamOperations::CiamAlive(const std::string& presetName) {
  auto preset = presets_.ciamPreset(presetName);
  if (!preset) return fail(preset.error());
  const std::string url = ciamAliveURL(*preset);
  log::printf("[CiamAlive] GET {}", url);

  http::Request request;
  request.url = url;
  auto response = httpClient()->Do(std::move(request));
  if (!response) {
    log::printf("[CiamAlive] error: {}", response.error().text());
    return fail(response.error());
  }
  // A body cut short by a read failure is shown as far as it arrived.
  std::string body = response->body;
  if (auto parsed = json::parse(body)) {
    ciam::numbersAsDoubles(*parsed);
    body = ciam::encodeJson(*parsed, 2);
  }
  return fmt::format("{} {}\n\n{}", response->status, http::reasonPhrase(response->status), body);
}

Result<CiamSessionResult> CiamOperations::CiamCreateSession(const std::string& presetName,
                                                            CiamCreateSessionRequest request,
                                                            std::optional<std::string> token) {
  auto preset = presets_.ciamPreset(presetName);
  if (!preset) return fail(preset.error());
  if (!token) {
    auto fresh = ciamGetToken(*preset, httpClient());
    if (!fresh) return fail(fresh.error());
    token = std::move(*fresh);
  }
  const std::string ip = localAddress();
  log::printf("[CiamCreateSession] preset={} identifier={} ip={}", presetName, request.Identifier,
              ip);

  auto client = newCiamAPIClient(*token, *preset, httpClient());
  auto created = client->RadiusAPI->CreateRadiusSession(ciam::Background())
                     .Body(createSessionBody(request.Identifier, ip))
                     .Execute();
  if (created.error) {
    log::printf("[CiamCreateSession] error: {}", created.error->text());
    return fail(*created.error);
  }
  return ciamFormatSessionResponse(created.session, *created.httpResponse);
}

Result<CiamSessionResult> CiamOperations::CiamSubmitPassword(const std::string& presetName,
                                                             const std::string& identifier,
                                                             const std::string& password) {
  auto preset = presets_.ciamPreset(presetName);
  if (!preset) return fail(preset.error());
  auto token = ciamGetToken(*preset, httpClient());
  if (!token) return fail(token.error());
  const std::string ip = localAddress();
  log::printf("[CiamSubmitPassword] preset={} identifier={} ip={}", presetName, identifier, ip);

  auto client = newCiamAPIClient(*token, *preset, httpClient());
  auto created = client->RadiusAPI->CreateRadiusSession(ciam::Background())
                     .Body(createSessionBody(identifier, ip))
                     .Execute();
  if (created.error) {
    log::printf("[CiamSubmitPassword] create session error: {}", created.error->text());
    return fail(*created.error);
  }

  const ciam::RadiusSessionResponse session =
      created.session.value_or(ciam::RadiusSessionResponse());
  const std::string action = session.GetChallenge().GetAction();
  if (action != "prompt_password") {
    // The session just created is left open; the service lets it expire.
    return fail(fmt::format("unexpected challenge action: {}", quote(action)));
  }

  const std::string sessionId = session.GetSessionId();
  log::printf("[CiamSubmitPassword] submitting password for session={}", sessionId);
  auto submitted = client->RadiusAPI->SubmitRadiusPassword(ciam::Background(), sessionId)
                       .State(session.GetState())
                       .Body(ciam::NewRadiusPasswordRequest(password))
                       .Execute();
  if (submitted.error) {
    log::printf("[CiamSubmitPassword] submit password error: {}", submitted.error->text());
    return fail(*submitted.error);
  }
  return ciamFormatSessionResponse(submitted.session, *submitted.httpResponse);
}

}  // namespace talvane
