/*
 * Runs the client against fake UDP servers on the loopback interface and checks what it returns,
 * records and logs. A server calls its handler with the datagram and a zero-based index; returned
 * octets go back to the sender, std::nullopt keeps it silent. Handlers that send a second datagram
 * reach their own server through a pointer, which is set after construction and before the client
 * sends. Many error texts are compared word for word, so a changed wording in the client or the
 * decoder shows up here.
 */
#include "radiuslib/client/client.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <iostream>
#include <optional>
#include <regex>
#include <set>
#include <thread>

#include "common/testing/log_capture.hpp"
#include "common/testing/matchers.hpp"
#include "common/testing/wine.hpp"
#include "radiuslib/dictionary/default.hpp"
#include "radiuslib/packet/access.hpp"
#include "radiuslib/testing/fake_udp_server.hpp"

namespace talvane::radius {
namespace {

using namespace std::chrono_literals;
using radius::testkit::FakeUdpServer;
using radius::testkit::signedAnswer;
using talvane::testing::FullyMatches;
using ::testing::HasSubstr;
using ::testing::StartsWith;

constexpr std::string_view kSecret = "testing123";

// GoogleTest builds a new fixture for each test, so the request and the logger start fresh.
// Clients from clientFor hold a pointer to debugLogger and must not outlive the fixture.
class ExchangeTest : public ::testing::Test {
 protected:
  // A client for the loopback port and a logger that shows debug records,
  // whose lines the test collects. Waits are short only where the peer is
  // meant to stay silent: an answer may be slow on a loaded machine.
  Client clientFor(std::uint16_t port, std::int64_t retries = 3,
                   std::chrono::nanoseconds timeout = 5s) {
    Client c = client::New("127.0.0.1", std::string(kSecret));
    c.AuthPort = port;
    c.Timeout = timeout;
    c.Retries = retries;
    c.Logger = &debugLogger;
    return c;
  }

  std::vector<std::string> records() const { return log.lines(); }

  Packet request = packet::NewAccessRequest("alice", "secret-password", nullptr);
  log::Logger debugLogger{log::Level::Debug};
  talvane::testing::LogCapture log;
};

TEST(ClientNew, Defaults) {
  const Client c = client::New("radius.example", "s");
  EXPECT_EQ(c.Host, "radius.example");
  EXPECT_EQ(c.Secret, "s");
  EXPECT_EQ(c.AuthPort, 1812);
  EXPECT_EQ(c.AcctPort, 1813);
  EXPECT_EQ(c.Timeout, 3s);
  EXPECT_EQ(c.Retries, 3);
  EXPECT_EQ(c.Dict, DefaultDictionary());
  // Compares addresses: New must hand out the process's logger itself, not a copy of it.
  EXPECT_EQ(c.Logger, &log::defaultLogger());
}

TEST_F(ExchangeTest, AnsweredRequestIsDecodedAndVerified) {
  FakeUdpServer server([](const FakeUdpServer::Datagram& d, std::size_t) {
    // The attribute is type 18 with length 7, which counts the type and length octets as well as
    // the five letters of "Hello".
    return signedAnswer(d.data, kAccessAccept, {18, 7, 'H', 'e', 'l', 'l', 'o'}, kSecret);
  });
  auto response = clientFor(server.port()).Authenticate(Context(), request);
  ASSERT_TRUE(response) << response.error().text();
  EXPECT_EQ(response->TypeName(), "Access-Accept");
  EXPECT_EQ(response->GetAttributeValue("Reply-Message"), "Hello");
  EXPECT_EQ(response->Identifier, request.Identifier);
  ASSERT_EQ(server.received().size(), 1u);
  // A first attempt that succeeds logs nothing; exchange writes a record only after a receive that
  // timed out, with or without a discarded answer.
  EXPECT_TRUE(records().empty());
}

TEST_F(ExchangeTest, AnswerAfterTheFirstMillisecondsIsStillTaken) {
  // The attempt first polls for its answer, then sleeps until one comes.
  FakeUdpServer server([](const FakeUdpServer::Datagram& d, std::size_t) {
    // 30 ms is far beyond the client's 1 ms of polling, so the answer has to come through the
    // sleeping wait. The single datagram counted at the end shows that no retry was needed for it.
    std::this_thread::sleep_for(30ms);
    return signedAnswer(d.data, kAccessAccept, {}, kSecret);
  });
  auto response = clientFor(server.port()).Authenticate(Context(), request);
  ASSERT_TRUE(response) << response.error().text();
  EXPECT_EQ(response->TypeName(), "Access-Accept");
  EXPECT_EQ(server.received().size(), 1u);
}

TEST_F(ExchangeTest, SilenceCostsEveryAttemptThenFailsWithTheTimeout) {
  FakeUdpServer server([](const auto&, std::size_t) { return std::nullopt; });
  auto response = clientFor(server.port(), 3, 100ms).Exchange(Context(), request, server.port());
  ASSERT_FALSE(response);
  // The system picks the client's own port, hence the pattern for it; the server's port is known
  // and must match exactly.
  EXPECT_THAT(
      response.error().text(),
      FullyMatches("all 3 retries exhausted: read udp 127\\.0\\.0\\.1:[0-9]+->127\\.0\\.0\\.1:" +
                   std::to_string(server.port()) + ": i/o timeout"));
  // The prefix is wrapped around the last time-out, so a caller can still recognise the kind
  // although the text begins differently.
  EXPECT_TRUE(response.error().is(kTimeout));

  const auto datagrams = server.received();
  ASSERT_EQ(datagrams.size(), 3u);
  // Collects the sender's port of each datagram. A set drops duplicates, so three entries mean
  // three different sockets.
  std::set<std::uint16_t> ports;
  for (const auto& d : datagrams) {
    EXPECT_EQ(d.data, datagrams[0].data) << "one encoding for every attempt";
    ports.insert(d.peerPort);
  }
  EXPECT_EQ(ports.size(), 3u) << "a new socket per attempt";

  const auto lines = records();
  // The third time-out is logged as well, although no attempt follows it. The numbers run from 1
  // because the client counts an attempt before it waits for the answer.
  ASSERT_EQ(lines.size(), 3u);
  for (int i = 0; i < 3; ++i) {
    EXPECT_THAT(lines[i], HasSubstr("level=DEBUG msg=\"timeout, retrying\" attempt=" +
                                    std::to_string(i + 1)));
  }
}

TEST_F(ExchangeTest, OneAttemptSendsOnce) {
  FakeUdpServer server([](const auto&, std::size_t) { return std::nullopt; });
  auto response = clientFor(server.port(), 1, 100ms).Authenticate(Context(), request);
  ASSERT_FALSE(response);
  // Retries is the total number of attempts, so 1 allows no second one. A read failure in the text
  // shows that the send itself went through.
  EXPECT_THAT(response.error().text(), StartsWith("all 1 retries exhausted: read udp "));
  EXPECT_EQ(server.received().size(), 1u);
}

TEST_F(ExchangeTest, RetryAfterSilenceAndLateAnswersAreLost) {
  // The first attempt goes unanswered; when the second arrives, a bad answer
  // goes to the first attempt's (closed) port and a good one to the second.
  // Set after the server's thread has started: a datagram is no ordering a
  // race checker can see, so the hand-over is atomic.
  std::atomic<FakeUdpServer*> self = nullptr;
  FakeUdpServer server([&self](const FakeUdpServer::Datagram& d,
                               std::size_t index) -> std::optional<Octets> {
    if (index == 0) return std::nullopt;
    FakeUdpServer* const peer = self.load();
    // Signed with another secret, so if the second socket received it, decoding would end the call
    // with an authenticator mismatch. The Access-Accept below therefore shows that an answer to
    // the first attempt's port does not reach the second attempt.
    peer->sendTo(peer->received()[0].peerPort, signedAnswer(d.data, kAccessReject, {}, "wrong"));
    return signedAnswer(d.data, kAccessAccept, {}, kSecret);
  });
  // Has to come before the client starts. The handler loads the pointer only at the second
  // datagram, which is sent after the first attempt has waited out its 300 ms.
  self = &server;
  auto response = clientFor(server.port(), 3, 300ms).Authenticate(Context(), request);
  ASSERT_TRUE(response) << response.error().text();
  EXPECT_EQ(response->TypeName(), "Access-Accept");
  EXPECT_EQ(server.received().size(), 2u);
  const auto lines = records();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_THAT(lines[0], HasSubstr("attempt=1"));
}

TEST_F(ExchangeTest, UnverifiableOrMalformedAnswersEndTheCallWithoutRetry) {
  struct Case {
    const char* name;
    // Builds the reply from the request's octets, since a valid signature depends on them. kind
    // must then be found in the error chain, and text is the complete message.
    std::function<Octets(const Octets&)> answer;
    const ErrorKind* kind;
    std::string text;
  };
  const std::vector<Case> cases = {
      {"wrong secret", [](const Octets& r) { return signedAnswer(r, kAccessAccept, {}, "other"); },
       &ErrAuthenticatorMismatch,
       "decoding response: radius: authenticator mismatch: response authenticator invalid"},
      {"malformed attribute",
       [](const Octets& r) {
         // Length 1 is too small because the length counts its own two header octets. The
         // attribute starts right after the 20-octet packet header, hence position 20. The right
         // secret leaves the attribute as the only fault.
         return signedAnswer(r, kAccessAccept, {18, 1}, kSecret);
       },
       &ErrMalformedAttribute,
       "decoding response: radius: malformed attribute: attribute length too small: 1 at position "
       "20"},
      {"trailing octets",
       [](const Octets& r) {
         Octets a = signedAnswer(r, kAccessAccept, {}, kSecret);
         // The length field still says 20 while 21 octets arrive. The extra octet is not cut off
         // but makes the answer invalid.
         a.push_back(0);
         return a;
       },
       &ErrInvalidPacket,
       "decoding response: radius: invalid packet: declared length 20 != actual length 21"},
      {"runt",
       [](const Octets&) {
         return Octets{2, 1, 0};
       },
       &ErrInvalidPacket, "decoding response: radius: invalid packet: packet too short: 3 bytes"},
      {"longer than 4096",
       [](const Octets& r) {
         Octets a = signedAnswer(r, kAccessAccept, {}, kSecret);
         // The length field is written big-endian to match the new size: 5000 >> 8 is 19 and 5000
         // & 0xff is 136, and 19 * 256 + 136 gives 5000. The client's buffer holds only 4096
         // octets, so the decoder sees a declared length that differs from what was received.
         a.resize(5000);
         a[2] = 5000 >> 8;
         a[3] = 5000 & 0xff;
         return a;
       },
       &ErrInvalidPacket,
       "decoding response: radius: invalid packet: declared length 5000 != actual length 4096"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeUdpServer server(
        [&c](const FakeUdpServer::Datagram& d, std::size_t) { return c.answer(d.data); });
    auto response = clientFor(server.port(), 3).Authenticate(Context(), request);
    ASSERT_FALSE(response);
    EXPECT_EQ(response.error().text(), c.text);
    EXPECT_TRUE(response.error().is(*c.kind));
    EXPECT_FALSE(response.error().is(kTimeout));
    // Three attempts were allowed, yet one datagram was sent: a refused answer ends the call at
    // once.
    EXPECT_EQ(server.received().size(), 1u);
  }
}

// RFC 3579 §3.2: an answer whose Message-Authenticator does not verify is
// silently discarded, whether or not the request carried one; the attempt
// goes on waiting, and the next one is made after its time-out.
TEST_F(ExchangeTest, AnswerWithAWrongMessageAuthenticatorIsDiscarded) {
  using enum AttemptOutcome;
  // The attribute takes 18 octets: type, length and 16 for the HMAC-MD5, left at zero here.
  // signedAnswer still gets the right secret, so the answer fails on this attribute and not on its
  // response authenticator.
  Octets zeroMac(18, 0);
  zeroMac[0] = kMessageAuthenticatorType;
  zeroMac[1] = 18;
  const auto forged = [zeroMac](const Octets& r) {
    return signedAnswer(r, kAccessAccept, zeroMac, kSecret);
  };
  const auto good = [](const Octets& r) {
    // A verified Access-Reject is a successful exchange for the client. Its code and its text "no"
    // tell it apart from the forged Access-Accept.
    return signedAnswer(r, kAccessReject, {18, 4, 'n', 'o'}, kSecret);
  };
  struct Case {
    const char* name;
    bool messageAuthenticator;  // in the request
    // Whether datagram `index` gets the good answer after the forged one.
    std::function<bool(std::size_t)> goodAnswerTo;
    // One entry per attempt, so its size is also the number of datagrams the server must see. The
    // last entry decides whether the call returns an answer.
    std::vector<AttemptOutcome> outcomes;
  };
  const std::vector<Case> cases = {
      {"forged throughout, switch on",
       true,
       [](std::size_t) { return false; },
       {AnswerDiscarded, AnswerDiscarded}},
      {"forged throughout, switch off",
       false,
       [](std::size_t) { return false; },
       {AnswerDiscarded, AnswerDiscarded}},
      {"forged, then the good answer in the same attempt",
       false,
       [](std::size_t) { return true; },
       {Answered}},
      {"forged, then the good answer to the retry",
       true,
       [](std::size_t index) { return index == 1; },
       {AnswerDiscarded, Answered}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Packet sent = packet::NewAccessRequest("alice", "secret-password", nullptr);
    packet::SetMessageAuthenticator(sent, c.messageAuthenticator);
    FakeUdpServer* self = nullptr;
    FakeUdpServer server(
        [&](const FakeUdpServer::Datagram& d, std::size_t index) -> std::optional<Octets> {
          if (!c.goodAnswerTo(index)) return forged(d.data);
          // The forged answer is sent from inside the handler, before the good one is returned, so
          // the client meets it first. It has to drop it and take the good one within the same
          // attempt.
          self->sendTo(d.peerPort, forged(d.data));
          return good(d.data);
        });
    self = &server;
    const bool answered = c.outcomes.back() == Answered;
    ExchangeRecord record;
    auto response =
        clientFor(server.port(), 2, answered ? 2s : 300ms).Authenticate(Context(), sent, record);
    ASSERT_EQ(record.attempts.size(), c.outcomes.size());
    for (std::size_t i = 0; i < c.outcomes.size(); ++i) {
      EXPECT_EQ(record.attempts[i].outcome, c.outcomes[i]) << "attempt " << i + 1;
    }
    EXPECT_EQ(server.received().size(), c.outcomes.size());
    if (answered) {
      ASSERT_TRUE(response) << response.error().text();
      EXPECT_EQ(response->GetAttributeValue("Reply-Message"), "no");
      continue;
    }
    ASSERT_FALSE(response);
    EXPECT_EQ(response.error().text(),
              "all 2 retries exhausted: decoding response: radius: Message-Authenticator "
              "invalid: HMAC-MD5 mismatch");
    EXPECT_TRUE(response.error().is(ErrMessageAuthenticatorInvalid));
    // Each wait did end by time-out, but the discarded answer replaces that time-out as the
    // failure, and its kind is the one left in the chain.
    EXPECT_FALSE(response.error().is(kTimeout));
    EXPECT_EQ(record.attempts.back().detail,
              "radius: Message-Authenticator invalid: HMAC-MD5 mismatch");
    // A discarded datagram is kept in the record too. The expected octets are built again from the
    // last request the server received.
    EXPECT_EQ(record.answer, forged(server.received().back().data));
  }
}

// RFC 5176 §2.3: a client that names the codes answering its request
// discards a verified answer of another code or another identifier, and goes
// on waiting; a client that names none takes any verified answer.
TEST_F(ExchangeTest, AnswerOfAnotherCodeOrIdentifierIsDiscardedWhenCodesAreNamed) {
  using enum AttemptOutcome;
  const auto ack = [](const Octets& r) { return signedAnswer(r, kCoAACK, {}, kSecret); };
  const auto otherCode = [](const Octets& r) {
    return signedAnswer(r, kDisconnectACK, {}, kSecret);
  };
  const auto otherIdentifier = [](const Octets& r) {
    AuthenticatorOctets authenticator{};
    // Octets 4 to 19 of the request are its authenticator, after the code, the identifier and the
    // two length octets.
    std::copy(r.begin() + 4, r.begin() + 20, authenticator.begin());
    // The cast lets identifier 255 go on to 0. The answer is signed with the changed identifier
    // and so verifies; only the comparison made when AnswerCodes is set can turn it away.
    return signedAnswer(authenticator, static_cast<std::uint8_t>(r[1] + 1), kCoAACK, {}, kSecret);
  };
  struct Case {
    const char* name;
    std::vector<std::uint8_t> codes;
    std::function<Octets(const Octets&)> first;  // then the CoA-ACK, unless null
    bool ackAfter;
    std::vector<AttemptOutcome> outcomes;
    // Compared as a beginning only, because the identifier case ends in numbers that are not
    // fixed.
    const char* error;  // of a call without answer
  };
  const std::vector<Case> cases = {
      {"another code, then the ACK", {kCoAACK, kCoANAK}, otherCode, true, {Answered}, ""},
      {"another identifier, then the ACK",
       {kCoAACK, kCoANAK},
       otherIdentifier,
       true,
       {Answered},
       ""},
      {"another code throughout",
       {kCoAACK, kCoANAK},
       otherCode,
       false,
       {AnswerDiscarded, AnswerDiscarded},
       "all 2 retries exhausted: decoding response: radius: unexpected answer: Disconnect-ACK "
       "does not answer CoA-Request"},
      {"another identifier throughout",
       {kCoAACK, kCoANAK},
       otherIdentifier,
       false,
       {AnswerDiscarded, AnswerDiscarded},
       "all 2 retries exhausted: decoding response: radius: unexpected answer: identifier "},
      {"no codes named: any verified answer", {}, otherCode, false, {Answered}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Authenticate does not look at the request's code, it only chooses AuthPort. A CoA-Request
    // can therefore go through the same call.
    Packet sent = packet::New(kCoARequest, nullptr);
    (void)sent.AddAttributeByName("User-Name", "alice");
    FakeUdpServer* self = nullptr;
    FakeUdpServer server(
        [&](const FakeUdpServer::Datagram& d, std::size_t) -> std::optional<Octets> {
          // Without an ACK to follow, the stray answer is the only datagram of the attempt.
          // Otherwise it goes out first and the ACK after it, so the client has to pass over one
          // to reach the other.
          if (!c.ackAfter) return c.first(d.data);
          self->sendTo(d.peerPort, c.first(d.data));
          return ack(d.data);
        });
    self = &server;
    const bool answered = c.outcomes.back() == Answered;
    Client client = clientFor(server.port(), 2, answered ? 2s : 300ms);
    client.AnswerCodes = c.codes;
    ExchangeRecord record;
    auto response = client.Authenticate(Context(), sent, record);
    ASSERT_EQ(record.attempts.size(), c.outcomes.size());
    for (std::size_t i = 0; i < c.outcomes.size(); ++i) {
      EXPECT_EQ(record.attempts[i].outcome, c.outcomes[i]) << "attempt " << i + 1;
    }
    if (answered) {
      ASSERT_TRUE(response) << response.error().text();
      // With no codes named the first verified answer wins, even a Disconnect-ACK to a
      // CoA-Request. With codes named, only the later CoA-ACK may come back.
      EXPECT_EQ(response->Code, c.codes.empty() ? kDisconnectACK : kCoAACK);
      continue;
    }
    ASSERT_FALSE(response);
    EXPECT_THAT(response.error().text(), StartsWith(c.error));
    EXPECT_TRUE(response.error().is(ErrUnexpectedAnswer));
    // The attempt's detail begins with the error kind; the "decoding response: " prefix appears
    // only in the error of the call.
    EXPECT_THAT(record.attempts.back().detail, StartsWith("radius: unexpected answer: "));
  }
}

TEST_F(ExchangeTest, PortUnreachableEndsTheCallUnwrapped) {
  if (talvane::testing::runningUnderWine()) {
    GTEST_SKIP() << "wine reports no ICMP port unreachable: a closed port times out";
  }
  const std::uint16_t port = radius::testkit::unusedUdpPort();
  auto response = clientFor(port, 3).Authenticate(Context(), request);
  ASSERT_FALSE(response);
  // The text starts with "read" because the closed port is reported at the receive, after a send
  // that went through. The client returns such a failure directly, without the "retries exhausted"
  // prefix and without using the two attempts left.
  EXPECT_THAT(response.error().text(),
              FullyMatches("read udp 127\\.0\\.0\\.1:[0-9]+->127\\.0\\.0\\.1:" +
                           std::to_string(port) + ": recv: connection refused"));
  EXPECT_FALSE(response.error().is(kTimeout));
  EXPECT_TRUE(records().empty());
}

TEST_F(ExchangeTest, RecordTellsHowEachAttemptEnded) {
  using enum AttemptOutcome;
  struct Case {
    const char* name;
    // Answers the datagram of that index; nothing: stay silent.
    std::function<std::optional<Octets>(const Octets&, std::size_t)> script;
    bool listening;
    std::vector<AttemptOutcome> outcomes;
    const char* detail;  // of the last attempt
  };
  const std::vector<Case> cases = {
      {"silence, then an answer",
       [](const Octets& r, std::size_t i) -> std::optional<Octets> {
         if (i == 0) return std::nullopt;
         return signedAnswer(r, kAccessAccept, {}, kSecret);
       },
       true,
       {TimedOut, Answered},
       ""},
      {"silence throughout",
       [](const Octets&, std::size_t) { return std::nullopt; },
       true,
       {TimedOut, TimedOut, TimedOut},
       ""},
      {"wrong secret",
       [](const Octets& r, std::size_t) { return signedAnswer(r, kAccessAccept, {}, "other"); },
       true,
       {AnswerRefused},
       "radius: authenticator mismatch: response authenticator invalid"},
      {"closed port", nullptr, false, {PortUnreachable}, "connection refused"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (!c.listening && talvane::testing::runningUnderWine()) {
      std::cout << "skipped under wine, which reports no ICMP port unreachable: " << c.name << "\n";
      continue;
    }
    std::optional<FakeUdpServer> server;
    // Used as it stands only by the closed-port case; for the others the server's own port
    // replaces it.
    std::uint16_t port = radius::testkit::unusedUdpPort();
    if (c.listening) {
      server.emplace([&c](const FakeUdpServer::Datagram& d, std::size_t index) {
        return c.script(d.data, index);
      });
      port = server->port();
    }
    // A wait that only silence uses up is short; one an answer must beat is not.
    const bool answerExpected = c.outcomes.back() != TimedOut;
    const Client client = clientFor(port, 3, answerExpected ? 1s : 200ms);
    ExchangeRecord record;
    auto withRecord = client.Authenticate(Context(), request, record);
    const Octets sentWithRecord = record.request;
    // The same server serves this second call and its index goes on counting. In the case
    // "silence, then an answer" the first call used indexes 0 and 1, so this one starts at 2 and
    // is answered at once. Only success or failure and the text are compared, not the number of
    // attempts.
    auto without = client.Authenticate(Context(), request);
    ASSERT_EQ(withRecord.has_value(), without.has_value());
    if (!withRecord) {
      // Each call has its own local port, so ":<port>->" is cut down to "->" before the texts are
      // compared.
      EXPECT_EQ(std::regex_replace(withRecord.error().text(), std::regex(":[0-9]+->"), "->"),
                std::regex_replace(without.error().text(), std::regex(":[0-9]+->"), "->"))
          << "the record changes nothing of the call";
    }

    EXPECT_EQ(record.server, "127.0.0.1:" + std::to_string(port));
    ASSERT_EQ(record.attempts.size(), c.outcomes.size());
    for (std::size_t i = 0; i < c.outcomes.size(); ++i) {
      EXPECT_EQ(record.attempts[i].outcome, c.outcomes[i]) << "attempt " << i + 1;
      EXPECT_LE(record.attempts[i].started, record.attempts[i].ended);
      if (i > 0) {
        EXPECT_LE(record.attempts[i - 1].ended, record.attempts[i].started);
      }
    }
    EXPECT_THAT(record.attempts.back().detail, HasSubstr(c.detail));
    // An empty detail in the table is contained in any string, so the check above proves nothing
    // for silence. This one requires the detail to be empty.
    if (c.outcomes.back() == TimedOut) {
      EXPECT_EQ(record.attempts.back().detail, "");
    }
    if (server) {
      EXPECT_EQ(sentWithRecord, server->received().front().data);
      // A refused answer also arrived as a datagram and must be in the record; after nothing but
      // silence the record's answer stays empty.
      const bool answered = c.outcomes.back() == Answered || c.outcomes.back() == AnswerRefused;
      EXPECT_EQ(record.answer.empty(), !answered);
      if (answered) {
        // outcomes.size() - 1 is the index of the first call's last datagram. The script gives the
        // same octets for the same datagram and index, so running it again yields the expected
        // answer.
        EXPECT_EQ(record.answer,
                  *c.script(server->received()[c.outcomes.size() - 1].data, c.outcomes.size() - 1))
            << "the datagram as received";
      }
    }
  }
}

TEST_F(ExchangeTest, ZeroTimeoutFailsEverySendWithATimeout) {
  FakeUdpServer server([](const auto&, std::size_t) { return std::nullopt; });
  Client c = clientFor(server.port(), 2);
  // Both values put the deadline at or before the moment of sending. The client dials, so the text
  // can name a local port, but it stops before the write, and both attempts are used up without
  // waiting.
  for (std::chrono::nanoseconds timeout : {0ns, std::chrono::nanoseconds(-5s)}) {
    c.Timeout = timeout;
    auto response = c.Authenticate(Context(), request);
    ASSERT_FALSE(response);
    EXPECT_THAT(response.error().text(),
                FullyMatches("all 2 retries exhausted: write udp "
                             "127\\.0\\.0\\.1:[0-9]+->127\\.0\\.0\\.1:[0-9]+: i/o timeout"));
    EXPECT_TRUE(response.error().is(kTimeout));
  }
  // Gives a datagram sent by mistake time to arrive; without the pause the empty list could merely
  // mean that the server had not read it yet.
  std::this_thread::sleep_for(50ms);
  EXPECT_TRUE(server.received().empty());
  // Failures on the send side are retried without a log record, unlike time-outs of a receive.
  EXPECT_TRUE(records().empty());
}

TEST_F(ExchangeTest, NoAttemptsSendsNothing) {
  FakeUdpServer server([](const auto&, std::size_t) { return std::nullopt; });
  // The attempt count starts at 0, which is not below 0 or -1, so the loop ends on its first turn.
  // The number is printed as given, also when negative.
  for (std::int64_t retries : {0, -1}) {
    auto response = clientFor(server.port(), retries).Authenticate(Context(), request);
    ASSERT_FALSE(response);
    EXPECT_EQ(response.error().text(),
              "all " + std::to_string(retries) + " retries exhausted: no attempt was made");
  }
  std::this_thread::sleep_for(50ms);
  EXPECT_TRUE(server.received().empty());
}

TEST_F(ExchangeTest, ContextDeadlineShortensTheWaitAndEndsTheCall) {
  FakeUdpServer server([](const auto&, std::size_t) { return std::nullopt; });
  Client c = clientFor(server.port(), 3);
  // Far longer than the context's 150 ms, so only the context's deadline can end the wait early.
  c.Timeout = 1h;
  const auto start = Clock::now();
  const Context context = Context().withDeadline(start + 150ms);
  auto response = c.Authenticate(context, request);
  const auto elapsed = Clock::now() - start;
  ASSERT_FALSE(response);
  // Near the deadline, not after the hour-long attempt time-out (generous for loaded machines).
  EXPECT_GE(elapsed, 140ms);
  EXPECT_LT(elapsed, 10s);
  // The first wait ended at the context's deadline; the next attempt sees it expired.
  EXPECT_EQ(response.error().text(), "context deadline exceeded");
  EXPECT_TRUE(response.error().is(kTimeout));
  // Two attempts were left, so the client asked the context before sending again and returned its
  // error. With Retries at 1 the same wait would have ended in the "retries exhausted" text
  // instead.
  EXPECT_EQ(server.received().size(), 1u);
}

TEST_F(ExchangeTest, CancelledContextSendsNothing) {
  FakeUdpServer server([](const auto&, std::size_t) { return std::nullopt; });
  const Context context = Context().withCancel();
  // Cancelled before the call: encoding and resolving still take place, but the check ahead of the
  // first attempt stops it before a socket is opened.
  context.cancel();
  auto response = clientFor(server.port()).Authenticate(context, request);
  ASSERT_FALSE(response);
  EXPECT_EQ(response.error().text(), "context canceled");
  EXPECT_FALSE(response.error().is(kTimeout));
  std::this_thread::sleep_for(50ms);
  EXPECT_TRUE(server.received().empty());
}

TEST(Context, CancellationReachesDerivedContextsOnly) {
  const Context background;
  EXPECT_FALSE(background.err());
  background.cancel();  // nothing to cancel
  EXPECT_FALSE(background.err());

  const Context parent = background.withCancel();
  const Context child = parent.withCancel();
  const Context copy = child;
  // Sets the child's own flag. The copy shares that flag and ends with it, while the parent does
  // not hold it and goes on.
  child.cancel();
  EXPECT_EQ(copy.err()->text(), "context canceled");
  EXPECT_FALSE(parent.err());
  const Context other = parent.withCancel();
  // other was made after the child's cancellation and is untouched by it, but it carries the
  // parent's flag and so ends here.
  parent.cancel();
  EXPECT_EQ(other.err()->text(), "context canceled");

  const Context expired = background.withDeadline(Clock::now() - 1ms);
  EXPECT_EQ(expired.err()->text(), "context deadline exceeded");
  EXPECT_TRUE(expired.err()->is(kTimeout));
  const auto later = Clock::now() + 1h;
  // An hour later than the deadline already set, so it is ignored: a derived context can shorten
  // the time but not extend it.
  EXPECT_EQ(expired.withDeadline(later).deadline(), expired.deadline()) << "the earlier one stays";
}

// These failures come before the first attempt, so none of the texts mentions retries. Their
// prefix tells the step that failed: encoding comes first, then resolving the address.
TEST_F(ExchangeTest, EncodingAndAddressFailures) {
  Client c = clientFor(1812);
  c.Secret = "";
  auto noSecret = c.Authenticate(Context(), request);
  ASSERT_FALSE(noSecret);
  EXPECT_EQ(noSecret.error().text(), "encoding request: radius: shared secret is empty");
  EXPECT_TRUE(noSecret.error().is(ErrSharedSecretEmpty));

  c.Secret = kSecret;
  // Joined with port 1812 this becomes "::1:1812", where the literal's own colons cannot be told
  // from the one before the port.
  c.Host = "::1";
  auto bareV6 = c.Authenticate(Context(), request);
  ASSERT_FALSE(bareV6);
  EXPECT_EQ(bareV6.error().text(),
            "resolving address: address ::1:1812: too many colons in address");

  c.Host = "127.0.0.1";
  // Splits without trouble into host and port and fails only at the range test, as 70000 is above
  // 65535. That message names the port alone, not the host.
  c.AuthPort = 70000;
  auto badPort = c.Authenticate(Context(), request);
  ASSERT_FALSE(badPort);
  EXPECT_EQ(badPort.error().text(), "resolving address: address 70000: invalid port");

  // Names under .invalid are reserved and do not resolve. What follows the prefix is the
  // resolver's wording, which differs between systems, so only the beginning is compared.
  c.Host = "no-such-host.invalid";
  c.AuthPort = 1812;
  auto unknown = c.Authenticate(Context(), request);
  ASSERT_FALSE(unknown);
  EXPECT_THAT(unknown.error().text(),
              StartsWith("resolving address: lookup no-such-host.invalid: "));
}

TEST_F(ExchangeTest, BracketedIPv6Literal) {
  std::unique_ptr<FakeUdpServer> server;
  try {
    // Construction throws where "::1" cannot be used, and the test is then skipped instead of
    // failing. The pointer is declared outside so that the server lives on after the try block.
    server = std::make_unique<FakeUdpServer>(
        [](const FakeUdpServer::Datagram& d, std::size_t) {
          return signedAnswer(d.data, kAccessAccept, {}, kSecret);
        },
        "::1");
  } catch (const std::exception&) {
    GTEST_SKIP() << "no IPv6 loopback";
  }
  Client c = clientFor(server->port());
  // The brackets are needed to set the address apart from the port that the client appends.
  c.Host = "[::1]";
  auto response = c.Authenticate(Context(), request);
  ASSERT_TRUE(response) << response.error().text();
  EXPECT_EQ(response->TypeName(), "Access-Accept");
}

TEST_F(ExchangeTest, SimultaneousCallsShareOneClient) {
  FakeUdpServer server([](const FakeUdpServer::Datagram& d, std::size_t) {
    return signedAnswer(d.data, kAccessAccept, {}, kSecret);
  });
  // One const client serves four threads. exchange keeps its socket, buffer and last failure in
  // local variables, so the calls do not meet in the client object.
  const Client c = clientFor(server.port());
  std::vector<std::thread> threads;
  std::atomic<int> accepted{0};
  for (int i = 0; i < 4; ++i) {
    threads.emplace_back([&] {
      // One packet per thread, because the call takes the request by non-const reference. It is
      // reused for ten calls in a row.
      Packet own = packet::NewAccessRequest("user", "pw", nullptr);
      for (int j = 0; j < 10; ++j) {
        if (auto r = c.Authenticate(Context(), own); r && r->Code == kAccessAccept) ++accepted;
      }
    });
  }
  // Joined before the count is read: four threads with ten calls each must give 40 accepted
  // answers, so not one call may fail.
  for (auto& t : threads) t.join();
  EXPECT_EQ(accepted.load(), 40);
}

}  // namespace
}  // namespace talvane::radius
