#include "backend/radius/exchange_details.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <initializer_list>

#include "backend/radius/dictionary_setting.hpp"
#include "backend/radius/dynamic_authorization.hpp"
#include "common/quote.hpp"
#include "radiuslib/attribute/attribute.hpp"
#include "radiuslib/attribute/codec.hpp"
#include "radiuslib/attribute/framed.hpp"
#include "radiuslib/attribute/framing.hpp"
#include "radiuslib/attribute/vendor.hpp"
#include "radiuslib/dictionary/value_text.hpp"
#include "radiuslib/packet/mschap.hpp"

namespace talvane {
namespace {

using radius::Bytes;

std::string hexValue(Bytes value) { return "0x" + radius::hexOctets(value); }

std::string hidden(std::size_t octets) { return fmt::format("hidden, {} octets", octets); }

// The value as the dictionary types it; raw octets, and values whose length
// does not fit their type, in hexadecimal.
std::string valueText(const radius::DictionaryPtr& dictionary, std::int64_t vendorId,
                      std::int64_t type, Bytes value) {
  const radius::AttributeTypePtr entry =
      dictionary ? dictionary->VendorAttributeByCode(vendorId, type) : nullptr;
  if (!entry) return hexValue(value);
  const auto typed = [&] {
    auto attribute = radius::attribute::New(dictionary, vendorId, type);
    attribute->SetData(radius::Octets(value.begin(), value.end()));
    return attribute->Value();
  };
  switch (radius::valueKindOf(entry->TypeName)) {
    case radius::ValueKind::String:
      return radius::values::printable(value) ? std::string(value.begin(), value.end())
                                              : hexValue(value);
    case radius::ValueKind::Integer:
      return value.size() == 4 ? typed() : hexValue(value);
    case radius::ValueKind::Address:
      if ((entry->TypeName == "ipaddr" && value.size() == 4) ||
          (entry->TypeName == "ipv6addr" && value.size() == 16)) {
        return typed();
      }
      return hexValue(value);
    case radius::ValueKind::Octets:
      break;
  }
  return hexValue(value);
}

RadiusExchangeAttribute standardAttribute(const radius::DictionaryPtr& dictionary,
                                          std::uint8_t type, Bytes value) {
  RadiusExchangeAttribute out;
  out.Type = type;
  out.Length = static_cast<std::int64_t>(value.size() + 2);
  if (dictionary) {
    if (auto entry = dictionary->AttributeByCode(type)) out.Name = entry->Name;
  }
  switch (type) {
    case radius::kUserPasswordType:
    case radius::kChapPasswordType:
    case radius::kTunnelPasswordType:
      out.Value = hidden(value.size());
      break;
    case radius::kMessageAuthenticatorType:
      out.Value = hexValue(value);
      break;
    case kErrorCauseType:  // RFC 5176 §3.5: by name, whatever the dictionary knows
      out.Value = value.size() == 4
                      ? errorCauseText(static_cast<std::uint32_t>(value[0]) << 24 |
                                       static_cast<std::uint32_t>(value[1]) << 16 |
                                       static_cast<std::uint32_t>(value[2]) << 8 | value[3])
                      : hexValue(value);
      break;
    default:
      out.Value = valueText(dictionary, radius::kStandardVendor, type, value);
  }
  return out;
}

// The sub-attributes of a Vendor-Specific value (RFC 2865 §5.26).
void appendVendorAttributes(const radius::DictionaryPtr& dictionary,
                            const radius::framing::VendorSpecific& container,
                            std::vector<RadiusExchangeAttribute>& out) {
  const std::int64_t vendorId = container.vendorId;
  const std::string vendor = dictionary ? dictionary->VendorName(vendorId) : "";
  for (const radius::framing::Element& sub : container.subAttributes) {
    RadiusExchangeAttribute attribute;
    if (dictionary) {
      if (auto entry = dictionary->VendorAttributeByCode(vendorId, sub.type))
        attribute.Name = entry->Name;
    }
    attribute.Vendor = vendor;
    attribute.VendorId = vendorId;
    attribute.Type = sub.type;
    // The MS-CHAP responses are digests of the password hash.
    const bool secret = vendorId == radius::mschap::kMicrosoftVendor &&
                        (sub.type == radius::mschap::kChap2ResponseType ||
                         sub.type == radius::mschap::kChapResponseType);
    attribute.Value =
        secret ? hidden(sub.value.size()) : valueText(dictionary, vendorId, sub.type, sub.value);
    attribute.Length = static_cast<std::int64_t>(sub.value.size() + 2);
    out.push_back(std::move(attribute));
  }
}

// An attribute the file's framing read: a child by its own name, a tag
// after the name as FreeRADIUS writes it, hidden values by their length.
RadiusExchangeAttribute leafAttribute(const radius::DictionaryPtr& dictionary,
                                      const radius::Leaf& leaf) {
  RadiusExchangeAttribute out;
  const radius::FreeRadiusAttribute* entry = leaf.entry.get();
  const bool topLevel = entry == nullptr || !entry->Parent;
  if (entry != nullptr) {
    out.Name = leaf.tag ? fmt::format("{}:{}", entry->Name, *leaf.tag) : entry->Name;
  } else if (auto known = dictionary->VendorAttributeByCode(leaf.vendorId, leaf.code);
             known && topLevel) {
    out.Name = known->Name;
  }
  if (leaf.vendorId != radius::kStandardVendor) {
    out.Vendor = dictionary->VendorName(leaf.vendorId);
    out.VendorId = leaf.vendorId;
  }
  out.Type = leaf.code;
  out.Length = static_cast<std::int64_t>(leaf.length);
  const bool standardSecret =
      topLevel && leaf.vendorId == radius::kStandardVendor &&
      (leaf.code == radius::kUserPasswordType || leaf.code == radius::kChapPasswordType ||
       leaf.code == radius::kTunnelPasswordType);
  const bool msChapSecret = topLevel && leaf.vendorId == radius::mschap::kMicrosoftVendor &&
                            (leaf.code == radius::mschap::kChap2ResponseType ||
                             leaf.code == radius::mschap::kChapResponseType);
  if ((entry != nullptr && entry->Flags.encrypt != 0) || standardSecret || msChapSecret) {
    out.Value = hidden(leaf.valueOctets);
  } else if (entry != nullptr) {
    out.Value = radius::values::print(*entry, leaf.value);
  } else {
    out.Value = hexValue(leaf.value);
  }
  return out;
}

// A flaw of the framing in words, for the diagnosis.
std::string flawWords(const radius::framing::Flaw& flaw) {
  using radius::framing::FlawKind;
  switch (flaw.kind) {
    case FlawKind::CutOff:
      return fmt::format("the attribute at octet {} is cut off after its type", flaw.offset);
    case FlawKind::LengthTooSmall:
      return fmt::format(
          "the attribute of type {} at octet {} declares a length of {}, less than its own "
          "2-octet header",
          flaw.type, flaw.offset, flaw.length);
    case FlawKind::PastTheEnd:
      return fmt::format(
          "the attribute of type {} at octet {} declares {} octets and runs past the end of the "
          "packet",
          flaw.type, flaw.offset, flaw.length);
    case FlawKind::NoVendorId:
      return fmt::format(
          "the Vendor-Specific attribute at octet {} is too short to hold a vendor number",
          flaw.offset);
    case FlawKind::SubCutOff:
    case FlawKind::SubLengthTooSmall:
    case FlawKind::SubPastTheEnd:
      break;
  }
  return fmt::format(
      "a sub-attribute of the Vendor-Specific attribute at octet {} runs past that attribute's "
      "end",
      flaw.offset);
}

std::string outcomeText(radius::AttemptOutcome outcome) {
  switch (outcome) {
    case radius::AttemptOutcome::Answered:
      return "answered";
    case radius::AttemptOutcome::TimedOut:
      return "timed out";
    case radius::AttemptOutcome::PortUnreachable:
      return "port unreachable";
    case radius::AttemptOutcome::AnswerRefused:
      return "answer refused";
    case radius::AttemptOutcome::AnswerDiscarded:
      return "answer discarded";
    case radius::AttemptOutcome::Failed:
      break;
  }
  return "failed";
}

// Milliseconds to the microsecond.
double milliseconds(radius::Clock::duration span) {
  const double ms = std::chrono::duration<double, std::milli>(span).count();
  // Scaling by 1000 before rounding keeps three decimals: 1.23456 becomes 1234.56, then 1235, then
  // 1.235.
  return std::round(ms * 1000) / 1000;
}

// Why the client refused the answer, in words.
std::string refusal(const radius::ExchangeRecord& record, const Error& error) {
  if (error.is(radius::ErrAuthenticatorMismatch)) {
    return "the Response Authenticator does not verify with this shared secret";
  }
  if (error.is(radius::ErrInvalidPacket) || error.is(radius::ErrMalformedAttribute)) {
    if (std::string words = malformation(record.answer); !words.empty()) return words;
  }
  return error.text();
}

// Whether `answer` is a code that answers `request` (RFC 2865 §3, RFC 2866
// §3, RFC 5997 §3: Status-Server gets the answer of the port's protocol).
bool answers(std::uint8_t request, std::uint8_t answer) {
  auto among = [answer](std::initializer_list<std::uint8_t> codes) {
    return std::ranges::find(codes, answer) != codes.end();
  };
  switch (request) {
    case radius::kAccessRequest:
      return among({radius::kAccessAccept, radius::kAccessReject, radius::kAccessChallenge});
    case radius::kStatusServer:
      return among({radius::kAccessAccept, radius::kAccountingResponse});
    case radius::kAccountingRequest:
      return among({radius::kAccountingResponse});
    case radius::kCoARequest:
      return among({radius::kCoAACK, radius::kCoANAK});
    case radius::kDisconnectRequest:
      return among({radius::kDisconnectACK, radius::kDisconnectNAK});
    default:
      return true;
  }
}

// Requests a NAS answers (RFC 5176), not a RADIUS server.
bool dynamicAuthorization(std::uint8_t request) {
  return request == radius::kCoARequest || request == radius::kDisconnectRequest;
}

// Whether the client discarded the answer for a Message-Authenticator that
// fails, rather than for answering another request.
bool forgedAnswer(const radius::AttemptRecord& attempt) {
  return attempt.outcome == radius::AttemptOutcome::AnswerDiscarded &&
         !attempt.detail.starts_with(radius::ErrUnexpectedAnswer.name);
}

std::string attemptsText(std::size_t count) {
  return fmt::format("{} attempt{}", count, count == 1 ? "" : "s");
}

}  // namespace

RadiusExchangePacket describeDatagram(Bytes datagram, const radius::DictionaryPtr& dictionary) {
  RadiusExchangePacket out;
  out.Length = static_cast<std::int64_t>(datagram.size());
  out.Hex = radius::hexOctets(datagram);
  if (datagram.empty()) return out;
  out.CodeNumber = datagram[0];
  out.Code = radius::TypeName(datagram[0]);
  if (datagram.size() > 1) out.Identifier = datagram[1];
  // The elements up to the first flaw; a Vendor-Specific value whose
  // sub-attributes do not tile it is shown as octets.
  const std::size_t end =
      std::min(radius::framing::declaredLength(datagram).value_or(0), datagram.size());
  const auto walk = radius::framing::elements(datagram.first(end), radius::kHeaderLength);
  const auto layered = std::dynamic_pointer_cast<const LayeredDictionary>(dictionary);
  for (std::size_t at = 0; at < walk.elements.size(); ++at) {
    const radius::framing::Element& element = walk.elements[at];
    if (layered && element.type != radius::kMessageAuthenticatorType) {
      if (auto unfolded = radius::unfold(layered->file(), walk.elements, at)) {
        for (const radius::Leaf& leaf : unfolded->leaves) {
          out.Attributes.push_back(leafAttribute(dictionary, leaf));
        }
        at += unfolded->consumed - 1;
        continue;
      }
    }
    if (element.type == radius::kVendorSpecificType) {
      if (auto container = radius::framing::vendorSpecific(element)) {
        appendVendorAttributes(dictionary, *container, out.Attributes);
        continue;
      }
    }
    out.Attributes.push_back(standardAttribute(dictionary, element.type, element.value));
  }
  return out;
}

std::string malformation(Bytes answer) {
  const std::size_t size = answer.size();
  if (size < radius::kHeaderLength) {
    return fmt::format("it is {} octets long, shorter than the 20-octet RADIUS header", size);
  }
  const std::size_t declared = *radius::framing::declaredLength(answer);
  if (declared < radius::kHeaderLength) {
    return fmt::format("its Length field says {} octets, less than the 20-octet header", declared);
  }
  if (declared > size) {
    return fmt::format("its Length field says {} octets, beyond the {} octets of the datagram",
                       declared, size);
  }
  if (declared < size) {
    return fmt::format("the datagram holds {} octets, more than the {} its Length field declares",
                       size, declared);
  }
  if (const auto flaw = radius::framing::firstFlaw(answer, radius::kHeaderLength)) {
    return flawWords(*flaw);
  }
  return {};
}

std::string diagnose(const radius::ExchangeRecord& record, const ExchangeOutcome& outcome) {
  const std::uint8_t requestCode = record.request.empty() ? 0 : record.request[0];
  const std::string requestName = radius::TypeName(requestCode);
  if (outcome.answer != nullptr) {
    if (answers(requestCode, outcome.answer->Code)) return {};
    return fmt::format(
        "The server answered with {}, which does not answer {}: check the server's policy for "
        "this client and this request.",
        outcome.answer->TypeName(), requestName);
  }
  if (outcome.error == nullptr) return {};
  const Error& error = *outcome.error;
  const std::string& server = record.server;

  if (error.is(radius::ErrAuthenticatorMismatch)) {
    return "The answer does not verify with this shared secret: its Response Authenticator does "
           "not match, so the server signed it with another secret; make the preset's secret "
           "equal to the server's client secret for this machine.";
  }
  if (error.is(radius::ErrUnexpectedAnswer) && !record.attempts.empty()) {
    std::string_view why = record.attempts.back().detail;
    why.remove_prefix(std::min(why.size(), radius::ErrUnexpectedAnswer.name.size() + 2));
    return fmt::format(
        "Only answers to another request came ({}): the peer may answer a request other than "
        "this {} there, or another program on this machine may be talking to it from the same "
        "port.",
        why, requestName);
  }
  const bool discarded = std::ranges::any_of(record.attempts, forgedAnswer);
  if (discarded) {
    return "The server's answer was discarded: its Response Authenticator verifies with this "
           "shared secret, so the secret is right, but its Message-Authenticator does not; the "
           "server, or something on the path, altered the answer: check the server's software "
           "and any proxy or middlebox between it and this machine that rewrites RADIUS "
           "packets.";
  }
  if (error.is(radius::ErrInvalidPacket) || error.is(radius::ErrMalformedAttribute)) {
    std::string words = malformation(record.answer);
    if (words.empty()) words = "its attributes do not decode";
    return fmt::format(
        "The server's answer is malformed: {}; check the server's software and anything between "
        "it and this machine that rewrites RADIUS packets.",
        words);
  }
  if (record.attempts.empty()) {
    if (error.text().starts_with("resolving address: ") &&
        error.text().ends_with(": too many colons in address")) {
      return "The host holds more than one colon: write an IPv6 address in brackets, such as "
             "[::1] or [2001:db8::1], and the port in the Port field.";
    }
    if (error.text().starts_with("resolving address: ")) {
      return "The server's address does not resolve: check the host name and this machine's "
             "name service.";
    }
    return {};
  }

  const radius::AttemptRecord& last = record.attempts.back();
  if (last.outcome == radius::AttemptOutcome::PortUnreachable &&
      dynamicAuthorization(requestCode)) {
    return fmt::format(
        "Nothing answers on {}: the port is closed (this machine was told the port is "
        "unreachable); check that the NAS listens for dynamic authorization (RFC 5176, usually "
        "port 3799) on that address.",
        server);
  }
  if (last.outcome == radius::AttemptOutcome::PortUnreachable) {
    return fmt::format(
        "Nothing answers on {}: the port is closed (this machine was told the port is "
        "unreachable); check that the RADIUS server runs and listens on that port.",
        server);
  }
  const bool allSilent = std::ranges::all_of(record.attempts, [](const auto& attempt) {
    return attempt.outcome == radius::AttemptOutcome::TimedOut;
  });
  if (allSilent) {
    const std::string attempts = attemptsText(record.attempts.size());
    if (dynamicAuthorization(requestCode)) {
      return fmt::format(
          "No answer after {}: is the NAS listening for dynamic authorization on {} and does it "
          "know this client? A NAS silently drops requests from addresses it has no client "
          "entry for and requests whose authenticator fails with its secret: check the NAS's "
          "dynamic authorization client for this machine's address and the shared secret.",
          attempts, server);
    }
    if (requestCode == radius::kStatusServer) {
      return fmt::format(
          "No answer after {}: the server may not answer Status-Server, this machine may not be "
          "a client of the server, or the shared secret may differ (servers drop requests whose "
          "Message-Authenticator fails); check that the server has Status-Server enabled, then "
          "its client entry for this machine's address and the secret.",
          attempts);
    }
    if (requestCode == radius::kAccountingRequest) {
      return fmt::format(
          "No answer after {}: the server may not take accounting on this port, this machine may "
          "not be a client of the server, or the shared secret differs (servers drop "
          "Accounting-Requests whose Request Authenticator does not verify); check the preset's "
          "accounting port, then the server's client entry for this machine's address and the "
          "secret.",
          attempts);
    }
    if (!outcome.messageAuthenticator) {
      return fmt::format(
          "No answer after {}: this machine may not be a client of the server, the shared "
          "secret may differ, or the server may require Message-Authenticator; turn on "
          "\"Require Message Authenticator\" in the preset and try again, then check the client "
          "entry and secret on the server.",
          attempts);
    }
    return fmt::format(
        "No answer after {}: this machine may not be a client of the server, or the shared "
        "secret differs (servers drop requests whose Message-Authenticator fails); check the "
        "server's client entry for this machine's address and the secret.",
        attempts);
  }
  if (last.outcome == radius::AttemptOutcome::Failed) {
    return fmt::format(
        "The request could not be sent to {}: {}; check the address and this machine's network "
        "connection.",
        server, last.detail);
  }
  return {};
}

RadiusExchange describeExchange(const radius::ExchangeRecord& record,
                                const ExchangeOutcome& outcome,
                                const radius::DictionaryPtr& dictionary) {
  RadiusExchange out;
  out.Kind = outcome.kind;
  out.Server = record.server;
  out.Request = describeDatagram(record.request, dictionary);
  const radius::Clock::time_point first =
      record.attempts.empty() ? outcome.ended : record.attempts.front().started;
  std::int64_t number = 0;
  for (const radius::AttemptRecord& attempt : record.attempts) {
    RadiusExchangeAttempt shown;
    shown.Number = ++number;
    shown.StartedMs = milliseconds(attempt.started - first);
    shown.Outcome = outcomeText(attempt.outcome);
    shown.RttMs = milliseconds(attempt.ended - attempt.started);
    if (attempt.outcome == radius::AttemptOutcome::AnswerRefused && outcome.error != nullptr) {
      shown.Detail = refusal(record, *outcome.error);
    } else if (forgedAnswer(attempt)) {
      shown.Detail =
          "the Message-Authenticator does not verify though the Response Authenticator does: "
          "discarded";
    } else if (attempt.outcome == radius::AttemptOutcome::PortUnreachable) {
      shown.Detail = "the port is unreachable: nothing listens there";
    } else {
      shown.Detail = attempt.detail;
    }
    out.Attempts.push_back(std::move(shown));
  }
  if (outcome.answer != nullptr) {
    out.Response = describeDatagram(record.answer, dictionary);
  } else {
    out.UnusedAnswerHex = radius::hexOctets(record.answer);
  }
  out.TotalMs = milliseconds(outcome.ended - first);
  if (outcome.error != nullptr) out.Error = outcome.error->text();
  out.Diagnosis = diagnose(record, outcome);
  return out;
}

}  // namespace talvane
