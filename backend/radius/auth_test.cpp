// Auth and ClearPacket against a scripted loopback peer.
#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <mutex>
#include <set>
#include <variant>

#include "backend/radius/challenge_memory.hpp"
#include "backend/radius/connection.hpp"
#include "backend/radius/radius_operations.hpp"
#include "backend/radius/request_builder.hpp"
#include "backend/radius/testing/forms.hpp"
#include "common/testing/log_capture.hpp"
#include "common/testing/matchers.hpp"
#include "common/testing/wine.hpp"
#include "radiuslib/attribute/codec.hpp"
#include "radiuslib/attribute/framing.hpp"
#include "radiuslib/dictionary/default.hpp"
#include "radiuslib/testing/fake_udp_server.hpp"

namespace talvane {
namespace {

using radius::Octets;
using radius::testkit::FakeUdpServer;
using radius::testkit::signedAnswer;
using talvane::testing::FullyMatches;
using ::testing::HasSubstr;
using ::testing::Not;

// TearDown searches the log lines for these two strings, so a test must not use either as a user
// name, host or other value that is logged on purpose.
constexpr const char* kSecret = "s3cr3t-shared";
constexpr const char* kPassword = "pa55-word";

// Top-level attributes of a request datagram as (type, value).
std::vector<std::pair<int, Octets>> attributesOf(const Octets& datagram) {
  std::vector<std::pair<int, Octets>> out;
  for (const auto& element : radius::framing::elements(datagram, radius::kHeaderLength).elements) {
    out.emplace_back(element.type, Octets(element.value.begin(), element.value.end()));
  }
  return out;
}

// Gives the first attribute of the type. One that is present but empty yields an empty Octets,
// which still counts as found; only absence yields nullopt.
std::optional<Octets> valueOf(const Octets& datagram, int type) {
  for (auto& [t, value] : attributesOf(datagram)) {
    if (t == type) return value;
  }
  return std::nullopt;
}

class AuthTest : public ::testing::Test {
 protected:
  void SetUp() override { operations.memory().clearPreviousPacket(); }
  void TearDown() override {
    operations.memory().clearPreviousPacket();
    for (const auto& line : logLines()) {
      EXPECT_THAT(line, Not(HasSubstr(kSecret)));
      EXPECT_THAT(line, Not(HasSubstr(kPassword)));
    }
  }

  AuthRequestForm form(std::uint16_t port, std::string user = "alice") {
    return testing::authForm(port, kSecret, std::move(user), kPassword);
  }

  std::vector<std::string> logLines() const { return log.lines(); }

  RadiusOperations operations;
  testing::LogCapture log;
};

TEST(RadiusConnection, EmptyFieldsTakeTheirDefaults) {
  AuthRequestForm f;
  f.SharedSecret = kSecret;
  const Result<RadiusConnection> connection = connectionOf(f);
  ASSERT_TRUE(connection) << connection.error().text();
  const radius::Client client = newRadiusClient(*connection);
  EXPECT_EQ(client.Host, "127.0.0.1");
  EXPECT_EQ(client.AuthPort, 1812);
  EXPECT_EQ(client.Secret, kSecret);
  EXPECT_EQ(client.Timeout, std::chrono::seconds(10));
  EXPECT_EQ(client.Retries, 3);
  EXPECT_EQ(client.Dict, radius::DefaultDictionary());
}

// Both forms go through the same checks; only Message-Authenticator differs.
TEST(RadiusConnection, BothFormsAreCheckedAlike) {
  struct Case {
    const char *port, *timeout, *retries;
    std::variant<RadiusConnection, const char*> expected;
  };
  const auto ok = [](std::uint16_t port, int seconds, std::int64_t attempts) {
    return RadiusConnection{.Host = "127.0.0.1",
                            .Port = port,
                            .SharedSecret = kSecret,
                            .Timeout = std::chrono::seconds(seconds),
                            .Attempts = attempts};
  };
  constexpr const char* kPort = "port must be a number from 1 to 65535";
  constexpr const char* kTimeoutLow = "time-out must be a whole number of seconds, at least 1";
  constexpr const char* kTimeoutHigh = "time-out must be at most 600 seconds";
  constexpr const char* kRetriesLow = "retries must be a whole number, at least 1";
  constexpr const char* kRetriesHigh = "retries must be at most 100";
  const Case cases[] = {
      {"1812", "10", "3", ok(1812, 10, 3)},
      {"+7", "007", "+1", ok(7, 7, 1)},
      {"65535", "600", "100", ok(65535, 600, 100)},
      {"1", "1", "1", ok(1, 1, 1)},
      {"0", "10", "3", kPort},
      {"65536", "10", "3", kPort},
      {"-3", "10", "3", kPort},
      {"radius", "10", "3", kPort},
      {" 1", "10", "3", kPort},
      {"1812", "0", "3", kTimeoutLow},
      {"1812", "-5", "3", kTimeoutLow},
      {"1812", "1.5", "3", kTimeoutLow},
      {"1812", "5s", "3", kTimeoutLow},
      {"1812", "601", "3", kTimeoutHigh},
      {"1812", "9223372036854775807", "3", kTimeoutHigh},
      {"1812", "99999999999999999999", "3", kTimeoutLow},
      {"1812", "10", "0", kRetriesLow},
      {"1812", "10", "-2", kRetriesLow},
      {"1812", "10", "letters", kRetriesLow},
      {"1812", "10", "101", kRetriesHigh},
      {"1812", "10", "2147483648", kRetriesHigh},
  };
  for (const Case& c : cases) {
    AuthRequestForm auth;
    RadiusProbeForm probe;
    auth.SharedSecret = probe.SharedSecret = kSecret;
    auth.Port = probe.Port = c.port;
    auth.Timeout = probe.Timeout = c.timeout;
    auth.Retries = probe.Retries = c.retries;
    const std::string label = fmt::format("{} {} {}", c.port, c.timeout, c.retries);
    for (bool probing : {false, true}) {
      const Result<RadiusConnection> got = probing ? connectionOf(probe) : connectionOf(auth);
      if (const auto* text = std::get_if<const char*>(&c.expected)) {
        ASSERT_FALSE(got) << label;
        EXPECT_EQ(got.error().text(), *text) << label;
        continue;
      }
      ASSERT_TRUE(got) << label << ": " << got.error().text();
      const auto& want = std::get<RadiusConnection>(c.expected);
      EXPECT_EQ(got->Port, want.Port) << label;
      EXPECT_EQ(got->Timeout, want.Timeout) << label;
      EXPECT_EQ(got->Attempts, want.Attempts) << label;
      EXPECT_EQ(got->MessageAuthenticator, probing) << label;
    }
  }

  AuthRequestForm noSecret;
  const Result<RadiusConnection> refused = connectionOf(noSecret);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().text(), "shared secret cannot be empty");
  EXPECT_TRUE(refused.error().is(kEmptySharedSecret));
  EXPECT_FALSE(connectionOf(RadiusProbeForm{}));

  AuthRequestForm switched;
  switched.SharedSecret = kSecret;
  switched.MessageAuth = true;
  EXPECT_TRUE(connectionOf(switched)->MessageAuthenticator);
}

TEST(AuthBuild, ExtraAttributesByNameAndStateLast) {
  auto state = radius::attribute::New(radius::DefaultDictionary(), radius::kStandardVendor,
                                      radius::kStateType);
  state->SetData({1, 2, 3});
  const radius::Packet request = buildAccessRequest("alice", "pw",
                                                    {{"Service-Type", "Login-User"},
                                                     {"No-Such-Attribute", "x"},
                                                     {"Class", "raw octets cannot be typed"},
                                                     {"NAS-Port", "not a number"},
                                                     {"WISPr-Location-Name", "Lobby"}},
                                                    state);
  // Of the five extra attributes two survive: the unknown name, the octets-typed Class and the
  // non-numeric NAS-Port are dropped without an error. With User-Name in front and State at the
  // end that makes four.
  ASSERT_EQ(request.Attributes.size(), 4u);
  EXPECT_EQ(request.Attributes[0]->Type(), radius::kUserNameType);
  EXPECT_EQ(request.GetAttributeValue("Service-Type"), "Login-User");
  EXPECT_EQ(request.GetAttributeValue("WISPr-Location-Name"), "Lobby");
  // Compares pointers, so the request must hold the very object passed in, not an equal copy. That
  // is why callers hand over a copy of the remembered State.
  EXPECT_EQ(request.Attributes.back(), state);
  EXPECT_EQ(request.Code, radius::kAccessRequest);
}

TEST_F(AuthTest, EmptySecretFailsBeforeAnythingIsSent) {
  FakeUdpServer server([](const auto&, std::size_t) { return std::nullopt; });
  operations.memory().setPreviousPacket(radius::packet::New(radius::kAccessChallenge, nullptr));
  AuthRequestForm f = form(server.port());
  f.SharedSecret = "";
  f.RadiusHost = "";
  f.Port = "";
  auto answer = operations.Auth(f);
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error().text(), "shared secret cannot be empty");
  EXPECT_FALSE(operations.memory().isFirstPacket("x")) << "the slot is untouched";
  const auto lines = logLines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_THAT(lines[0], FullyMatches("[0-9]{4}/[0-9]{2}/[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2} "
                                     "\\[Auth\\] host= port= user=alice\n"));
  EXPECT_THAT(lines[1], HasSubstr("[Auth] error: shared secret is empty"));
  EXPECT_TRUE(server.received().empty());
}

TEST_F(AuthTest, ALineBreakInTheUserNameStaysInsideItsLogLine) {
  AuthRequestForm f = form(1812, "eve\n2026/01/01 00:00:00 [Auth] Access-Accept\r");
  f.SharedSecret = "";
  ASSERT_FALSE(operations.Auth(f));
  const auto lines = logLines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_THAT(lines[0],
              FullyMatches("[0-9/]{10} [0-9:]{8} \\[Auth\\] host=127\\.0\\.0\\.1 port=1812 "
                           "user=eve\\\\n2026/01/01 00:00:00 \\[Auth\\] "
                           "Access-Accept\\\\r\n"));
  EXPECT_THAT(lines[1], HasSubstr("[Auth] error: shared secret is empty"));
}

TEST_F(AuthTest, AcceptWithoutStateOrReplyMessage) {
  FakeUdpServer server([](const FakeUdpServer::Datagram& d, std::size_t) {
    return signedAnswer(d.data, radius::kAccessAccept, {}, kSecret);
  });
  auto answer = operations.Auth(form(server.port()));
  ASSERT_TRUE(answer) << answer.error().text();
  EXPECT_EQ(answer->Response, "Access-Accept");
  EXPECT_EQ(answer->State, "");
  EXPECT_EQ(answer->ReplyMessage, "");
  EXPECT_THAT(logLines().back(),
              HasSubstr("[Auth] \"Access-Accept\": replyMessage=\"\" state=\"\""));
}

TEST_F(AuthTest, ChallengeSequenceCarriesTheRememberedState) {
  FakeUdpServer server([](const FakeUdpServer::Datagram& d, std::size_t) {
    if (valueOf(d.data, radius::kStateType)) {
      return signedAnswer(d.data, radius::kAccessAccept, {18, 9, 'W', 'e', 'l', 'c', 'o', 'm', 'e'},
                          kSecret);
    }
    return signedAnswer(d.data, radius::kAccessChallenge,
                        {24, 5, 1, 2, 3, 18, 12, 'E', 'n', 't', 'e', 'r', ' ', 'c', 'o', 'd', 'e'},
                        kSecret);
  });

  auto challenge = operations.Auth(form(server.port()));
  ASSERT_TRUE(challenge) << challenge.error().text();
  EXPECT_EQ(challenge->Response, "Access-Challenge");
  EXPECT_EQ(challenge->State, "0x010203");
  EXPECT_EQ(challenge->ReplyMessage, "Enter code");
  EXPECT_THAT(
      logLines().back(),
      HasSubstr("[Auth] \"Access-Challenge\": replyMessage=\"Enter code\" state=\"0x010203\""));

  // First requests never carry State, even with a response remembered.
  ASSERT_TRUE(operations.Auth(form(server.port())));
  EXPECT_FALSE(valueOf(server.received()[1].data, radius::kStateType));

  for (const char* stateText : {"0x010203", "anything"}) {
    AuthRequestForm next = form(server.port());
    next.Password = "123456";
    next.State = stateText;
    operations.memory().setPreviousPacket(
        radius::packet::New(radius::kAccessChallenge, nullptr));  // no State
    auto withoutState = operations.Auth(next);
    ASSERT_TRUE(withoutState);
    EXPECT_EQ(withoutState->Response, "Access-Challenge") << "no State attribute to carry";

    auto accepted = operations.Auth(next);
    ASSERT_TRUE(accepted) << accepted.error().text();
    EXPECT_EQ(accepted->Response, "Access-Accept");
    EXPECT_EQ(accepted->ReplyMessage, "Welcome");
    EXPECT_EQ(valueOf(server.received().back().data, radius::kStateType), (Octets{1, 2, 3}));

    ASSERT_TRUE(operations.Auth(form(server.port())));  // back to a remembered challenge
  }

  EXPECT_EQ(operations.ClearPacket(), "Package Cleared!");
  AuthRequestForm afterClear = form(server.port());
  afterClear.State = "0x010203";
  auto fresh = operations.Auth(afterClear);
  ASSERT_TRUE(fresh);
  EXPECT_EQ(fresh->Response, "Access-Challenge");
  EXPECT_FALSE(valueOf(server.received().back().data, radius::kStateType));
  EXPECT_EQ(operations.ClearPacket(), "Package Cleared!");
  EXPECT_EQ(operations.ClearPacket(), "Package Cleared!");
}

TEST_F(AuthTest, ExtraAttributesReachTheServer) {
  FakeUdpServer server([](const FakeUdpServer::Datagram& d, std::size_t) {
    return signedAnswer(d.data, radius::kAccessAccept, {}, kSecret);
  });
  AuthRequestForm f = form(server.port());
  f.Attributes = {{"Service-Type", "Login-User"}, {"Unknown-Name", "x"}};
  ASSERT_TRUE(operations.Auth(f));
  const Octets sent = server.received().at(0).data;
  EXPECT_EQ(valueOf(sent, 6), (Octets{0, 0, 0, 1}));
  EXPECT_EQ(attributesOf(sent).size(), 3u) << "User-Name, Service-Type, User-Password";
}

TEST_F(AuthTest, MessageAuthenticatorOnlyWhenTheSwitchIsOn) {
  FakeUdpServer server([](const FakeUdpServer::Datagram& d, std::size_t) {
    return signedAnswer(d.data, radius::kAccessAccept, {}, kSecret);
  });
  AuthRequestForm off = form(server.port());
  off.ResponseInput = "ignored";
  ASSERT_TRUE(operations.Auth(off));
  AuthRequestForm on = form(server.port());
  on.MessageAuth = true;
  ASSERT_TRUE(operations.Auth(on));

  const auto received = server.received();
  ASSERT_EQ(received.size(), 2u);
  EXPECT_FALSE(valueOf(received[0].data, radius::kMessageAuthenticatorType));
  EXPECT_EQ(attributesOf(received[0].data).front().first, radius::kUserNameType);
  const auto first = attributesOf(received[1].data).front();
  EXPECT_EQ(first.first, radius::kMessageAuthenticatorType);
  EXPECT_EQ(first.second.size(), 16u);
}

TEST_F(AuthTest, SilenceTimesOut) {
  FakeUdpServer server([](const auto&, std::size_t) { return std::nullopt; });
  operations.memory().setPreviousPacket(radius::packet::New(radius::kAccessChallenge, nullptr));
  AuthRequestForm f = form(server.port());
  f.Timeout = "1";
  f.Retries = "2";
  auto answer = operations.Auth(f);
  ASSERT_FALSE(answer);
  const std::string expected =
      "request timed out: all 2 retries exhausted: read udp "
      "127\\.0\\.0\\.1:[0-9]+->127\\.0\\.0\\.1:" +
      std::to_string(server.port()) + ": i/o timeout";
  EXPECT_THAT(answer.error().text(), FullyMatches(expected));
  EXPECT_TRUE(answer.error().is(kTimeout));
  const auto received = server.received();
  ASSERT_EQ(received.size(), 2u);
  EXPECT_EQ(received[0].data, received[1].data);
  EXPECT_NE(received[0].peerPort, received[1].peerPort);
  EXPECT_THAT(logLines().back(), HasSubstr("[Auth] timeout: all 2 retries exhausted: read udp "));
  EXPECT_FALSE(operations.memory().isFirstPacket("x")) << "a failure keeps the remembered response";
}

// What would make no attempt, or wait for hours, is refused before anything is sent.
TEST_F(AuthTest, OutOfBoundsTimeOutOrRetriesAreRefusedBeforeAnythingIsSent) {
  FakeUdpServer server([](const FakeUdpServer::Datagram& d, std::size_t) {
    return signedAnswer(d.data, radius::kAccessAccept, {}, kSecret);
  });
  const std::pair<std::function<void(AuthRequestForm&)>, const char*> cases[] = {
      {[](AuthRequestForm& f) { f.Timeout = "0"; },
       "time-out must be a whole number of seconds, at least 1"},
      {[](AuthRequestForm& f) { f.Timeout = "86400"; }, "time-out must be at most 600 seconds"},
      {[](AuthRequestForm& f) { f.Retries = "2147483647"; }, "retries must be at most 100"},
      {[](AuthRequestForm& f) { f.Port = "70000"; }, "port must be a number from 1 to 65535"},
  };
  for (const auto& [change, text] : cases) {
    ASSERT_TRUE(operations.Auth(form(server.port())));  // leaves an exchange behind
    AuthRequestForm f = form(server.port());
    change(f);
    auto answer = operations.Auth(f);
    ASSERT_FALSE(answer) << text;
    EXPECT_EQ(answer.error().text(), text);
    EXPECT_THAT(logLines().back(), HasSubstr(std::string("[Auth] error: ") + text));
    EXPECT_FALSE(operations.GetRadiusExchange()) << "nothing was sent: " << text;
  }
  EXPECT_EQ(server.received().size(), std::size(cases)) << "only the well-formed requests went out";
}

TEST_F(AuthTest, OtherFailuresPassUnchanged) {
  FakeUdpServer wrongSecret([](const FakeUdpServer::Datagram& d, std::size_t) {
    return signedAnswer(d.data, radius::kAccessAccept, {}, "another secret");
  });
  auto mismatch = operations.Auth(form(wrongSecret.port()));
  ASSERT_FALSE(mismatch);
  EXPECT_EQ(mismatch.error().text(),
            "decoding response: radius: authenticator mismatch: response authenticator invalid");
  EXPECT_TRUE(mismatch.error().is(radius::ErrAuthenticatorMismatch));
  EXPECT_THAT(logLines().back(), HasSubstr("[Auth] error: decoding response: radius: "));

  FakeUdpServer trailing([](const FakeUdpServer::Datagram& d, std::size_t) {
    Octets answer = signedAnswer(d.data, radius::kAccessAccept, {}, kSecret);
    answer.insert(answer.end(), {0, 0});
    return answer;
  });
  auto padded = operations.Auth(form(trailing.port()));
  ASSERT_FALSE(padded);
  EXPECT_EQ(padded.error().text(),
            "decoding response: radius: invalid packet: declared length 20 != actual length 22");

  const std::uint16_t closed = radius::testkit::unusedUdpPort();
  // Wine reports no ICMP port unreachable: there a closed port times out.
  if (!talvane::testing::runningUnderWine()) {
    auto refused = operations.Auth(form(closed));
    ASSERT_FALSE(refused);
    EXPECT_THAT(refused.error().text(),
                FullyMatches("read udp 127\\.0\\.0\\.1:[0-9]+->127\\.0\\.0\\.1:" +
                             std::to_string(closed) + ": recv: connection refused"));
  }

  AuthRequestForm noAttempts = form(closed);
  noAttempts.Retries = "letters";
  auto none = operations.Auth(noAttempts);
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().text(), "retries must be a whole number, at least 1");

  AuthRequestForm bareV6 = form(1812);
  bareV6.RadiusHost = "::1";
  auto unresolved = operations.Auth(bareV6);
  ASSERT_FALSE(unresolved);
  EXPECT_EQ(unresolved.error().text(),
            "resolving address: address ::1:1812: too many colons in address");
  EXPECT_TRUE(operations.memory().isFirstPacket("x"));
}

TEST_F(AuthTest, SimultaneousCallsBothComplete) {
  FakeUdpServer server([](const FakeUdpServer::Datagram& d, std::size_t) {
    return signedAnswer(d.data, radius::kAccessAccept, {}, kSecret);
  });
  Result<RadiusResponse> first = fail("not run"), second = fail("not run");
  std::thread a([&] { first = operations.Auth(form(server.port(), "a")); });
  std::thread b([&] { second = operations.Auth(form(server.port(), "b")); });
  a.join();
  b.join();
  ASSERT_TRUE(first && second);
  EXPECT_EQ(first->Response, "Access-Accept");
  EXPECT_EQ(second->Response, "Access-Accept");
}

}  // namespace
}  // namespace talvane
