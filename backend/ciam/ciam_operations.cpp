#include "backend/ciam/ciam_operations.hpp"

#include <chrono>
#include <vector>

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
  // With an empty address neither setter runs, so both members are missing from the JSON instead
  // of being sent as empty strings.
  if (!ip.empty()) {
    body.SetClientIp(ip);
    body.SetNasIp(ip);
  }
  return body;
}

// A failed session call's error; marked unanswered when nothing was received.
Error callError(const ciam::SessionCallResult& call) {
  if (call.httpResponse) return *call.error;
  return Error::wrap("", *call.error, "", &kCiamUnanswered);
}

}  // namespace

void CiamOperations::setCaFileForTests(std::string caFile) {
  std::lock_guard lock(mu_);
  caFileForTests_ = std::move(caFile);
}

// An operation's exchanges, kept raw while it runs (its token is not known
// before the token answer is read) and masked once, when it ends: the client
// secret, the password and every token seen (in a token answer or a bearer
// header), as sent, as JSON writes them and as a form encodes them.
class CiamOperations::Recording {
 public:
  Recording(CiamOperations& ops, std::string operation, const CiamConfig& settings,
            std::string password = {})
      : ops_(ops), secrets_{settings.ClientSecret, std::move(password)} {
    exchange_.Available = true;
    exchange_.Operation = std::move(operation);
  }
  ~Recording() {
    const Redactor redact(secrets_);
    for (const auto& [request, response, elapsed] : raw_) {
      HttpExchange e;
      e.Method = request.method;
      e.URL = redact(request.url);
      e.Headers = headersOf(request.headers, redact);
      e.Body = redact(request.body);
      e.ElapsedMs = std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count();
      if (response) {
        e.Status = response->status;
        e.StatusLine = response->statusLine;
        e.ResponseHeaders = headersOf(response->headers, redact);
        e.ResponseBody = showAnswerBody(response->body, redact);
      } else {
        e.Error = redact(response.error().text());
      }
      exchange_.Exchanges.push_back(std::move(e));
    }
    std::lock_guard lock(ops_.mu_);
    ops_.exchange_ = std::move(exchange_);
  }
  Recording(const Recording&) = delete;
  Recording& operator=(const Recording&) = delete;

  void add(const http::Request& request, const Result<http::Response>& response,
           std::chrono::nanoseconds elapsed) {
    if (auto bearer = http::findHeader(request.headers, "Authorization");
        bearer && bearer->starts_with("Bearer ")) {
      secrets_.push_back(bearer->substr(7));
    }
    if (response) {
      if (auto parsed = json::parse(response->body); parsed && parsed->is_object()) {
        for (const char* key : {"access_token", "refresh_token", "id_token"}) {
          if (auto it = parsed->find(key); it != parsed->end() && it->is_string()) {
            secrets_.push_back(it->get<std::string>());
          }
        }
      }
    }
    raw_.push_back({request, response, elapsed});
  }

 private:
  struct Raw {
    http::Request request;
    Result<http::Response> response;
    std::chrono::nanoseconds elapsed;
  };
  CiamOperations& ops_;
  std::vector<std::string> secrets_;
  std::vector<Raw> raw_;
  CiamExchange exchange_;
};

std::shared_ptr<ciam::HttpClient> CiamOperations::httpClient(const CiamConfig& preset,
                                                             Recording& recording) const {
  std::shared_ptr<ciam::HttpClient> client;
  {
    std::lock_guard lock(mu_);
    client = newCiamHTTPClient(preset.CaFile, caFileForTests_);
  }
  client->observer =
      [&recording](const http::Request& request, const Result<http::Response>& response,
                   std::chrono::nanoseconds elapsed) { recording.add(request, response, elapsed); };
  return client;
}

CiamExchange CiamOperations::GetCiamExchange() const {
  std::lock_guard lock(mu_);
  return exchange_;
}

Result<std::string> CiamOperations::CiamAlive(const std::string& presetName) {
  auto preset = presets_.ciamPreset(presetName);
  if (!preset) return fail(preset.error());
  return CiamAliveWith(*preset);
}

Result<CiamSessionResult> CiamOperations::CiamCreateSession(const std::string& presetName,
                                                            CiamCreateSessionRequest request,
                                                            std::optional<std::string> token) {
  auto preset = presets_.ciamPreset(presetName);
  if (!preset) return fail(preset.error());
  return CiamCreateSessionWith(*preset, presetName, std::move(request), std::move(token));
}

Result<CiamSessionResult> CiamOperations::CiamSubmitPassword(const std::string& presetName,
                                                             const std::string& identifier,
                                                             const std::string& password) {
  auto preset = presets_.ciamPreset(presetName);
  if (!preset) return fail(preset.error());
  return CiamSubmitPasswordWith(*preset, presetName, identifier, password);
}

Result<std::string> CiamOperations::CiamAliveWith(const CiamConfig& settings) {
  Recording recording(*this, "CiamAlive", settings);
  const std::string url = ciamAliveURL(settings);
  log::printf("[CiamAlive] GET {}", url);

  http::Request request;
  request.url = url;
  auto response = httpClient(settings, recording)->Do(std::move(request));
  if (!response) {
    log::printf("[CiamAlive] error: {}", response.error().text());
    return fail(Error::wrap("", std::move(response.error()), "", &kCiamUnanswered));
  }
  // A body cut short by a read failure is shown as far as it arrived.
  std::string body = response->body;
  if (auto parsed = json::parse(body)) {
    ciam::numbersAsDoubles(*parsed);
    body = ciam::encodeJson(*parsed, 2);
  }
  return fmt::format("{} {}\n\n{}", response->status, http::reasonPhrase(response->status), body);
}

Result<CiamSessionResult> CiamOperations::CiamCreateSessionWith(const CiamConfig& settings,
                                                                std::string_view presetName,
                                                                CiamCreateSessionRequest request,
                                                                std::optional<std::string> token) {
  Recording recording(*this, "CiamCreateSession", settings);
  if (!token) {
    auto fresh = ciamGetToken(settings, httpClient(settings, recording));
    if (!fresh) return fail(fresh.error());
    token = std::move(*fresh);
  }
  const std::string ip = localAddress();
  log::printf("[CiamCreateSession] preset={} identifier={} ip={}", presetName, request.Identifier,
              ip);

  auto client = newCiamAPIClient(*token, settings, httpClient(settings, recording));
  auto created = client->RadiusAPI->CreateRadiusSession(ciam::Background())
                     .Body(createSessionBody(request.Identifier, ip))
                     .Execute();
  if (created.error) {
    log::printf("[CiamCreateSession] error: {}", created.error->text());
    return fail(callError(created));
  }
  return ciamFormatSessionResponse(created.session, *created.httpResponse);
}

Result<CiamSessionResult> CiamOperations::CiamSubmitPasswordWith(const CiamConfig& settings,
                                                                 std::string_view presetName,
                                                                 const std::string& identifier,
                                                                 const std::string& password) {
  Recording recording(*this, "CiamSubmitPassword", settings, password);
  auto token = ciamGetToken(settings, httpClient(settings, recording));
  if (!token) return fail(token.error());
  const std::string ip = localAddress();
  log::printf("[CiamSubmitPassword] preset={} identifier={} ip={}", presetName, identifier, ip);

  auto client = newCiamAPIClient(*token, settings, httpClient(settings, recording));
  auto created = client->RadiusAPI->CreateRadiusSession(ciam::Background())
                     .Body(createSessionBody(identifier, ip))
                     .Execute();
  if (created.error) {
    log::printf("[CiamSubmitPassword] create session error: {}", created.error->text());
    return fail(callError(created));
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
    return fail(callError(submitted));
  }
  return ciamFormatSessionResponse(submitted.session, *submitted.httpResponse);
}

}  // namespace talvane
