// Auth and ClearPacket against a scripted loopback peer.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <mutex>
#include <set>

#include "backend/app.hpp"
#include "backend/radius/challenge_memory.hpp"
#include "backend/radius/request_builder.hpp"
#include "common/testing/log_capture.hpp"
#include "common/testing/matchers.hpp"
#include "common/testing/wine.hpp"
#include "radiuslib/attribute/codec.hpp"
#include "radiuslib/dictionary/default.hpp"
#include "radiuslib/testing/fake_udp_server.hpp"

namespace talvane {
namespace {

using radius::Octets;
using radius::testkit::FakeUdpServer;
using radius::testkit::signedAnswer;
using ::testing::HasSubstr;
using talvane::testing::FullyMatches;
using ::testing::Not;

constexpr const char* kSecret = "s3cr3t-shared";
constexpr const char* kPassword = "pa55-word";

// Top-level attributes of a request datagram as (type, value).
std::vector<std::pair<int, Octets>> attributesOf(const Octets& datagram) {
  std::vector<std::pair<int, Octets>> out;
  for (std::size_t at = 20; at + 2 <= datagram.size() && datagram[at + 1] >= 2;) {
    const std::size_t length = datagram[at + 1];
    out.emplace_back(datagram[at],
                     Octets(datagram.begin() + at + 2, datagram.begin() + at + length));
    at += length;
  }
  return out;
}

std::optional<Octets> valueOf(const Octets& datagram, int type) {
  for (auto& [t, value] : attributesOf(datagram)) {
    if (t == type) return value;
  }
  return std::nullopt;
}

class AuthTest : public ::testing::Test {
 protected:
  void SetUp() override { app.radius.memory().clearPreviousPacket(); }
  void TearDown() override {
    app.radius.memory().clearPreviousPacket();
    for (const auto& line : logLines()) {
      EXPECT_THAT(line, Not(HasSubstr(kSecret)));
      EXPECT_THAT(line, Not(HasSubstr(kPassword)));
    }
  }

  AuthRequestForm form(std::uint16_t port, std::string user = "alice") {
    AuthRequestForm f;
    f.Username = std::move(user);
    f.Password = kPassword;
    f.RadiusHost = "127.0.0.1";
    f.Port = std::to_string(port);
    f.SharedSecret = kSecret;
    f.Timeout = "5";
    f.Retries = "1";
    return f;
  }

  std::vector<std::string> logLines() const { return log.lines(); }

  App app{std::filesystem::temp_directory_path() / "talvane-radius-unused.json"};
  testing::LogCapture log;
};

TEST(AuthForm, DefaultsAndNumbers) {
  AuthRequestForm f;
  prepareValues(f);
  EXPECT_EQ(f.RadiusHost, "127.0.0.1");
  EXPECT_EQ(f.Port, "1812");
  EXPECT_EQ(f.Timeout, "10");
  EXPECT_EQ(f.Retries, "3");
  const radius::Client client = newRadiusClient(f);
  EXPECT_EQ(client.Host, "127.0.0.1");
  EXPECT_EQ(client.AuthPort, 1812);
  EXPECT_EQ(client.Timeout, std::chrono::seconds(10));
  EXPECT_EQ(client.Retries, 3);
  EXPECT_EQ(client.Dict, radius::DefaultDictionary());

  const std::pair<const char*, std::int64_t> numbers[] = {
      {"1812", 1812},
      {"+7", 7},
      {"-3", -3},
      {"007", 7},
      {"abc", 0},
      {"", 0},
      {"12a", 0},
      {" 1", 0},
      {"+-1", 0},
      {"0x10", 0},
      {"99999999999999999999", 0},
  };
  for (const auto& [text, number] : numbers) {
    AuthRequestForm g;
    g.Port = g.Timeout = g.Retries = text;
    EXPECT_EQ(portInt(g), number) << text;
    EXPECT_EQ(timeoutInt(g), number) << text;
    EXPECT_EQ(retriesInt(g), number) << text;
  }
  AuthRequestForm huge;
  huge.Timeout = "9223372036854775807";
  EXPECT_EQ(newRadiusClient(huge).Timeout, std::chrono::nanoseconds::max());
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
  ASSERT_EQ(request.Attributes.size(), 4u);
  EXPECT_EQ(request.Attributes[0]->Type(), radius::kUserNameType);
  EXPECT_EQ(request.GetAttributeValue("Service-Type"), "Login-User");
  EXPECT_EQ(request.GetAttributeValue("WISPr-Location-Name"), "Lobby");
  EXPECT_EQ(request.Attributes.back(), state);
  EXPECT_EQ(request.Code, radius::kAccessRequest);
}

TEST_F(AuthTest, EmptySecretFailsBeforeAnythingIsSent) {
  FakeUdpServer server([](const auto&, std::size_t) { return std::nullopt; });
  app.radius.memory().setPreviousPacket(radius::packet::New(radius::kAccessChallenge, nullptr));
  AuthRequestForm f = form(server.port());
  f.SharedSecret = "";
  f.RadiusHost = "";
  f.Port = "";
  auto answer = app.radius.Auth(f);
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error().text(), "shared secret cannot be empty");
  EXPECT_FALSE(app.radius.memory().isFirstPacket("x")) << "the slot is untouched";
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
  ASSERT_FALSE(app.radius.Auth(f));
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
  auto answer = app.radius.Auth(form(server.port()));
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

  auto challenge = app.radius.Auth(form(server.port()));
  ASSERT_TRUE(challenge) << challenge.error().text();
  EXPECT_EQ(challenge->Response, "Access-Challenge");
  EXPECT_EQ(challenge->State, "0x010203");
  EXPECT_EQ(challenge->ReplyMessage, "Enter code");
  EXPECT_THAT(
      logLines().back(),
      HasSubstr("[Auth] \"Access-Challenge\": replyMessage=\"Enter code\" state=\"0x010203\""));

  // First requests never carry State, even with a response remembered.
  ASSERT_TRUE(app.radius.Auth(form(server.port())));
  EXPECT_FALSE(valueOf(server.received()[1].data, radius::kStateType));

  for (const char* stateText : {"0x010203", "anything"}) {
    AuthRequestForm next = form(server.port());
    next.Password = "123456";
    next.State = stateText;
    app.radius.memory().setPreviousPacket(
        radius::packet::New(radius::kAccessChallenge, nullptr));  // no State
    auto withoutState = app.radius.Auth(next);
    ASSERT_TRUE(withoutState);
    EXPECT_EQ(withoutState->Response, "Access-Challenge") << "no State attribute to carry";

    auto accepted = app.radius.Auth(next);
    ASSERT_TRUE(accepted) << accepted.error().text();
    EXPECT_EQ(accepted->Response, "Access-Accept");
    EXPECT_EQ(accepted->ReplyMessage, "Welcome");
    EXPECT_EQ(valueOf(server.received().back().data, radius::kStateType), (Octets{1, 2, 3}));

    ASSERT_TRUE(app.radius.Auth(form(server.port())));  // back to a remembered challenge
  }

  EXPECT_EQ(app.radius.ClearPacket(), "Package Cleared!");
  AuthRequestForm afterClear = form(server.port());
  afterClear.State = "0x010203";
  auto fresh = app.radius.Auth(afterClear);
  ASSERT_TRUE(fresh);
  EXPECT_EQ(fresh->Response, "Access-Challenge");
  EXPECT_FALSE(valueOf(server.received().back().data, radius::kStateType));
  EXPECT_EQ(app.radius.ClearPacket(), "Package Cleared!");
  EXPECT_EQ(app.radius.ClearPacket(), "Package Cleared!");
}

TEST_F(AuthTest, ExtraAttributesReachTheServer) {
  FakeUdpServer server([](const FakeUdpServer::Datagram& d, std::size_t) {
    return signedAnswer(d.data, radius::kAccessAccept, {}, kSecret);
  });
  AuthRequestForm f = form(server.port());
  f.Attributes = {{"Service-Type", "Login-User"}, {"Unknown-Name", "x"}};
  ASSERT_TRUE(app.radius.Auth(f));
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
  ASSERT_TRUE(app.radius.Auth(off));
  AuthRequestForm on = form(server.port());
  on.MessageAuth = true;
  ASSERT_TRUE(app.radius.Auth(on));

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
  app.radius.memory().setPreviousPacket(radius::packet::New(radius::kAccessChallenge, nullptr));
  AuthRequestForm f = form(server.port());
  f.Timeout = "1";
  f.Retries = "2";
  auto answer = app.radius.Auth(f);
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
  EXPECT_FALSE(app.radius.memory().isFirstPacket("x")) << "a failure keeps the remembered response";
}

TEST_F(AuthTest, ZeroTimeoutIsATimeOutWithoutWaiting) {
  FakeUdpServer server([](const auto&, std::size_t) { return std::nullopt; });
  AuthRequestForm f = form(server.port());
  f.Timeout = "0";
  f.Retries = "3";
  auto answer = app.radius.Auth(f);
  ASSERT_FALSE(answer);
  EXPECT_THAT(
      answer.error().text(),
      FullyMatches("request timed out: all 3 retries exhausted: write udp .*: i/o timeout"));
}

TEST_F(AuthTest, OtherFailuresPassUnchanged) {
  FakeUdpServer wrongSecret([](const FakeUdpServer::Datagram& d, std::size_t) {
    return signedAnswer(d.data, radius::kAccessAccept, {}, "another secret");
  });
  auto mismatch = app.radius.Auth(form(wrongSecret.port()));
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
  auto padded = app.radius.Auth(form(trailing.port()));
  ASSERT_FALSE(padded);
  EXPECT_EQ(padded.error().text(),
            "decoding response: radius: invalid packet: declared length 20 != actual length 22");

  const std::uint16_t closed = radius::testkit::unusedUdpPort();
  // Wine reports no ICMP port unreachable: there a closed port times out.
  if (!talvane::testing::runningUnderWine()) {
    auto refused = app.radius.Auth(form(closed));
    ASSERT_FALSE(refused);
    EXPECT_THAT(refused.error().text(),
                FullyMatches("read udp 127\\.0\\.0\\.1:[0-9]+->127\\.0\\.0\\.1:" +
                             std::to_string(closed) + ": recv: connection refused"));
  }

  AuthRequestForm noAttempts = form(closed);
  noAttempts.Retries = "letters";
  auto none = app.radius.Auth(noAttempts);
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().text(), "all 0 retries exhausted: no attempt was made");

  AuthRequestForm bareV6 = form(1812);
  bareV6.RadiusHost = "::1";
  auto unresolved = app.radius.Auth(bareV6);
  ASSERT_FALSE(unresolved);
  EXPECT_EQ(unresolved.error().text(),
            "resolving address: address ::1:1812: too many colons in address");
  EXPECT_TRUE(app.radius.memory().isFirstPacket("x"));
}

TEST_F(AuthTest, SimultaneousCallsBothComplete) {
  FakeUdpServer server([](const FakeUdpServer::Datagram& d, std::size_t) {
    return signedAnswer(d.data, radius::kAccessAccept, {}, kSecret);
  });
  Result<RadiusResponse> first = fail("not run"), second = fail("not run");
  std::thread a([&] { first = app.radius.Auth(form(server.port(), "a")); });
  std::thread b([&] { second = app.radius.Auth(form(server.port(), "b")); });
  a.join();
  b.join();
  ASSERT_TRUE(first && second);
  EXPECT_EQ(first->Response, "Access-Accept");
  EXPECT_EQ(second->Response, "Access-Accept");
}

}  // namespace
}  // namespace talvane
