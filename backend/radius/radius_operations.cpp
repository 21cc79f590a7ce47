#include "backend/radius/radius_operations.hpp"

#include "backend/radius/exchange_details.hpp"
#include "backend/radius/request_builder.hpp"
#include "common/log.hpp"
#include "common/quote.hpp"
#include "radiuslib/dictionary/default.hpp"

namespace talvane {
namespace {

// The exchange's details; none when no attempt was made.
std::optional<RadiusExchange> detailsOf(const radius::ExchangeRecord& record,
                                        const ExchangeOutcome& outcome) {
  if (record.attempts.empty()) return std::nullopt;
  return describeExchange(record, outcome, radius::DefaultDictionary());
}

}  // namespace

Result<RadiusResponse> RadiusOperations::Auth(AuthRequestForm form) {
  log::printf("[Auth] host={} port={} user={}", form.RadiusHost, form.Port, form.Username);
  prepareValues(form);
  if (form.SharedSecret.empty()) {
    log::print("[Auth] error: shared secret is empty");
    memory_.setExchange(std::nullopt);
    return fail("shared secret cannot be empty");
  }

  radius::AttributePtr state =
      memory_.isFirstPacket(form.State) ? nullptr : memory_.getPreviousState();
  radius::Packet request = buildAccessRequest(form.Username, form.Password, form.Attributes, state);
  // Servers hardened against BlastRADIUS (CVE-2024-3596) silently drop
  // Access-Requests without Message-Authenticator.
  radius::packet::SetMessageAuthenticator(request, form.MessageAuth);
  const radius::Client client = newRadiusClient(form);
  radius::ExchangeRecord record;
  auto response = client.Authenticate(radius::Context(), request, record);
  ExchangeOutcome outcome{.kind = "Access-Request",
                          .messageAuthenticator = form.MessageAuth,
                          .timeout = client.Timeout,
                          .answer = nullptr,
                          .error = nullptr,
                          .ended = radius::Clock::now()};
  if (!response) {
    Error error = std::move(response.error());
    if (error.is(kTimeout)) {
      log::printf("[Auth] timeout: {}", error.text());
      error = Error::wrap("request timed out: ", std::move(error));
    } else {
      log::printf("[Auth] error: {}", error.text());
    }
    outcome.error = &error;
    memory_.setExchange(detailsOf(record, outcome));
    return fail(std::move(error));
  }
  RadiusResponse answer{response->TypeName(), response->GetAttributeValue("State"),
                        response->GetAttributeValue("Reply-Message")};
  outcome.answer = &*response;
  RadiusExchange details = describeExchange(record, outcome, radius::DefaultDictionary());
  memory_.setPreviousPacket(std::move(*response), std::move(details));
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
  AuthRequestForm form;
  form.RadiusHost = std::move(probe.RadiusHost);
  form.Port = std::move(probe.Port);
  form.SharedSecret = std::move(probe.SharedSecret);
  form.Timeout = std::move(probe.Timeout);
  form.Retries = std::move(probe.Retries);
  prepareValues(form);
  const char* invalid = nullptr;
  if (form.SharedSecret.empty()) {
    invalid = "shared secret cannot be empty";
  } else if (const std::int64_t port = portInt(form); port < 1 || port > 65535) {
    invalid = "port must be a number from 1 to 65535";
  } else if (timeoutInt(form) < 1) {
    invalid = "time-out must be a whole number of seconds, at least 1";
  } else if (retriesInt(form) < 1) {
    invalid = "retries must be a whole number, at least 1";
  }
  if (invalid != nullptr) {
    log::printf("[CheckRadiusServer] error: {}", invalid);
    return fail(invalid);
  }

  // RFC 5997 §3: Status-Server always carries Message-Authenticator, and its
  // Request Authenticator is random like an Access-Request's.
  radius::Packet request = radius::packet::New(radius::kStatusServer, radius::DefaultDictionary());
  radius::packet::SetMessageAuthenticator(request, true);
  const radius::Client client = newRadiusClient(form);
  radius::ExchangeRecord record;
  auto response = client.Authenticate(radius::Context(), request, record);
  ExchangeOutcome outcome{.kind = "Status-Server",
                          .messageAuthenticator = true,
                          .timeout = client.Timeout,
                          .answer = nullptr,
                          .error = nullptr,
                          .ended = radius::Clock::now()};
  std::optional<Error> error;
  if (response) {
    outcome.answer = &*response;
  } else {
    error = std::move(response.error());
    if (error->is(kTimeout)) error = Error::wrap("request timed out: ", std::move(*error));
    outcome.error = &*error;
  }

  RadiusProbeResult result;
  result.Exchange = describeExchange(record, outcome, radius::DefaultDictionary());
  result.Reachable = response.has_value();
  result.Diagnosis = result.Exchange.Diagnosis;
  result.Error = result.Exchange.Error;
  if (response) {
    result.Response = response->TypeName();
    if (!result.Exchange.Attempts.empty()) result.RttMs = result.Exchange.Attempts.back().RttMs;
    log::printf("[CheckRadiusServer] {} after {} ms", quote(result.Response), result.RttMs);
  } else {
    log::printf("[CheckRadiusServer] not reachable: {}", result.Error);
  }
  return result;
}

}  // namespace talvane
