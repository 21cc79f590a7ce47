/*
 * Sends a CoA or Disconnect request to a NAS and reports its answer. The form's request word
 * selects the packet codes, the connection fields are checked, and the packet is built from the
 * session identifiers and extra attributes; a refusal at one of these steps returns an error
 * before anything is sent. After sending, the exchange is always described in the result, and a
 * missing answer is told there and not as a failed call. An answer adds its type, whether it
 * acknowledges, and its Error-Cause in words.
 */
#include "backend/radius/dynamic_authorization.hpp"

#include <fmt/format.h>

#include <array>
#include <utility>

#include "backend/radius/connection.hpp"
#include "backend/radius/radius_operations.hpp"
#include "backend/radius/request_builder.hpp"
#include "backend/radius/sent_request.hpp"
#include "common/log.hpp"
#include "common/quote.hpp"
#include "radiuslib/packet/access.hpp"

namespace talvane {
namespace {

// Attribute types by which buildRequest recognises a session identifier in the finished packet,
// whichever field of the form it came from.
constexpr std::int64_t kFramedIpAddressType = 8;
constexpr std::int64_t kNasIpAddressType = 4;
constexpr std::int64_t kAcctSessionIdType = 44;

struct ErrorCause {
  std::uint32_t value;
  const char* words;
};

// RFC 5176 §3.5.
constexpr std::array<ErrorCause, 17> kErrorCauses{{
    {201, "Residual Session Context Removed"},
    {202, "Invalid EAP Packet (Ignored)"},
    {401, "Unsupported Attribute"},
    {402, "Missing Attribute"},
    {403, "NAS Identification Mismatch"},
    {404, "Invalid Request"},
    {405, "Unsupported Service"},
    {406, "Unsupported Extension"},
    {407, "Invalid Attribute Value"},
    {501, "Administratively Prohibited"},
    {502, "Request Not Routable (Proxy)"},
    {503, "Session Context Not Found"},
    {504, "Session Context Not Removable"},
    {505, "Other Proxy Processing Error"},
    {506, "Resources Unavailable"},
    {507, "Request Initiated"},
    {508, "Multiple Session Selection Unsupported"},
}};

// The code that goes out, the two codes that may answer it, and the name the exchange is recorded
// under.
struct RequestKind {
  std::uint8_t code, ack, nak;
  const char* name;
};

// The match is exact, so "coa" is refused as unknown.
Result<RequestKind> requestKindOf(std::string_view request) {
  if (request == "CoA") {
    return RequestKind{radius::kCoARequest, radius::kCoAACK, radius::kCoANAK, "CoA-Request"};
  }
  if (request == "Disconnect") {
    return RequestKind{radius::kDisconnectRequest, radius::kDisconnectACK, radius::kDisconnectNAK,
                       "Disconnect-Request"};
  }
  return fail(fmt::format("unknown dynamic authorization request {}: use CoA or Disconnect",
                          quote(request)));
}

// The request with its session identifiers, then the extra attributes.
Result<radius::Packet> buildRequest(const RequestKind& kind, const DynamicAuthorizationForm& form,
                                    radius::DictionaryPtr dictionary,
                                    std::vector<RadiusLeftOutAttribute>& leftOut) {
  radius::Packet request = radius::packet::New(kind.code, std::move(dictionary));
  // Points at the form's own strings without copying them; the identifiers go into the packet in
  // this order.
  const std::pair<const char*, const std::string*> identifiers[] = {
      {"User-Name", &form.Username},
      {"Acct-Session-Id", &form.AcctSessionId},
      {"Framed-IP-Address", &form.FramedIpAddress},
      {"NAS-IP-Address", &form.NasIpAddress}};
  for (const auto& [name, value] : identifiers) {
    // An empty field means the identifier was not given, so no empty attribute is sent for it.
    if (value->empty()) continue;
    if (auto added = request.AddAttributeByName(name, *value); !added) {
      // The message already names the attribute and quotes its value, so the underlying cause is
      // preferred and the outer error serves only when there is none.
      const Error& error = added.error();
      return fail(fmt::format("{} {}: {}", name, quote(*value),
                              error.cause() != nullptr ? error.cause()->text() : error.text()));
    }
  }
  addExtraAttributes(request, form.Attributes, &leftOut);
  // Looks at the packet and not at the form's fields, after the extra attributes went in. A
  // User-Name given only as an extra attribute is therefore enough.
  const bool identified = std::ranges::any_of(
      std::array{radius::kUserNameType, kAcctSessionIdType, kFramedIpAddressType,
                 kNasIpAddressType},
      [&request](std::int64_t type) { return request.GetAttribute(type) != nullptr; });
  if (!identified) {
    return fail(
        "a session identifier is required: give the User-Name, Acct-Session-Id, "
        "Framed-IP-Address or NAS-IP-Address of the session");
  }
  return request;
}

// Empty when the answer has no Error-Cause. The four octets are read high octet first: 00 00 01 f7
// is 503, which gives "Session Context Not Found (503)".
std::string errorCauseOf(const radius::Packet& answer) {
  const radius::AttributePtr cause = answer.GetAttribute(kErrorCauseType);
  if (!cause) return {};
  const radius::Octets data = cause->Data();
  // Checked before the octets are indexed below; a two-octet value reads "malformed (2 octets)".
  if (data.size() != 4) return fmt::format("malformed ({} octets)", data.size());
  return errorCauseText(static_cast<std::uint32_t>(data[0]) << 24 |
                        static_cast<std::uint32_t>(data[1]) << 16 |
                        static_cast<std::uint32_t>(data[2]) << 8 | data[3]);
}

}  // namespace

// The number is shown with the words, and a value outside the table keeps it too: 999 gives
// "Unknown (999)".
std::string errorCauseText(std::uint32_t value) {
  for (const ErrorCause& cause : kErrorCauses) {
    if (cause.value == value) return fmt::format("{} ({})", cause.words, value);
  }
  return fmt::format("Unknown ({})", value);
}

Result<DynamicAuthorizationResult> RadiusOperations::SendDynamicAuthorization(
    DynamicAuthorizationForm form) {
  log::printf("[SendDynamicAuthorization] request={} host={} port={} user={}", quote(form.Request),
              form.NasHost, form.NasPort, form.Username);
  Result<RequestKind> kind = requestKindOf(form.Request);
  Result<RadiusConnection> connection = connectionOf(form);
  std::vector<RadiusLeftOutAttribute> leftOut;
  // A placeholder failure that is never reported: it stays only when the kind or the connection
  // failed, and those are looked at first below.
  Result<radius::Packet> request = fail("");
  if (kind && connection) request = buildRequest(*kind, form, dictionary(), leftOut);
  const Error* refused = !kind         ? &kind.error()
                         : !connection ? &connection.error()
                         : !request    ? &request.error()
                                       : nullptr;
  if (refused != nullptr) {
    log::printf("[SendDynamicAuthorization] error: {}", refused->text());
    return fail(*refused);
  }

  // Set before sending, and the same choice is passed to send() below.
  radius::packet::SetMessageAuthenticator(*request, connection->MessageAuthenticator);
  radius::Client client = newRadiusClient(*connection);
  // RFC 5176 §2.3: only the request's ACK or NAK with its identifier answers it.
  client.AnswerCodes = {kind->ack, kind->nak};
  const SentRequest sent = send(client, *request, kind->name, connection->MessageAuthenticator);

  DynamicAuthorizationResult result;
  result.Exchange = sent.describe();
  // Copied here before the next line moves the list away, so the order of these two matters.
  result.Exchange.LeftOut = leftOut;
  result.LeftOut = std::move(leftOut);
  result.Error = result.Exchange.Error;
  result.Diagnosis = result.Exchange.Diagnosis;
  // Without an answer the result still carries the exchange, the left-out attributes, the error
  // and the diagnosis; the fields read from an answer are not filled in.
  if (!sent.response) {
    log::printf("[SendDynamicAuthorization] no answer: {}", result.Error);
    return result;
  }
  const radius::Packet& answer = *sent.response;
  result.Response = answer.TypeName();
  // A NAK is an answer as well: it arrives here with Acknowledged false, and the Error-Cause, when
  // present, says why.
  result.Acknowledged = answer.Code == kind->ack;
  result.ErrorCause = errorCauseOf(answer);
  result.ReplyMessage = answer.GetAttributeValue("Reply-Message");
  if (result.Exchange.Response) result.Attributes = result.Exchange.Response->Attributes;
  result.MessageAuthenticator = messageAuthenticatorOf(answer);
  log::printf("[SendDynamicAuthorization] {}{}", quote(result.Response),
              result.ErrorCause.empty() ? "" : " error-cause=" + quote(result.ErrorCause));
  return result;
}

}  // namespace talvane
