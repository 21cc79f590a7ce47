/*
 * Sends one encoded request to a RADIUS server over UDP and returns the first answer that decodes,
 * verifies and, where codes are named, fits the request. The Authenticate and Exchange overloads
 * end in Client::exchange, which encodes once, resolves once, then opens a new Connection for each
 * attempt. Time-outs, failed sends and discarded answers lead to the next attempt; other receive
 * failures and refused answers end the call. Context::err is asked only before an attempt, while
 * the context's deadline also caps that attempt's wait. An ExchangeRecord, when given, is filled
 * along the way.
 */
#include "radiuslib/client/client.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <string_view>
#include <thread>
#include <utility>

#include "platform/sockets.hpp"
#include "radiuslib/dictionary/default.hpp"
#include "radiuslib/packet/decode.hpp"
#include "radiuslib/packet/encode.hpp"

namespace talvane::radius {
namespace {

using platform::SocketAddress;
using platform::SocketFailure;
using platform::UdpSocket;

constexpr std::size_t kReceiveBuffer = kMaxPacketLength;
// How long an attempt polls for its answer before it sleeps until one comes.
constexpr auto kAwakeWait = std::chrono::milliseconds(1);

// Splits "host:port" and "[host]:port"; a bare IPv6 literal has too many colons.
Result<std::pair<std::string, std::string>> splitHostPort(std::string_view hostPort) {
  auto problem = [hostPort](std::string_view what) {
    return fail(fmt::format("address {}: {}", hostPort, what));
  };
  std::string_view host;
  std::size_t colon = 0;
  if (hostPort.starts_with('[')) {
    // With "[::1]:1812" the bracket closes at 4 and the colon is at 5, which gives host "::1"
    // without brackets and port "1812".
    const std::size_t end = hostPort.find(']');
    if (end == hostPort.npos) return problem("missing ']' in address");
    if (end + 1 == hostPort.size() || hostPort[end + 1] != ':') {
      return problem("missing port in address");
    }
    colon = end + 1;
    if (hostPort.find(':', colon + 1) != hostPort.npos)
      return problem("too many colons in address");
    host = hostPort.substr(1, end - 1);
  } else {
    // The last colon splits off the port, so the part before it may hold none: "::1:1812" leaves
    // "::1" and fails.
    colon = hostPort.rfind(':');
    if (colon == hostPort.npos) return problem("missing port in address");
    host = hostPort.substr(0, colon);
    if (host.find(':') != host.npos) return problem("too many colons in address");
  }
  // Catches brackets beyond one outer pair, such as "a]b:1812" or "[[::1]:1812".
  if (host.find_first_of("[]") != host.npos) return problem("unexpected bracket in address");
  return std::pair{std::string(host), std::string(hostPort.substr(colon + 1))};
}

// Resolves "%s:%d" (host, port) to one UDP address, IPv4 preferred.
Result<SocketAddress> resolveUDP(const std::string& host, std::int64_t port) {
  // Joining and splitting again takes the brackets off an IPv6 literal and puts the full
  // "host:port" in the error text. The port's range is tested afterwards, so a malformed host is
  // reported before a bad port.
  const std::string hostPort = fmt::format("{}:{}", host, port);
  auto parts = splitHostPort(hostPort);
  if (!parts) return fail(std::move(parts.error()));
  if (port < 0 || port > 65535) return fail(fmt::format("address {}: invalid port", port));
  return platform::resolveUdp(parts->first, parts->second);
}

// One UDP socket connected to the server, for one attempt.
class Connection {
 public:
  // Must succeed before send or receive, which use socket_ without looking whether it is set.
  // remote_ is kept for the texts of later failures.
  Status dial(const SocketAddress& remote) {
    remote_ = remote;
    auto socket = UdpSocket::connect(remote);
    if (!socket) return fail(fmt::format("dial udp {}: {}", remote.text(), socket.error().text()));
    socket_.emplace(std::move(*socket));
    return {};
  }

  Status send(const Octets& datagram, Clock::time_point deadline) {
    // With a Timeout of zero or less the deadline has already passed: nothing is sent and the
    // attempt counts as timed out.
    if (Clock::now() >= deadline) return timeout("write");
    if (auto failed = socket_->send(datagram)) return failure("write", "write", *failed);
    return {};
  }

  Result<std::size_t> receive(Octets& buffer, Clock::time_point deadline) {
    // An answer from this machine or the LAN mostly comes within a
    // millisecond: polling for it without sleeping, as radclient does,
    // spares the wake-up of a sleeping thread, which costs tens of
    // microseconds on a virtual machine. Later answers are awaited asleep.
    // Between looks the processor goes to whoever else wants it: a server on
    // this machine sharing it would otherwise wait for the scheduler to
    // preempt the polling, and answer a time slice late.
    const Clock::time_point awake = std::min(deadline, Clock::now() + kAwakeWait);
    for (;;) {
      // Gives a socket error, an empty optional when nothing has come yet, or the number of octets
      // received. It runs before the deadline is tested, so an answer that came during the wait is
      // still taken.
      auto received = socket_->tryReceive(buffer);
      if (!received) return failure("read", "recv", received.error());
      if (*received) return **received;
      const Clock::time_point now = Clock::now();
      if (now < awake) {
        std::this_thread::yield();
        continue;
      }
      // The time left is measured anew each turn, so an early wake-up does not lengthen the wait.
      // With 3 seconds allowed, an answer after 0.2 ms is met by the polling, one after 20 ms by
      // wait().
      const auto remaining = deadline - now;
      if (remaining <= Clock::duration::zero()) return timeout("read");
      // Readable, an error to report, or the time-out: the next turn tells.
      if (auto failed = socket_->wait(remaining)) return failure("read", "poll", *failed);
    }
  }

  void close() { socket_.reset(); }

  // Whether the last send or receive failure reported the port closed.
  bool refused() const { return refused_; }

 private:
  std::unexpected<Error> timeout(std::string_view op) const {
    return fail(fmt::format("{} udp {}->{}: i/o timeout", op, localText(), remote_.text()),
                &kTimeout);
  }
  std::unexpected<Error> failure(std::string_view op, std::string_view call,
                                 const SocketFailure& failed) {
    // Kept outside socket_, so refused() can still be asked after close(). timeout() does not
    // touch it.
    refused_ = failed.refused;
    return fail(fmt::format("{} udp {}->{}: {}: {}", op, localText(), remote_.text(), call,
                            failed.message));
  }

  // The local address, asked for only when a failure names it.
  std::string localText() const { return socket_ ? socket_->localAddress().text() : "?"; }

  std::optional<UdpSocket> socket_;
  bool refused_ = false;
  SocketAddress remote_;
};

// Why a verified answer does not answer the request, when the client names
// the codes that do.
std::optional<Error> strayAnswer(const Packet& answer, const Packet& request,
                                 const std::vector<std::uint8_t>& codes) {
  if (codes.empty()) return std::nullopt;
  std::string why;
  if (std::ranges::find(codes, answer.Code) == codes.end()) {
    why = fmt::format("{} does not answer {}", answer.TypeName(), request.TypeName());
  } else if (answer.Identifier != request.Identifier) {
    why = fmt::format("identifier {}, the request's is {}", answer.Identifier, request.Identifier);
  } else {
    return std::nullopt;
  }
  // The inner error carries ErrUnexpectedAnswer and the reason, the outer one only the prefix.
  // exchange takes cause() of the outer one for the attempt's detail, which therefore lacks
  // "decoding response: ".
  return Error::wrap("decoding response: ",
                     Error::wrap("", errorOf(ErrUnexpectedAnswer), ": " + why));
}

}  // namespace

Context Context::withDeadline(Clock::time_point deadline) const {
  Context copy = *this;
  if (!copy.deadline_ || deadline < *copy.deadline_) copy.deadline_ = deadline;
  return copy;
}

Context Context::withCancel() const {
  Context copy = *this;
  // The copied flags are shared pointers. If the parent holds [p], the child holds [p, c]: setting
  // p ends both, setting c ends only the child.
  copy.cancelled_.push_back(std::make_shared<std::atomic<bool>>(false));
  return copy;
}

void Context::cancel() const {
  // Sets only the last flag. A withDeadline copy adds no flag of its own, so cancelling it also
  // cancels the context it was copied from.
  if (!cancelled_.empty()) cancelled_.back()->store(true);
}

std::optional<Error> Context::err() const {
  // Flags come before the deadline: a context both cancelled and expired reports the cancellation,
  // which is not a time-out.
  for (const auto& flag : cancelled_) {
    if (flag->load()) return Error("context canceled");
  }
  if (deadline_ && Clock::now() >= *deadline_) return Error("context deadline exceeded", &kTimeout);
  return std::nullopt;
}

Result<Packet> Client::Authenticate(const Context& context, Packet& request) const {
  return Exchange(context, request, AuthPort);
}

Result<Packet> Client::Exchange(const Context& context, Packet& request, std::int64_t port) const {
  return exchange(context, request, port, nullptr);
}

Result<Packet> Client::Authenticate(const Context& context, Packet& request,
                                    ExchangeRecord& record) const {
  return exchange(context, request, AuthPort, &record);
}

Result<Packet> Client::Exchange(const Context& context, Packet& request, std::int64_t port,
                                ExchangeRecord& record) const {
  return exchange(context, request, port, &record);
}

Result<Packet> Client::exchange(const Context& context, Packet& request, std::int64_t port,
                                ExchangeRecord* record) const {
  auto datagram = packet::EncodeRequest(request, Secret);
  if (!datagram) return fail(Error::wrap("encoding request: ", std::move(datagram.error())));
  if (record != nullptr) record->request = *datagram;
  auto server = resolveUDP(Host, port);
  if (!server) return fail(Error::wrap("resolving address: ", std::move(server.error())));
  if (record != nullptr) record->server = server->text();
  // Closes the attempt begun last with its outcome.
  auto finish = [record](AttemptOutcome outcome, std::string detail = {}) {
    if (record == nullptr || record->attempts.empty()) return;
    AttemptRecord& attempt = record->attempts.back();
    attempt.ended = Clock::now();
    attempt.outcome = outcome;
    attempt.detail = std::move(detail);
  };
  // A socket failure: the port's closure is reported on the next send or receive.
  auto socketOutcome = [](const Error& error, bool refused) {
    if (error.is(kTimeout)) return AttemptOutcome::TimedOut;
    return refused ? AttemptOutcome::PortUnreachable : AttemptOutcome::Failed;
  };
  const DictionaryPtr dictionary = Dict ? Dict : DefaultDictionary();
  const log::Logger& logger = Logger != nullptr ? *Logger : log::defaultLogger();

  Octets buffer(kReceiveBuffer);
  std::optional<Error> lastFailure;
  for (std::int64_t attempts = 0;;) {
    if (attempts >= Retries) {
      // Also reached on the first turn when Retries is zero or negative; lastFailure is then
      // unset.
      const std::string prefix = fmt::format("all {} retries exhausted: ", Retries);
      if (!lastFailure) return fail(prefix + "no attempt was made");
      return fail(Error::wrap(prefix, std::move(*lastFailure)));
    }
    // Checked after the count: a context that expires during the last attempt gives the "retries
    // exhausted" error, during an earlier one the context's own.
    if (auto stopped = context.err()) return fail(std::move(*stopped));

    if (record != nullptr) record->attempts.emplace_back().started = Clock::now();
    Connection connection;
    if (auto dialed = connection.dial(*server); !dialed) {
      finish(AttemptOutcome::Failed, dialed.error().text());
      return fail(Error::wrap("connecting: ", std::move(dialed.error())));
    }
    const Clock::time_point now = Clock::now();
    // now + Timeout would overflow for a very long Timeout, so Timeout is compared with the room
    // left up to the clock's maximum.
    Clock::time_point deadline =
        Timeout > Clock::time_point::max() - now ? Clock::time_point::max() : now + Timeout;
    if (auto limit = context.deadline(); limit && *limit < deadline) deadline = *limit;

    auto sent = connection.send(*datagram, deadline);
    // Counted before the result is looked at: a send that keeps failing must use up attempts too,
    // or the loop would not end.
    ++attempts;
    if (!sent) {
      const AttemptOutcome outcome = socketOutcome(sent.error(), connection.refused());
      finish(outcome, outcome == AttemptOutcome::TimedOut ? "" : sent.error().text());
      lastFailure = std::move(sent.error());
      continue;
    }
    std::optional<Error> discarded;
    auto received = connection.receive(buffer, deadline);
    // After a discard, continue leads to another receive under the same deadline, so a stray
    // answer does not restart the attempt's time.
    for (; received; received = connection.receive(buffer, deadline)) {
      const Bytes answer = Bytes(buffer).first(*received);
      if (record != nullptr) record->answer.assign(answer.begin(), answer.end());
      auto response = packet::DecodeResponse(answer, Secret, request, dictionary);
      if (response) {
        if (auto stray = strayAnswer(*response, request, AnswerCodes)) {
          discarded = std::move(*stray);
          continue;
        }
        finish(AttemptOutcome::Answered);
        return std::move(*response);
      }
      if (!response.error().is(ErrMessageAuthenticatorInvalid)) {
        finish(AttemptOutcome::AnswerRefused, response.error().text());
        return fail(Error::wrap("decoding response: ", std::move(response.error())));
      }
      discarded = Error::wrap("decoding response: ", std::move(response.error()));
    }
    connection.close();
    // The discard, not the time-out that ended the wait, becomes the failure. Any other socket
    // failure outranks an earlier discard and is handled below.
    if (discarded && received.error().is(kTimeout)) {
      finish(AttemptOutcome::AnswerDiscarded, discarded->cause()->text());
      lastFailure = std::move(*discarded);
      logger.debug("answer discarded, retrying", {{"attempt", std::to_string(attempts)}});
      continue;
    }
    const AttemptOutcome outcome = socketOutcome(received.error(), connection.refused());
    finish(outcome, outcome == AttemptOutcome::TimedOut ? "" : received.error().text());
    // A failed send is retried, but a failed receive, such as one reporting a closed port, ends
    // the call here without the "retries exhausted" prefix.
    if (!received.error().is(kTimeout)) return fail(std::move(received.error()));
    lastFailure = std::move(received.error());
    logger.debug("timeout, retrying", {{"attempt", std::to_string(attempts)}});
  }
}

namespace client {

Client New(std::string host, std::string secret) {
  Client client;
  client.Host = std::move(host);
  client.Secret = std::move(secret);
  client.Dict = DefaultDictionary();
  client.Logger = &log::defaultLogger();
  return client;
}

}  // namespace client
}  // namespace talvane::radius
