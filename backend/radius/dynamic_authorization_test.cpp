// CoA-Request and Disconnect-Request (RFC 5176): the form's checks, the
// Error-Cause names, and exchanges with FreeRADIUS listening as a dynamic
// authorization server, which drops every request whose authenticator or
// Message-Authenticator does not verify with the shared secret.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <iostream>

#include "backend/radius/radius_operations.hpp"
#include "backend/radius/testing/lab_suite.hpp"
#include "common/testing/log_capture.hpp"
#include "radiuslib/testing/fake_udp_server.hpp"

namespace talvane {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

constexpr const char* kNasSecret = "coa-loopback-s3cret";

DynamicAuthorizationForm nasForm(std::string request, std::uint16_t port) {
  DynamicAuthorizationForm form;
  form.Request = std::move(request);
  form.NasHost = "127.0.0.1";
  form.NasPort = std::to_string(port);
  form.SharedSecret = kNasSecret;
  form.Timeout = "5";
  form.Retries = "1";
  return form;
}

TEST(ErrorCauseText, NamesTheValuesOfRfc5176) {
  const std::pair<std::uint32_t, const char*> cases[] = {
      {201, "Residual Session Context Removed (201)"},
      {404, "Invalid Request (404)"},
      {503, "Session Context Not Found (503)"},
      {508, "Multiple Session Selection Unsupported (508)"},
      {0, "Unknown (0)"},
      {509, "Unknown (509)"},
  };
  for (const auto& [value, text] : cases) EXPECT_EQ(errorCauseText(value), text) << value;
}

// Bad input fails with its reason before anything is sent.
TEST(SendDynamicAuthorization, RefusesFormsItCannotSend) {
  int received = 0;
  radius::testkit::FakeUdpServer nas(
      [&](const auto&, std::size_t) -> std::optional<radius::Octets> {
        ++received;
        return std::nullopt;
      });
  struct Case {
    const char* name;
    std::function<void(DynamicAuthorizationForm&)> change;
    const char* error;
  };
  const Case cases[] = {
      {"no session identifier", [](auto&) {},
       "a session identifier is required: give the User-Name, Acct-Session-Id, "
       "Framed-IP-Address or NAS-IP-Address of the session"},
      {"identifiers of white space only count as given", [](auto& f) { f.Username = " "; }, ""},
      {"an extra attribute that is no identifier",
       [](auto& f) {
         f.Attributes = {{"Filter-Id", "gold"}};
       },
       "a session identifier is required: give the User-Name, Acct-Session-Id, "
       "Framed-IP-Address or NAS-IP-Address of the session"},
      {"an address that is none",
       [](auto& f) {
         f.Username = "alice";
         f.FramedIpAddress = "10.1.2";
       },
       "Framed-IP-Address \"10.1.2\": "},
      {"unknown request",
       [](auto& f) {
         f.Request = "Reauthenticate";
         f.Username = "alice";
       },
       "unknown dynamic authorization request \"Reauthenticate\": use CoA or Disconnect"},
      {"empty secret",
       [](auto& f) {
         f.SharedSecret = "";
         f.Username = "alice";
       },
       "shared secret cannot be empty"},
      {"port out of range",
       [](auto& f) {
         f.NasPort = "70000";
         f.Username = "alice";
       },
       "port must be a number from 1 to 65535"},
      {"no attempts",
       [](auto& f) {
         f.Retries = "0";
         f.Username = "alice";
       },
       "retries must be a whole number, at least 1"},
  };
  RadiusOperations operations;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DynamicAuthorizationForm form = nasForm("CoA", nas.port());
    form.Timeout = "1";
    c.change(form);
    auto result = operations.SendDynamicAuthorization(form);
    if (std::string_view(c.error).empty()) {
      ASSERT_TRUE(result) << result.error().text();  // sent, and no answer came
      EXPECT_THAT(result->Error, StartsWith("request timed out: "));
      continue;
    }
    ASSERT_FALSE(result);
    EXPECT_THAT(result.error().text(), StartsWith(c.error));
  }
  EXPECT_EQ(received, 1);
}

// Answers a NAS must not give: each is refused or discarded, never taken for
// the ACK, and the diagnosis names what came.
TEST(SendDynamicAuthorization, BadAnswersAreNotTakenForAnAnswer) {
  using radius::testkit::signedAnswer;
  struct Case {
    const char* name;
    std::function<radius::Octets(const radius::Octets&)> answer;
    const char* outcome;
    const char* error;
    const char* diagnosis;
  };
  const Case cases[] = {
      {"another request's answer",
       [](const radius::Octets& r) {
         return signedAnswer(r, radius::kDisconnectACK, {}, kNasSecret);
       },
       "answer discarded",
       "all 1 retries exhausted: decoding response: radius: unexpected answer: Disconnect-ACK does "
       "not answer CoA-Request",
       "Only answers to another request came (Disconnect-ACK does not answer CoA-Request): "},
      {"signed with another secret",
       [](const radius::Octets& r) { return signedAnswer(r, radius::kCoAACK, {}, "other"); },
       "answer refused", "decoding response: radius: authenticator mismatch: ",
       "The answer does not verify with this shared secret: "},
      {"a Message-Authenticator that fails",
       [](const radius::Octets& r) {
         radius::Octets zeroMac(18, 0);
         zeroMac[0] = radius::kMessageAuthenticatorType;
         zeroMac[1] = 18;
         return signedAnswer(r, radius::kCoAACK, zeroMac, kNasSecret);
       },
       "answer discarded",
       "all 1 retries exhausted: decoding response: radius: Message-Authenticator invalid: ",
       "The server's answer was discarded: "},
  };
  RadiusOperations operations;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    radius::testkit::FakeUdpServer nas(
        [&](const radius::testkit::FakeUdpServer::Datagram& d, std::size_t) {
          return std::optional(c.answer(d.data));
        });
    DynamicAuthorizationForm form = nasForm("CoA", nas.port());
    form.Timeout = "1";
    form.Username = "alice";
    auto result = operations.SendDynamicAuthorization(form);
    ASSERT_TRUE(result) << result.error().text();
    EXPECT_EQ(result->Response, "");
    EXPECT_FALSE(result->Acknowledged);
    EXPECT_THAT(result->Error, StartsWith(c.error));
    EXPECT_THAT(result->Diagnosis, StartsWith(c.diagnosis));
    ASSERT_EQ(result->Exchange.Attempts.size(), 1u);
    EXPECT_EQ(result->Exchange.Attempts[0].Outcome, c.outcome);
    EXPECT_NE(result->Exchange.UnusedAnswerHex, "");
  }
}

// The lab server's dynamic authorization listener.
class DynamicAuthorizationAgainstFreeRadius : public testing::LabServerSuite {
 protected:
  void SetUp() override {
    LabServerSuite::SetUp();
    if (server != nullptr && server->ports().coa == 0) {
      GTEST_SKIP() << "the lab servers beside wine have no dynamic authorization listener";
    }
  }

  DynamicAuthorizationForm form(std::string request) const {
    DynamicAuthorizationForm f = nasForm(std::move(request), server->ports().coa);
    f.SharedSecret = kSecret;
    return f;
  }
};

// The server acknowledges only requests whose Request Authenticator (and
// Message-Authenticator, when sent) it computes alike, and its Reply-Message
// names what it read.
TEST_F(DynamicAuthorizationAgainstFreeRadius, AcknowledgedWithTheIdentifiersTheServerRead) {
  struct Case {
    const char* request;
    bool messageAuth;
    const char* response;
    const char* reply;
  };
  const Case cases[] = {
      {"CoA", false, "CoA-ACK",
       "CoA-Request user=[alice] session=[S-0001] framed=[10.1.2.3] nas=[192.0.2.7] filter=[gold]"},
      {"Disconnect", false, "Disconnect-ACK",
       "Disconnect-Request user=[alice] session=[S-0001] framed=[10.1.2.3] nas=[192.0.2.7] "
       "filter=[gold]"},
      {"CoA", true, "CoA-ACK",
       "CoA-Request user=[alice] session=[S-0001] framed=[10.1.2.3] nas=[192.0.2.7] filter=[gold]"},
      {"Disconnect", true, "Disconnect-ACK",
       "Disconnect-Request user=[alice] session=[S-0001] framed=[10.1.2.3] nas=[192.0.2.7] "
       "filter=[gold]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.request) + (c.messageAuth ? " with Message-Authenticator" : ""));
    DynamicAuthorizationForm f = form(c.request);
    f.Username = "alice";
    f.AcctSessionId = "S-0001";
    f.FramedIpAddress = "10.1.2.3";
    f.NasIpAddress = "192.0.2.7";
    f.MessageAuth = c.messageAuth;
    f.Attributes = {{"Filter-Id", "gold"}, {"No-Such-Attribute", "x"}};
    auto result = operations.SendDynamicAuthorization(f);
    ASSERT_TRUE(result) << result.error().text();
    EXPECT_EQ(result->Response, c.response) << result->Error;
    EXPECT_TRUE(result->Acknowledged);
    EXPECT_EQ(result->ErrorCause, "");
    EXPECT_EQ(result->ReplyMessage, c.reply);
    EXPECT_EQ(result->MessageAuthenticator, "absent");
    EXPECT_EQ(result->Error, "");
    EXPECT_EQ(result->Diagnosis, "");
    ASSERT_EQ(result->LeftOut.size(), 1u);
    EXPECT_EQ(result->LeftOut[0].Name, "No-Such-Attribute");

    const RadiusExchange& exchange = result->Exchange;
    EXPECT_EQ(exchange.Kind, std::string(c.request) + "-Request");
    EXPECT_EQ(exchange.Server, "127.0.0.1:" + std::to_string(server->ports().coa));
    EXPECT_EQ(exchange.Request.Code, std::string(c.request) + "-Request");
    std::vector<std::string> names;
    for (const auto& attribute : exchange.Request.Attributes) names.push_back(attribute.Name);
    std::vector<std::string> expected = {"User-Name", "Acct-Session-Id", "Framed-IP-Address",
                                         "NAS-IP-Address", "Filter-Id"};
    if (c.messageAuth) expected.insert(expected.begin(), "Message-Authenticator");
    EXPECT_EQ(names, expected);
    ASSERT_TRUE(exchange.Response);
    EXPECT_EQ(exchange.Response->Code, c.response);
    EXPECT_EQ(exchange.Response->Identifier, exchange.Request.Identifier);
    ASSERT_EQ(result->Attributes.size(), 1u);
    EXPECT_EQ(result->Attributes[0].Name, "Reply-Message");
  }
}

TEST_F(DynamicAuthorizationAgainstFreeRadius, RefusedWithTheErrorCauseByName) {
  for (const char* request : {"CoA", "Disconnect"}) {
    SCOPED_TRACE(request);
    DynamicAuthorizationForm f = form(request);
    f.Username = "gone";
    auto result = operations.SendDynamicAuthorization(f);
    ASSERT_TRUE(result) << result.error().text();
    EXPECT_EQ(result->Response, std::string(request) + "-NAK") << result->Error;
    EXPECT_FALSE(result->Acknowledged);
    EXPECT_EQ(result->ErrorCause, "Session Context Not Found (503)");
    ASSERT_EQ(result->Attributes.size(), 1u);
    EXPECT_EQ(result->Attributes[0].Name, "Error-Cause");
    EXPECT_EQ(result->Attributes[0].Value, "Session Context Not Found (503)");
    EXPECT_EQ(result->Diagnosis, "");
  }
}

// Silence: a NAS that ignores the session, one that does not know the secret
// (FreeRADIUS drops the request: its authenticator does not verify), and a
// port nothing listens on. Each with its diagnosis; nothing fails the call.
TEST_F(DynamicAuthorizationAgainstFreeRadius, NoAnswerIsAResultWithItsDiagnosis) {
  talvane::testing::LogCapture log;
  struct Case {
    const char* name;
    std::function<void(DynamicAuthorizationForm&)> change;
    const char* diagnosis;
  };
  const Case cases[] = {
      {"session ignored", [](auto& f) { f.Username = "mute"; },
       "No answer after 1 attempt: is the NAS listening for dynamic authorization on "},
      {"another secret",
       [](auto& f) {
         f.Username = "alice";
         f.SharedSecret = "not-the-nas-secret";
       },
       "No answer after 1 attempt: is the NAS listening for dynamic authorization on "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DynamicAuthorizationForm f = form("Disconnect");
    f.Timeout = "1";
    c.change(f);
    auto result = operations.SendDynamicAuthorization(f);
    ASSERT_TRUE(result) << result.error().text();
    EXPECT_EQ(result->Response, "");
    EXPECT_FALSE(result->Acknowledged);
    EXPECT_THAT(result->Error, StartsWith("request timed out: all 1 retries exhausted: "));
    EXPECT_THAT(result->Diagnosis, StartsWith(c.diagnosis));
    EXPECT_THAT(result->Diagnosis, HasSubstr(std::to_string(server->ports().coa)));
    ASSERT_EQ(result->Exchange.Attempts.size(), 1u);
    EXPECT_EQ(result->Exchange.Attempts[0].Outcome, "timed out");
  }
  EXPECT_THAT(server->log(), HasSubstr("invalid Request Authenticator"));
  for (const std::string& line : log.lines()) {
    EXPECT_THAT(line, Not(HasSubstr("not-the-nas-secret")));
    EXPECT_THAT(line, Not(HasSubstr(kSecret)));
  }
}

}  // namespace
}  // namespace talvane
