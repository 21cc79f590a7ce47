// Sending one RADIUS request over UDP and waiting for its verified answer,
// trying again after a time-out.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/error.hpp"
#include "common/log.hpp"
#include "radiuslib/dictionary/dictionary.hpp"
#include "radiuslib/packet/packet.hpp"

namespace talvane::radius {

using Clock = std::chrono::steady_clock;

// Cancellation and an optional deadline for a call. Copies share the
// cancellation; the default context is never cancelled and has no deadline.
class Context {
 public:
  Context() = default;

  // A copy whose deadline is the earlier of its own and `deadline`.
  Context withDeadline(Clock::time_point deadline) const;
  // A copy that cancel() ends, together with its own copies and the contexts
  // made from them; cancelling this context ends it too.
  Context withCancel() const;
  void cancel() const;

  std::optional<Clock::time_point> deadline() const { return deadline_; }
  // "context canceled" or "context deadline exceeded" (a time-out), or nothing.
  std::optional<Error> err() const;

 private:
  std::optional<Clock::time_point> deadline_;
  // Its own flag last, after those of the contexts it was made from.
  std::vector<std::shared_ptr<std::atomic<bool>>> cancelled_;
};

// How one attempt of an exchange ended.
enum class AttemptOutcome {
  Answered,         // a datagram came back, decoded and verified
  TimedOut,         // nothing came back within the attempt's time
  PortUnreachable,  // the system reported the port closed (ICMP port unreachable)
  AnswerRefused,    // a datagram came back that did not decode or verify
  // A datagram came back whose Message-Authenticator did not verify; it was
  // discarded (RFC 3579 §3.2) and nothing usable came within the attempt's time.
  AnswerDiscarded,
  Failed,  // any other socket failure
};

struct AttemptRecord {
  Clock::time_point started;
  Clock::time_point ended;
  AttemptOutcome outcome = AttemptOutcome::Failed;
  // The error text of a refused answer or a failure; "" otherwise.
  std::string detail;
};

// What an exchange did, for callers that show it. The octets stay with the
// caller: the request holds the hidden password.
struct ExchangeRecord {
  // "192.0.2.1:1812" or "[2001:db8::1]:1812"; "" when the address did not resolve.
  std::string server;
  // The datagram as sent; empty when encoding failed.
  Octets request;
  std::vector<AttemptRecord> attempts;
  // The last datagram received, verified or not; empty when none came.
  Octets answer;
};

// An answer that verifies but does not answer the request: another code
// than the request's answers, or another identifier.
inline const ErrorKind ErrUnexpectedAnswer{"radius: unexpected answer"};

class Client {
 public:
  // Host name or address literal; an IPv6 literal in brackets.
  std::string Host;
  std::int64_t AuthPort = 1812;
  std::int64_t AcctPort = 1813;
  std::string Secret;
  // Longest wait for an answer, per attempt.
  std::chrono::nanoseconds Timeout = std::chrono::seconds(3);
  // Total number of attempts.
  std::int64_t Retries = 3;
  // For decoding answers; null means DefaultDictionary().
  DictionaryPtr Dict;
  // Receives a debug record "timeout, retrying" per timed-out attempt.
  const log::Logger* Logger = nullptr;
  // The codes that answer the request. When not empty, a verified answer of
  // another code, or whose identifier is not the request's, is discarded as
  // if it had not come (RFC 5176 §2.3: CoA-ACK/NAK answer a CoA-Request only)
  // and the attempt goes on waiting. Empty: the authenticator alone ties an
  // answer to the request.
  std::vector<std::uint8_t> AnswerCodes;

  // Exchange on AuthPort.
  Result<Packet> Authenticate(const Context& context, Packet& request) const;

  // Encodes the request once and sends it, one new connected UDP socket per
  // attempt, until a datagram arrives or the attempts are used up. The
  // answer must decode and verify; otherwise the call ends without retry,
  // except for an answer whose Message-Authenticator fails, which is
  // discarded as if it had not come (RFC 3579 §3.2): the attempt goes on
  // waiting. When every attempt ends so, the last discard is the failure.
  // A time-out of the last attempt stays in the chain (Error::is(kTimeout)).
  Result<Packet> Exchange(const Context& context, Packet& request, std::int64_t port) const;

  // The same exchanges, also telling what each attempt did in `record`
  // (which starts empty).
  Result<Packet> Authenticate(const Context& context, Packet& request,
                              ExchangeRecord& record) const;
  Result<Packet> Exchange(const Context& context, Packet& request, std::int64_t port,
                          ExchangeRecord& record) const;

 private:
  Result<Packet> exchange(const Context& context, Packet& request, std::int64_t port,
                          ExchangeRecord* record) const;
};

namespace client {

// A client with ports 1812/1813, 3 seconds, 3 attempts, DefaultDictionary()
// and the process's default structured logger.
Client New(std::string host, std::string secret);

}  // namespace client
}  // namespace talvane::radius
