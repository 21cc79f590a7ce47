#include "backend/radius/radius_operations.hpp"

#include "backend/radius/connection.hpp"
#include "backend/radius/exchange_details.hpp"
#include "backend/radius/request_builder.hpp"
#include "common/log.hpp"
#include "common/quote.hpp"
#include "radiuslib/dictionary/default.hpp"

namespace talvane {
namespace {

// One request sent with its exchange recorded: the verified answer, or the
// failure as the operation returns it (a time-out as "request timed out: ...").
struct SentRequest {
  const char* kind;
  bool messageAuthenticator;
  std::chrono::nanoseconds timeout;
  radius::ExchangeRecord record;
  Result<radius::Packet> response;
  radius::Clock::time_point ended;

  ExchangeOutcome outcome() const {
    return {.kind = kind,
            .messageAuthenticator = messageAuthenticator,
            .timeout = timeout,
            .answer = response ? &*response : nullptr,
            .error = response ? nullptr : &response.error(),
            .ended = ended};
  }
  RadiusExchange describe() const {
    return describeExchange(record, outcome(), radius::DefaultDictionary());
  }
};

// `kind` names the request in the exchange's record.
SentRequest send(const RadiusConnection& connection, radius::Packet& request, const char* kind) {
  radius::packet::SetMessageAuthenticator(request, connection.MessageAuthenticator);
  const radius::Client client = newRadiusClient(connection);
  radius::ExchangeRecord record;
  Result<radius::Packet> response = client.Authenticate(radius::Context(), request, record);
  const radius::Clock::time_point ended = radius::Clock::now();
  if (!response && response.error().is(kTimeout)) {
    response = fail(Error::wrap("request timed out: ", std::move(response.error())));
  }
  return {
      kind, connection.MessageAuthenticator, client.Timeout, std::move(record), std::move(response),
      ended};
}

// The exchange's details; none when no attempt was made.
std::optional<RadiusExchange> detailsOf(const SentRequest& sent) {
  if (sent.record.attempts.empty()) return std::nullopt;
  return sent.describe();
}

}  // namespace

Result<RadiusResponse> RadiusOperations::Auth(AuthRequestForm form) {
  log::printf("[Auth] host={} port={} user={}", form.RadiusHost, form.Port, form.Username);
  Result<RadiusConnection> connection = connectionOf(form);
  if (!connection) {
    const Error& error = connection.error();
    if (error.is(kEmptySharedSecret)) {
      log::print("[Auth] error: shared secret is empty");
    } else {
      log::printf("[Auth] error: {}", error.text());
    }
    memory_.setExchange(std::nullopt);
    return fail(std::move(connection.error()));
  }

  radius::AttributePtr state =
      memory_.isFirstPacket(form.State) ? nullptr : memory_.getPreviousState();
  std::vector<RadiusLeftOutAttribute> leftOut;
  radius::Packet request =
      buildAccessRequest(form.Username, form.Password, form.Attributes, state, &leftOut);
  // Servers hardened against BlastRADIUS (CVE-2024-3596) silently drop
  // Access-Requests without Message-Authenticator: the preset's switch adds it.
  SentRequest sent = send(*connection, request, "Access-Request");
  if (!sent.response) {
    const Error& error = sent.response.error();
    if (error.is(kTimeout)) {
      // The log keeps the client's own words, without the wrap's prefix.
      log::printf("[Auth] timeout: {}", error.cause()->text());
    } else {
      log::printf("[Auth] error: {}", error.text());
    }
    std::optional<RadiusExchange> details = detailsOf(sent);
    if (details) details->LeftOut = std::move(leftOut);
    memory_.setExchange(std::move(details));
    return fail(std::move(sent.response.error()));
  }
  RadiusExchange details = sent.describe();
  RadiusResponse answer{sent.response->TypeName(), sent.response->GetAttributeValue("State"),
                        sent.response->GetAttributeValue("Reply-Message"), leftOut};
  if (details.Response) answer.Attributes = details.Response->Attributes;
  answer.MessageAuthenticator =
      sent.response->GetAttribute(radius::kMessageAuthenticatorType) ? "verified" : "absent";
  details.LeftOut = std::move(leftOut);
  memory_.setPreviousPacket(std::move(*sent.response), std::move(details));
  log::printf("[Auth] {}: replyMessage={} state={}", quote(answer.Response),
              quote(answer.ReplyMessage), quote(answer.State));
  return answer;
}

std::string RadiusOperations::ClearPacket() {
  memory_.clearPreviousPacket();
  return "Package Cleared!";
}

std::optional<RadiusExchange> RadiusOperations::GetRadiusExchange() const {
  return memory_.getExchange();
}

Result<RadiusProbeResult> RadiusOperations::CheckRadiusServer(RadiusProbeForm probe) {
  log::printf("[CheckRadiusServer] host={} port={}", probe.RadiusHost, probe.Port);
  const Result<RadiusConnection> connection = connectionOf(probe);
  if (!connection) {
    log::printf("[CheckRadiusServer] error: {}", connection.error().text());
    return fail(connection.error());
  }

  // The Request Authenticator of a Status-Server is random like an
  // Access-Request's (RFC 5997 §3); the connection adds Message-Authenticator.
  radius::Packet request = radius::packet::New(radius::kStatusServer, radius::DefaultDictionary());
  const SentRequest sent = send(*connection, request, "Status-Server");

  RadiusProbeResult result;
  result.Exchange = sent.describe();
  result.Reachable = sent.response.has_value();
  result.Diagnosis = result.Exchange.Diagnosis;
  result.Error = result.Exchange.Error;
  if (sent.response) {
    result.Response = sent.response->TypeName();
    if (!result.Exchange.Attempts.empty()) result.RttMs = result.Exchange.Attempts.back().RttMs;
    log::printf("[CheckRadiusServer] {} after {} ms", quote(result.Response), result.RttMs);
  } else {
    log::printf("[CheckRadiusServer] not reachable: {}", result.Error);
  }
  return result;
}

}  // namespace talvane
