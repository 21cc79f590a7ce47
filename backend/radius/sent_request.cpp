/*
 * Sends one request and keeps what is needed to describe the exchange later: the attempts, the
 * answer or error, the end time and the dictionary.
 */
#include "backend/radius/sent_request.hpp"

namespace talvane {

// Exactly one of answer and error is set. Both point into this object's response, so the outcome
// must not outlive it.
ExchangeOutcome SentRequest::outcome() const {
  return {.kind = kind,
          .messageAuthenticator = messageAuthenticator,
          .answer = response ? &*response : nullptr,
          .error = response ? nullptr : &response.error(),
          .ended = ended};
}

RadiusExchange SentRequest::describe() const {
  return describeExchange(record, outcome(), dictionary);
}

SentRequest send(const radius::Client& client, radius::Packet& request, const char* kind,
                 bool messageAuthenticator, std::optional<std::int64_t> port) {
  radius::ExchangeRecord record;
  // The answer is read with the request's dictionary, a file's vendor layouts among it.
  radius::Client reading = client;
  // Set on a copy, as the caller's client is const.
  reading.Dict = request.Dict;
  Result<radius::Packet> response =
      reading.Exchange(radius::Context(), request, port.value_or(client.AuthPort), record);
  // Taken right after Exchange returns, before any error handling.
  const radius::Clock::time_point ended = radius::Clock::now();
  // Only a time-out gets the prefix; other errors pass through unchanged.
  if (!response && response.error().is(kTimeout)) {
    response = fail(Error::wrap("request timed out: ", std::move(response.error())));
  }
  return {kind, messageAuthenticator, std::move(record), std::move(response), ended, request.Dict};
}

std::optional<RadiusExchange> detailsOf(const SentRequest& sent) {
  if (sent.record.attempts.empty()) return std::nullopt;
  return sent.describe();
}

// Tests presence only, so "verified" holds only for an answer the decoder has already checked.
std::string messageAuthenticatorOf(const radius::Packet& answer) {
  return answer.GetAttribute(radius::kMessageAuthenticatorType) ? "verified" : "absent";
}

}  // namespace talvane
