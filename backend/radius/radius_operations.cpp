/*
 * Carries out the RADIUS operations of the script bridge: a login test, a server probe, a posture
 * check and the choice of dictionary. A form becomes a connection, a request is built with the
 * current dictionary, and send returns the response or error together with a record of the
 * attempts, from which the result is filled. Auth also leaves its exchange in memory_, where a
 * later Auth finds the State to continue with and GetRadiusExchange finds the details. The probe
 * and the posture check leave memory_ alone.
 */
#include "backend/radius/radius_operations.hpp"

#include <fmt/format.h>

#include <array>

#include "backend/radius/connection.hpp"
#include "backend/radius/exchange_details.hpp"
#include "backend/radius/posture.hpp"
#include "backend/radius/request_builder.hpp"
#include "backend/radius/sent_request.hpp"
#include "common/log.hpp"
#include "common/quote.hpp"
#include "radiuslib/dictionary/default.hpp"
#include "radiuslib/packet/authenticator.hpp"
#include "radiuslib/packet/mschap.hpp"

namespace talvane {
namespace {

// The probe form's connection; the operation's log names the server as
// received and why the form cannot be used.
Result<RadiusConnection> probeConnection(std::string_view operation, const RadiusProbeForm& probe) {
  // Logged before the form is checked, so a rejected form still shows its host and port. The
  // shared secret is kept out of the log.
  log::printf("[{}] host={} port={}", operation, probe.RadiusHost, probe.Port);
  Result<RadiusConnection> connection = connectionOf(probe);
  if (!connection) log::printf("[{}] error: {}", operation, connection.error().text());
  return connection;
}

// The form's authentication method; empty is PAP.
Result<radius::AuthProtocol> authProtocolOf(std::string_view method) {
  if (method.empty() || method == "PAP") return radius::AuthProtocol::PAP;
  if (method == "CHAP") return radius::AuthProtocol::CHAP;
  if (method == "MS-CHAPv2") return radius::AuthProtocol::MSCHAPv2;
  return fail(
      fmt::format("unknown authentication method {}: use PAP, CHAP or MS-CHAPv2", quote(method)));
}

// Gives the words that RadiusResponse::AuthenticatorResponse uses. Absent leaves the switch for
// the final return, which also covers a value outside the enumeration.
std::string proofText(radius::mschap::ServerProof proof) {
  switch (proof) {
    case radius::mschap::ServerProof::Matched:
      return "matched";
    case radius::mschap::ServerProof::Mismatched:
      return "mismatched";
    case radius::mschap::ServerProof::Absent:
      break;
  }
  return "absent";
}

// Reduces a sent request to what the posture check needs. The response and the mismatch error are
// looked at first; otherwise the last attempt decides, so a time-out followed by an unreachable
// port counts as Failed.
ProbeAnswer probeAnswer(const SentRequest& sent) {
  if (sent.response) return ProbeAnswer::Verified;
  const Error& error = sent.response.error();
  if (error.is(radius::ErrAuthenticatorMismatch)) return ProbeAnswer::Refused;
  // Without a recorded attempt nothing went out, and calling back() on the empty list below would
  // be undefined.
  if (sent.record.attempts.empty()) return ProbeAnswer::Failed;
  switch (sent.record.attempts.back().outcome) {
    case radius::AttemptOutcome::PortUnreachable:
    case radius::AttemptOutcome::Failed:
      return ProbeAnswer::Failed;
    case radius::AttemptOutcome::AnswerRefused:
      return ProbeAnswer::Refused;
    // The remaining outcomes, such as a time-out, mean that no usable answer came.
    default:
      return ProbeAnswer::Silent;
  }
}

}  // namespace

Result<RadiusResponse> RadiusOperations::Auth(AuthRequestForm form) {
  log::printf("[Auth] host={} port={} user={}", form.RadiusHost, form.Port, form.Username);
  Result<RadiusConnection> connection = connectionOf(form);
  Result<radius::AuthProtocol> protocol = authProtocolOf(form.AuthMethod);
  // Folds a bad method into the connection's error, so one path below handles both. If both are
  // wrong, the connection's error is reported. Past that path, *protocol and *connection hold
  // values.
  if (connection && !protocol) connection = fail(std::move(protocol.error()));
  if (!connection) {
    const Error& error = connection.error();
    if (error.is(kEmptySharedSecret)) {
      log::print("[Auth] error: shared secret is empty");
    } else {
      log::printf("[Auth] error: {}", error.text());
    }
    // Nothing was sent, so the details of an earlier request must not pass for this one's.
    memory_.setExchange(std::nullopt);
    return fail(std::move(connection.error()));
  }

  // The form's State text only selects between a first packet and a continuation. What goes into
  // the request is the attribute remembered from the earlier answer, or none.
  radius::AttributePtr state =
      memory_.isFirstPacket(form.State) ? nullptr : memory_.getPreviousState();
  std::vector<RadiusLeftOutAttribute> leftOut;
  radius::Packet request = buildAccessRequest(form.Username, form.Password, form.Attributes, state,
                                              &leftOut, dictionary());
  radius::packet::SetAuthProtocol(request, *protocol);
  // Servers hardened against BlastRADIUS (CVE-2024-3596) silently drop
  // Access-Requests without Message-Authenticator: the preset's switch adds it.
  radius::packet::SetMessageAuthenticator(request, connection->MessageAuthenticator);
  SentRequest sent = send(newRadiusClient(*connection), request, "Access-Request",
                          connection->MessageAuthenticator);
  if (!sent.response) {
    const Error& error = sent.response.error();
    if (error.is(kTimeout)) {
      // The log keeps the client's own words, without the wrap's prefix.
      log::printf("[Auth] timeout: {}", error.cause()->text());
    } else {
      log::printf("[Auth] error: {}", error.text());
    }
    // There may be no details to keep; the left-out attributes are added only when there are.
    std::optional<RadiusExchange> details = detailsOf(sent);
    if (details) details->LeftOut = std::move(leftOut);
    memory_.setExchange(std::move(details));
    // The error is moved out last, because the log and detailsOf above still read it from sent.
    return fail(std::move(sent.response.error()));
  }
  // Described while sent still owns the response, which is moved into memory_ further down.
  RadiusExchange details = sent.describe();
  const RadiusResponse answer{
      .Response = sent.response->TypeName(),
      .State = sent.response->GetAttributeValue("State"),
      .ReplyMessage = sent.response->GetAttributeValue("Reply-Message"),
      .LeftOut = leftOut,
      .Attributes =
          details.Response ? details.Response->Attributes : std::vector<RadiusExchangeAttribute>{},
      .MessageAuthenticator = messageAuthenticatorOf(*sent.response),
      .AuthenticatorResponse =
          *protocol == radius::AuthProtocol::MSCHAPv2
              ? proofText(radius::mschap::verifySuccess(request, *sent.response))
              : ""};
  // The answer already holds its own copy of the list, so the original can be moved.
  details.LeftOut = std::move(leftOut);
  // Takes the packet out of sent, so anything that reads sent.response has to come before this.
  // The packet is kept for its State, which the next Auth may need.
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

// An unusable form is returned as an error, but a server that does not answer is a normal result:
// Reachable is false, and Diagnosis and Error say why.
Result<RadiusProbeResult> RadiusOperations::CheckRadiusServer(RadiusProbeForm probe) {
  const Result<RadiusConnection> connection = probeConnection("CheckRadiusServer", probe);
  if (!connection) return fail(connection.error());

  // RFC 5997 §3: Status-Server always carries Message-Authenticator, and its
  // Request Authenticator is random like an Access-Request's.
  radius::Packet request = radius::packet::New(radius::kStatusServer, dictionary());
  radius::packet::SetMessageAuthenticator(request, true);
  const SentRequest sent = send(newRadiusClient(*connection), request, "Status-Server", true);

  RadiusProbeResult result;
  result.Exchange = sent.describe();
  result.Reachable = sent.response.has_value();
  result.Diagnosis = result.Exchange.Diagnosis;
  result.Error = result.Exchange.Error;
  if (sent.response) {
    result.Response = sent.response->TypeName();
    // The last attempt is the answered one. If the first timed out after 3000 ms and the second
    // was answered in 12 ms, RttMs is 12.
    if (!result.Exchange.Attempts.empty()) result.RttMs = result.Exchange.Attempts.back().RttMs;
    log::printf("[CheckRadiusServer] {} after {} ms", quote(result.Response), result.RttMs);
  } else {
    log::printf("[CheckRadiusServer] not reachable: {}", result.Error);
  }
  return result;
}

// Fails only for an unusable form or when no random octets can be drawn. A request that fails or
// gets no answer becomes a finding instead, so the other requests still count.
Result<RadiusPosture> RadiusOperations::CheckRadiusPosture(RadiusProbeForm probe) {
  const Result<RadiusConnection> connection = probeConnection("CheckRadiusPosture", probe);
  if (!connection) return fail(connection.error());
  const radius::Client client = newRadiusClient(*connection);
  // An Access-Request no user makes: a random password, so that a server
  // that takes it rejects it.
  std::array<std::uint8_t, 16> random{};
  if (auto drawn = radius::randomBytes(random); !drawn) return fail(std::move(drawn.error()));
  const std::string password = radius::hexOctets(random);
  // Both requests share one user name and password, so that a difference in the server's behaviour
  // can be put down to Message-Authenticator.
  const auto accessRequest = [&] {
    return buildAccessRequest("talvane-blastradius-check", password, {}, nullptr, nullptr,
                              dictionary());
  };
  radius::Packet unsigned_ = accessRequest();
  radius::Packet signed_ = accessRequest();
  radius::packet::SetMessageAuthenticator(signed_, true);
  radius::Packet status = radius::packet::New(radius::kStatusServer, dictionary());
  radius::packet::SetMessageAuthenticator(status, true);
  // Braced initialisers run from left to right, so the requests go out in this order. The indexes
  // 0, 1 and 2 below depend on it.
  const SentRequest sent[] = {send(client, unsigned_, "Access-Request", false),
                              send(client, signed_, "Access-Request", true),
                              send(client, status, "Status-Server", true)};

  PostureFacts facts{.withoutMessageAuthenticator = probeAnswer(sent[0]),
                     .withMessageAuthenticator = probeAnswer(sent[1]),
                     .statusServer = probeAnswer(sent[2])};
  // The signed request's answer is preferred and the unsigned one's is the fallback. With neither,
  // both flags stay false, and postureLines does not read them because no probe is Verified.
  const SentRequest& looked = sent[1].response ? sent[1] : sent[0];
  if (looked.response) {
    const auto& attributes = looked.response->Attributes;
    facts.answerSigned =
        looked.response->GetAttribute(radius::kMessageAuthenticatorType) != nullptr;
    facts.signatureFirst =
        !attributes.empty() && attributes.front()->Type() == radius::kMessageAuthenticatorType;
  }
  RadiusPosture posture;
  posture.Lines = postureLines(facts);
  for (const SentRequest& one : sent) {
    posture.Exchanges.push_back(one.describe());
    if (posture.Server.empty()) posture.Server = one.record.server;
  }
  // If no request recorded a server, the form's own host and port name it.
  if (posture.Server.empty()) {
    posture.Server = connection->Host + ":" + std::to_string(connection->Port);
  }
  for (const RadiusPostureLine& line : posture.Lines) {
    log::printf("[CheckRadiusPosture] {}: {}", line.Check, line.Verdict);
  }
  return posture;
}

// Every request gets its dictionary here, and the first call loads the preferred file. Concurrent
// first callers wait for that load. It is not repeated, even when there are no presets, the
// preference cannot be read or the file has an error; current() is returned in each case.
radius::DictionaryPtr RadiusOperations::dictionary() {
  std::call_once(preferenceRead_, [this] {
    if (presets_ == nullptr) return;
    const Result<std::string> path = presets_->dictionaryFile();
    if (path && !path->empty()) {
      const RadiusDictionaryState state = dictionary_.use(*path);
      if (!state.Error.empty()) log::printf("[RadiusDictionary] error: {}", state.Error);
    }
  });
  return dictionary_.current();
}

RadiusDictionaryState RadiusOperations::GetRadiusDictionary() {
  // Called for its effect: the saved file is loaded first, so the state is right even before any
  // request was made.
  dictionary();
  return dictionary_.state();
}

Result<RadiusDictionaryState> RadiusOperations::SetRadiusDictionary(std::string path) {
  // Uses up the one-time load of the saved preference, so that it cannot run after use() below.
  dictionary();
  if (presets_ != nullptr) {
    // Stored before it is loaded: if storing fails, the dictionary in use stays as it was. A file
    // that does not load remains the preference, and its fault comes back in state.Error, not as a
    // failed Result.
    if (Status stored = presets_->setDictionaryFile(path); !stored) return fail(stored.error());
  }
  RadiusDictionaryState state = dictionary_.use(path);
  log::printf("[SetRadiusDictionary] path={} names={}{}", quote(state.Path), state.Names.size(),
              state.Error.empty() ? "" : " error: " + state.Error);
  return state;
}

}  // namespace talvane
