/*
 * Turns a filled-in accounting form into an Accounting-Request, sends it and reports what came
 * back. Accounting drives the work: it resolves the connection, picks a session id if the form has
 * none, has buildAccountingRequest check the fields and encode them, then sends the packet and
 * copies the exchange into the result. Input errors end the operation as a failed Result before
 * anything is sent, while a missing or refused answer is still a successful Result with Error and
 * Diagnosis set. The anonymous-namespace helpers return a Status or Result so that the first
 * problem reaches the caller in words.
 */
#include "backend/radius/accounting.hpp"

#include <fmt/format.h>

#include <array>
#include <cctype>
#include <charconv>
#include <limits>

#include "backend/radius/connection.hpp"
#include "backend/radius/radius_operations.hpp"
#include "backend/radius/request_builder.hpp"
#include "backend/radius/sent_request.hpp"
#include "common/log.hpp"
#include "common/quote.hpp"
#include "radiuslib/packet/authenticator.hpp"

namespace talvane {
namespace {

// The length octet of an attribute counts its own type and length octets as well, so 255 - 2 = 253
// remain for the value.
constexpr std::size_t kMaxStringOctets = 253;
constexpr std::int64_t kNasIpAddressType = 4;

// A counter field: plain decimal digits up to `most`; "" is 0.
Result<std::uint64_t> counter(std::string_view text, std::string_view what, std::uint64_t most) {
  // std::from_chars reports an empty range as invalid, so the empty field has to be answered
  // before it.
  if (text.empty()) return 0;
  std::uint64_t number = 0;
  const char* end = text.data() + text.size();
  const auto [stop, problem] = std::from_chars(text.data(), end, number);
  // Three separate refusals: no digits or more than 64 bits ("-1", "18446744073709551616"),
  // something after the digits ("12x"), and a value that fits 64 bits but exceeds `most`.
  if (problem != std::errc() || stop != end || number > most) {
    return fail(fmt::format("{} must be a whole number from 0 to {}: {}", what, most, quote(text)));
  }
  return number;
}

Status addByName(radius::Packet& request, std::string_view name, std::string_view value) {
  if (auto added = request.AddAttributeByName(name, value); !added) {
    return fail(fmt::format("{} {}: {}", name, quote(value), added.error().text()));
  }
  return {};
}

// Counts octets, not characters, so a UTF-8 name reaches the limit with fewer than 253 letters.
Status addText(radius::Packet& request, std::string_view name, std::string_view value) {
  if (value.size() > kMaxStringOctets) {
    return fail(fmt::format("{} is {} octets long, more than the {} an attribute holds", name,
                            value.size(), kMaxStringOctets));
  }
  return addByName(request, name, value);
}

// An octet counter as its low 32 bits and, when above 2^32-1, the
// Gigawords attribute of the bits above.
Status addOctets(radius::Packet& request, std::string_view name, std::string_view gigawords,
                 std::uint64_t octets) {
  // 4294967301 is 2^32 + 5: the mask leaves 5 for the counter and the shift gives 1 for the
  // Gigawords. At 4294967295 the shift gives 0 and the counter goes alone.
  if (auto status = addByName(request, name, std::to_string(octets & 0xffffffffu)); !status) {
    return status;
  }
  if (octets >> 32 == 0) return {};
  return addByName(request, gigawords, std::to_string(octets >> 32));
}

}  // namespace

// Eight random octets give the 16 digits, two for each octet. A failing random source is passed on
// as an error; no weaker id takes its place.
Result<std::string> newAccountingSessionId() {
  std::array<std::uint8_t, 8> random{};
  if (auto drawn = radius::randomBytes(random); !drawn) return fail(std::move(drawn.error()));
  std::string id = radius::hexOctets(random);
  // std::toupper is undefined for negative values other than EOF, hence the cast through unsigned
  // char.
  for (char& c : id) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return id;
}

// Checks status, session id and NAS before the packet is created, then adds attributes in a fixed
// order, which decides which error a form with several mistakes reports. On failure the partly
// filled packet is dropped with the function's return.
Result<radius::Packet> buildAccountingRequest(const AccountingRequestForm& form,
                                              std::vector<RadiusLeftOutAttribute>* leftOut,
                                              radius::DictionaryPtr dictionary) {
  const std::string_view status = form.StatusType;
  const bool stop = status == "Stop";
  const bool counted = stop || status == "Interim-Update";
  if (!counted && status != "Start") {
    return fail(fmt::format("unknown accounting status {}: use Start, Interim-Update or Stop",
                            quote(status)));
  }
  // Accounting fills in an empty id before it gets here; a direct caller has to do the same.
  if (form.SessionId.empty()) return fail("the Acct-Session-Id cannot be empty");
  // RFC 2866 §4.1: an Accounting-Request names its NAS by one or both.
  if (form.NasIpAddress.empty() && form.NasIdentifier.empty()) {
    return fail("a NAS-IP-Address or a NAS-Identifier is required");
  }
  radius::Packet request = radius::packet::New(radius::kAccountingRequest, std::move(dictionary));
  // An empty optional field adds no attribute at all, rather than one with an empty value.
  const auto add = [&](std::string_view name, const std::string& value) -> Status {
    return value.empty() ? Status{} : addText(request, name, value);
  };
  // The braced list runs all four calls, left to right, before the loop looks at the first status.
  // The attributes are therefore added in list order, and the first failure in that order is the
  // one returned.
  for (Status added :
       {addByName(request, "Acct-Status-Type", status), add("Acct-Session-Id", form.SessionId),
        add("User-Name", form.Username), add("NAS-Identifier", form.NasIdentifier)}) {
    if (!added) return fail(std::move(added.error()));
  }
  if (!form.NasIpAddress.empty()) {
    // An IPv6 text parses too, as 16 octets that an ipaddr attribute cannot hold.
    const Status added = addByName(request, "NAS-IP-Address", form.NasIpAddress);
    // Reads the attribute back to judge its encoded size. This must stay ahead of the extra
    // attributes, so that the NAS-IP-Address found is the one just added.
    const radius::AttributePtr nas = request.GetAttribute(kNasIpAddressType);
    if (!added || !nas || nas->Data().size() != 4) {
      return fail(fmt::format("NAS-IP-Address must be an IPv4 address such as 192.0.2.1: {}",
                              quote(form.NasIpAddress)));
    }
  }
  if (counted) {
    constexpr std::uint64_t kMost32 = std::numeric_limits<std::uint32_t>::max();
    constexpr std::uint64_t kMost64 = std::numeric_limits<std::uint64_t>::max();
    // All three counters are parsed before any is added. Session time has no Gigawords
    // counterpart, so its limit is 2^32 - 1, while the octet counters may use all 64 bits.
    auto time = counter(form.SessionTime, "the session time in seconds", kMost32);
    if (!time) return fail(std::move(time.error()));
    auto input = counter(form.InputOctets, "the input octets", kMost64);
    if (!input) return fail(std::move(input.error()));
    auto output = counter(form.OutputOctets, "the output octets", kMost64);
    if (!output) return fail(std::move(output.error()));
    for (Status added :
         {addByName(request, "Acct-Session-Time", std::to_string(*time)),
          addOctets(request, "Acct-Input-Octets", "Acct-Input-Gigawords", *input),
          addOctets(request, "Acct-Output-Octets", "Acct-Output-Gigawords", *output)}) {
      if (!added) return fail(std::move(added.error()));
    }
  }
  if (stop) {
    const std::string cause = form.TerminateCause.empty() ? "User-Request" : form.TerminateCause;
    if (Status added = addByName(request, "Acct-Terminate-Cause", cause); !added) {
      return fail(
          fmt::format("unknown terminate cause {}: use a name such as User-Request or "
                      "Idle-Timeout, or a number",
                      quote(cause)));
    }
  }
  // Runs after the form's own fields and returns no status: an extra attribute that cannot be used
  // is reported through `leftOut`, and the request still goes out.
  addExtraAttributes(request, form.Attributes, leftOut);
  return request;
}

// Takes the form by value because it may write a new session id into it; the caller's form stays
// as it was.
Result<RadiusAccountingResult> RadiusOperations::Accounting(AccountingRequestForm form) {
  // Logged before an id is made, so an empty SessionId shows as empty here; a made one appears in
  // the log line of the answer.
  log::printf("[Accounting] host={} port={} status={} session={} user={}", form.RadiusHost,
              form.Port, form.StatusType, quote(form.SessionId), form.Username);
  const auto refuse = [](Error error) -> Result<RadiusAccountingResult> {
    log::printf("[Accounting] error: {}", error.text());
    return fail(std::move(error));
  };
  Result<RadiusConnection> connection = connectionOf(form);
  if (!connection) return refuse(std::move(connection.error()));
  if (form.SessionId.empty()) {
    auto id = newAccountingSessionId();
    if (!id) return refuse(std::move(id.error()));
    form.SessionId = std::move(*id);
  }
  // The result copies the id after it is settled, so the caller learns a generated one even if the
  // server stays silent.
  RadiusAccountingResult result{.StatusType = form.StatusType, .SessionId = form.SessionId};
  Result<radius::Packet> request = buildAccountingRequest(form, &result.LeftOut, dictionary());
  if (!request) return refuse(std::move(request.error()));
  radius::packet::SetMessageAuthenticator(*request, connection->MessageAuthenticator);

  const SentRequest sent = send(newRadiusClient(*connection), *request, "Accounting-Request",
                                connection->MessageAuthenticator, connection->Port);
  result.Exchange = detailsOf(sent);
  if (result.Exchange) {
    result.Exchange->LeftOut = result.LeftOut;
    result.Diagnosis = result.Exchange->Diagnosis;
  }
  // Exchange and Diagnosis are filled in above this return on purpose: a request without an answer
  // needs them most.
  if (!sent.response) {
    result.Error = sent.response.error().text();
    log::printf("[Accounting] no answer: {}", result.Error);
    return result;
  }
  // Answered rests on verification, not on the code: a correctly signed Access-Accept also counts,
  // and Response and Diagnosis show that it was the wrong kind.
  result.Answered = true;
  result.Response = sent.response->TypeName();
  if (result.Exchange && result.Exchange->Response) {
    result.Attributes = result.Exchange->Response->Attributes;
  }
  result.MessageAuthenticator = messageAuthenticatorOf(*sent.response);
  log::printf("[Accounting] {} for session {}", quote(result.Response), quote(result.SessionId));
  return result;
}

}  // namespace talvane
