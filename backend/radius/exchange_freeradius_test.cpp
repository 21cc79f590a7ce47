// Exchange details, diagnosis and the Status-Server probe against a real
// FreeRADIUS server with the lab users.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "backend/radius/testing/lab_suite.hpp"
#include "common/testing/wine.hpp"
#include "radiuslib/testing/fake_udp_server.hpp"

namespace talvane {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

// Runs Access-Requests, Status-Server probes and the posture check against a live FreeRADIUS
// server and checks what the operations report about them. A test fills a form, hands it to
// `operations` and then reads either the result itself or, for Auth, the stored record through
// lastExchange(). That record must be read before the next Auth call, which replaces it. The
// packets are cut down to name, vendor and value so that whole attribute lists can be compared at
// once.
struct Shown {
  std::string name, vendor, value;
  bool operator==(const Shown&) const = default;
};

// Keeps wire order and drops type, vendor number and length, so a test that cares about those
// reads the packet's attributes directly.
std::vector<Shown> shown(const RadiusExchangePacket& packet) {
  std::vector<Shown> out;
  for (const auto& a : packet.Attributes) out.push_back({a.Name, a.Vendor, a.Value});
  return out;
}

// A matcher instead of a plain Shown, so that the container matchers can apply it to elements in
// any order.
MATCHER_P3(IsShown, name, vendor, value, "") {
  return arg.name == name && arg.vendor == vendor && arg.value == value;
}

class FreeRadiusExchangeTest : public testing::LabServerSuite {
 protected:
  RadiusProbeForm probeForm(std::uint16_t port) const { return testing::probeForm(port, kSecret); }

  // Uses EXPECT, since ASSERT cannot be used in a function that returns a value; when there is no
  // record, the test goes on with an empty one and fails on its fields.
  RadiusExchange lastExchange() {
    auto exchange = operations.GetRadiusExchange();
    EXPECT_TRUE(exchange.has_value());
    return exchange.value_or(RadiusExchange{});
  }
};

TEST_F(FreeRadiusExchangeTest, ReplyAttributesAreShownByName) {
  auto answer = operations.Auth(form("frank", "frank-password"));
  ASSERT_TRUE(answer) << answer.error().text();
  EXPECT_EQ(answer->Response, "Access-Accept");
  const RadiusExchange exchange = lastExchange();
  ASSERT_TRUE(exchange.Response);
  EXPECT_EQ(exchange.Response->Code, "Access-Accept");
  // The order is left open here. Class is of type octets and is therefore shown in hexadecimal:
  // 0x74616c76616e652d6c6162 is the text "talvane-lab".
  EXPECT_THAT(
      shown(*exchange.Response),
      ::testing::UnorderedElementsAre(IsShown("Framed-IP-Address", "", "10.1.2.3"),
                                      IsShown("Session-Timeout", "", "3600"),
                                      IsShown("Class", "", "0x74616c76616e652d6c6162"),
                                      IsShown("WISPr-Bandwidth-Max-Down", "WISPr", "1000000"),
                                      IsShown("Reply-Message", "", "Welcome, frank")));
  // For a vendor attribute, type and length are those of the sub-attribute: 2 octets of header and
  // a 4-octet integer make 6, without the Vendor-Specific container around it.
  for (const auto& a : exchange.Response->Attributes) {
    if (a.Vendor == "WISPr") {
      EXPECT_EQ(a.VendorId, 14122);
      EXPECT_EQ(a.Type, 8);
      EXPECT_EQ(a.Length, 6);
    }
  }
  // "frank-password" has 14 characters; User-Password is padded to a multiple of 16 before it is
  // hidden, so the details show 16 octets and not the password's own length.
  EXPECT_THAT(shown(exchange.Request),
              ::testing::ElementsAre(IsShown("User-Name", "", "frank"),
                                     IsShown("User-Password", "", "hidden, 16 octets")));
  ASSERT_EQ(exchange.Attempts.size(), 1u);
  EXPECT_EQ(exchange.Attempts[0].Outcome, "answered");
  EXPECT_EQ(exchange.Diagnosis, "");

  // A reject is a verified answer, so Auth returns a result and not an error, and its packet
  // replaces the record of the accept.
  auto rejected = operations.Auth(form("frank", "not-franks"));
  ASSERT_TRUE(rejected);
  EXPECT_EQ(rejected->Response, "Access-Reject");
  EXPECT_THAT(shown(*lastExchange().Response),
              ::testing::ElementsAre(IsShown("Reply-Message", "", "Access denied")));
}

TEST_F(FreeRadiusExchangeTest, EachChallengeRoundHasItsOwnDetails) {
  struct Round {
    // stateSent is the State expected in this round's request, as the details write it; null in
    // the first round, which has none to return.
    const char *password, *response, *replyMessage, *stateSent;
  };
  // The rounds build on each other and must stay in this order: 0x67696e612d31 is "gina-1", the
  // State expected to come with the first challenge, and 0x67696e612d32 is "gina-2", that of the
  // second.
  const Round rounds[] = {
      {"gina-password", "Access-Challenge", "First code", nullptr},
      {"111", "Access-Challenge", "Second code", "0x67696e612d31"},
      {"222", "Access-Accept", "Both codes accepted", "0x67696e612d32"},
  };
  std::string state;
  for (const Round& round : rounds) {
    SCOPED_TRACE(round.password);
    AuthRequestForm f = form("gina", round.password);
    f.State = state;
    auto answer = operations.Auth(f);
    ASSERT_TRUE(answer) << answer.error().text();
    EXPECT_EQ(answer->Response, round.response);
    // Carries the State of this answer into the next request; without it the following round would
    // send the wrong State or none.
    state = answer->State;

    const RadiusExchange exchange = lastExchange();
    ASSERT_TRUE(exchange.Response);
    EXPECT_EQ(exchange.Response->Code, round.response);
    // State is expected between User-Name and User-Password. The three passwords, of 13, 3 and 3
    // characters, all pad to one block of 16 octets.
    std::vector<Shown> expected{{"User-Name", "", "gina"}};
    if (round.stateSent != nullptr) expected.push_back({"State", "", round.stateSent});
    expected.push_back({"User-Password", "", "hidden, 16 octets"});
    const std::vector<Shown> sent = shown(exchange.Request);
    // The sizes must agree before the loop indexes both lists with one counter.
    ASSERT_EQ(sent.size(), expected.size());
    for (std::size_t i = 0; i < sent.size(); ++i) {
      EXPECT_THAT(sent[i], IsShown(expected[i].name, expected[i].vendor, expected[i].value));
    }
    EXPECT_THAT(shown(*exchange.Response),
                ::testing::Contains(IsShown("Reply-Message", "", round.replyMessage)));
  }
}

TEST_F(FreeRadiusExchangeTest, ProbeOfAServerAnsweringStatusServer) {
  auto probe = operations.CheckRadiusServer(probeForm(server->ports().auth));
  ASSERT_TRUE(probe) << probe.error().text();
  EXPECT_TRUE(probe->Reachable) << probe->Error;
  EXPECT_EQ(probe->Response, "Access-Accept");
  EXPECT_GT(probe->RttMs, 0);
  EXPECT_EQ(probe->Diagnosis, "");
  EXPECT_EQ(probe->Exchange.Request.Code, "Status-Server");
  ASSERT_TRUE(probe->Exchange.Response);
  EXPECT_EQ(probe->Exchange.Response->Code, "Access-Accept");
  // The probe hands its record back in its own result; no Auth has run on this fixture's
  // `operations`, so there is still no stored exchange.
  EXPECT_FALSE(operations.GetRadiusExchange()) << "the probe is not an Auth exchange";
}

TEST_F(FreeRadiusExchangeTest, ProbeOfAClosedPort) {
  if (talvane::testing::runningUnderWine()) {
    GTEST_SKIP() << "wine reports no ICMP port unreachable: a closed port times out";
  }
  const std::uint16_t closed = radius::testkit::unusedUdpPort();
  auto probe = operations.CheckRadiusServer(probeForm(closed));
  // An unreachable server is a result with Reachable false, not an error of the call.
  ASSERT_TRUE(probe) << probe.error().text();
  EXPECT_FALSE(probe->Reachable);
  EXPECT_THAT(probe->Diagnosis, StartsWith("Nothing answers on 127.0.0.1:" +
                                           std::to_string(closed) + ": the port is closed"));
}

TEST_F(FreeRadiusExchangeTest, ProbeOfAServerIgnoringStatusServer) {
  testing::FreeRadiusServer::Options options;
  options.statusServer = false;
  // Needs a server of its own, because the suite's shared one does answer Status-Server.
  auto quiet = testing::FreeRadiusServer::start(kSecret, testing::kLabPolicy, options);
  ASSERT_TRUE(quiet) << quiet.error().text();
  RadiusProbeForm f = probeForm((*quiet)->ports().auth);
  // The silence lasts for the whole time-out, so one second keeps the test short.
  f.Timeout = "1";
  auto probe = operations.CheckRadiusServer(f);
  ASSERT_TRUE(probe) << probe.error().text();
  EXPECT_FALSE(probe->Reachable);
  EXPECT_THAT(probe->Diagnosis,
              StartsWith("No answer after 1 attempt: the server may not answer Status-Server"));
}

// The answer itself carries what the details show of the received packet,
// and whether a Message-Authenticator came with it.
TEST_F(FreeRadiusExchangeTest, AnswerCarriesItsAttributesInPacketOrder) {
  for (const bool messageAuth : {false, true}) {
    SCOPED_TRACE(messageAuth ? "switch on" : "switch off");
    AuthRequestForm f = form("frank", "frank-password");
    f.MessageAuth = messageAuth;
    auto answer = operations.Auth(f);
    ASSERT_TRUE(answer) << answer.error().text();
    const RadiusExchange exchange = lastExchange();
    ASSERT_TRUE(exchange.Response);
    // The answer's attributes are wrapped in a packet so that shown() takes both sides; comparing
    // the vectors then checks the order as well as the content.
    EXPECT_EQ(shown(RadiusExchangePacket{.Attributes = answer->Attributes}),
              shown(*exchange.Response));
    // The accept for frank has five attributes; the sixth is the Message-Authenticator the server
    // adds when the request carried one.
    EXPECT_EQ(answer->Attributes.size(), messageAuth ? 6u : 5u);
    EXPECT_EQ(answer->MessageAuthenticator, messageAuth ? "verified" : "absent");
  }
  auto rejected = operations.Auth(form("frank", "not-the-password"));
  ASSERT_TRUE(rejected) << rejected.error().text();
  ASSERT_EQ(rejected->Attributes.size(), 1u);
  EXPECT_EQ(rejected->Attributes[0].Name, "Reply-Message");
  EXPECT_EQ(rejected->Attributes[0].Value, "Access denied");
}

// The lab server's client entries: one that takes Access-Requests without
// Message-Authenticator, one with require_message_authenticator = yes. Both
// sign their answers to a signed request (after the other attributes) and
// answer Status-Server.
TEST_F(FreeRadiusExchangeTest, BlastRadiusPostureOfBothClientEntries) {
  struct Case {
    const char* name;
    std::uint16_t port;
    std::vector<std::string> verdicts;
  };
  // Only the first verdict differs: it depends on whether a request without Message-Authenticator
  // gets an answer. The third is a warning for both, as their Message-Authenticator comes after
  // the other attributes.
  const Case cases[] = {
      {"without the requirement", server->ports().auth, {"exposed", "ok", "warning", "ok"}},
      {"require_message_authenticator = yes",
       server->ports().strictAuth,
       {"ok", "ok", "warning", "ok"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The form's time-out: seconds enough for a loaded machine's answers, and the
    // strict entry's silence is waited out once.
    RadiusProbeForm f = probeForm(c.port);
    auto posture = operations.CheckRadiusPosture(f);
    ASSERT_TRUE(posture) << posture.error().text();
    std::vector<std::string> verdicts;
    for (const auto& line : posture->Lines) verdicts.push_back(line.Verdict);
    EXPECT_EQ(verdicts, c.verdicts);
    EXPECT_EQ(posture->Server, "127.0.0.1:" + std::to_string(c.port));
    // One exchange each for the unsigned request, the signed request and Status-Server, in that
    // order; the count is asserted because the lines below index them.
    ASSERT_EQ(posture->Exchanges.size(), 3u);
    EXPECT_EQ(posture->Exchanges[0].Request.Attributes.front().Name, "User-Name");
    EXPECT_EQ(posture->Exchanges[1].Request.Attributes.front().Name, "Message-Authenticator");
    EXPECT_EQ(posture->Exchanges[2].Kind, "Status-Server");
    // Only the signed request's answer is read here, because the strict entry leaves the unsigned
    // one without any.
    EXPECT_EQ(posture->Exchanges[1].Response->Code, "Access-Reject");
  }
  EXPECT_FALSE(operations.GetRadiusExchange()) << "the last Auth exchange is left alone";
}

TEST_F(FreeRadiusExchangeTest, DiagnosisOfAnswersThatDoNotCome) {
  struct Case {
    const char* name;
    std::string user;
    bool strictPort;
    bool messageAuth;
    std::string secret;
    std::string diagnosisStart;
    std::string also;
  };
  // With the switch off, nothing in the request proves the secret, so the server answers and the
  // mismatch shows in the Response Authenticator. With the switch on, the server drops the request
  // and only silence is left to diagnose.
  const Case cases[] = {
      {"wrong secret", "alice", false, false, "not-the-lab-secret",
       "The answer does not verify with this shared secret:", "Response Authenticator"},
      {"Message-Authenticator required, switch off", "alice", true, false, kSecret,
       "No answer after 1 attempt:", "turn on \"Require Message Authenticator\""},
      {"Message-Authenticator of a wrong secret, switch on", "alice", true, true,
       "not-the-lab-secret", "No answer after 1 attempt:", "client entry for this machine"},
      {"a user never answered", "mute", false, false, kSecret,
       "No answer after 1 attempt:", "Require Message Authenticator"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AuthRequestForm f =
        form(c.user, "alice-password", c.strictPort ? server->ports().strictAuth : 0);
    f.SharedSecret = c.secret;
    f.MessageAuth = c.messageAuth;
    // Three of the four cases end in silence, and each waits out its time-out.
    f.Timeout = "1";
    auto answer = operations.Auth(f);
    ASSERT_FALSE(answer);
    const RadiusExchange exchange = lastExchange();
    EXPECT_THAT(exchange.Diagnosis, StartsWith(c.diagnosisStart));
    EXPECT_THAT(exchange.Diagnosis, HasSubstr(c.also));
    EXPECT_EQ(exchange.Error, answer.error().text());
    // Also holds for the wrong secret, where an answer did arrive: Response is filled from a
    // verified answer only.
    EXPECT_FALSE(exchange.Response);
  }
  // The server's own log confirms that a request was dropped for its lacking
  // Message-Authenticator, which silence alone could not show.
  EXPECT_THAT(server->log(), HasSubstr("does not contain required Message-Authenticator"));
}

}  // namespace
}  // namespace talvane
