// Auth and the RADIUS library against a real FreeRADIUS server with the lab
// users (alice, carol, dave, erin).
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "backend/radius/challenge_memory.hpp"
#include "backend/radius/testing/lab_suite.hpp"
#include "common/json.hpp"
#include "common/testing/log_capture.hpp"
#include "common/testing/wine.hpp"
#include "radiuslib/client/client.hpp"
#include "radiuslib/packet/access.hpp"

namespace talvane {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

// Adds to the suite's server and operations a way to reach the same server through the bare
// library client. Tests that go through operations.Auth cover the form and its answer; tests that
// call client() build packets themselves, for things the form does not show, such as the raw
// attributes of a reply.
class FreeRadiusTest : public testing::LabServerSuite {
 protected:
  // Returns a fresh client by value, so a test can change it without touching another. The ports
  // are read from the running server rather than written as constants, so the client follows
  // wherever that server listens.
  radius::Client client() const {
    radius::Client c = radius::client::New("127.0.0.1", kSecret);
    c.AuthPort = server->ports().auth;
    c.AcctPort = server->ports().acct;
    c.Timeout = std::chrono::seconds(5);
    c.Retries = 1;
    return c;
  }
};

// A reject is an answer, not an error: Auth succeeds for each row and only Response tells the
// outcomes apart. State must stay empty because neither outcome opens a challenge.
TEST_F(FreeRadiusTest, PasswordDecidesTheAnswer) {
  struct Case {
    const char *user, *password, *response, *replyMessage;
  };
  // The erin password has 35 octets, so it is padded to 48 and hidden as three blocks, the last
  // holding only "ice" or "icE". Each block is chained to the one before, so a mistake in chaining
  // or padding would turn the accepted row into a reject.
  const Case cases[] = {
      {"alice", "alice-password", "Access-Accept", "Hello, alice"},
      {"alice", "not-the-password", "Access-Reject", "Access denied"},
      // A password of several 16-octet blocks, the last one differing in one octet.
      {"erin", "correct horse battery staple, twice", "Access-Accept", ""},
      {"erin", "correct horse battery staple, twicE", "Access-Reject", "Access denied"},
  };
  for (const Case& c : cases) {
    auto answer = operations.Auth(form(c.user, c.password));
    ASSERT_TRUE(answer) << c.password << ": " << answer.error().text();
    EXPECT_EQ(answer->Response, c.response) << c.password;
    EXPECT_EQ(answer->ReplyMessage, c.replyMessage) << c.password;
    EXPECT_EQ(answer->State, "") << c.password;
  }
}

TEST_F(FreeRadiusTest, ChallengeSequence) {
  auto challenge = operations.Auth(form("carol", "carol-password"));
  ASSERT_TRUE(challenge) << challenge.error().text();
  EXPECT_EQ(challenge->Response, "Access-Challenge");
  // State reaches the caller as hex text with a 0x prefix, and the next form takes that same text
  // back unchanged.
  EXPECT_EQ(challenge->State, "0x6361726f6c2d31");
  EXPECT_EQ(challenge->ReplyMessage, "Enter the code from your token");

  AuthRequestForm next = form("carol", "246810");
  // The second form carries the code where the password was. The State ties it to the challenge,
  // so the server treats it as a reply and not as a new login.
  next.State = challenge->State;
  auto accepted = operations.Auth(next);
  ASSERT_TRUE(accepted) << accepted.error().text();
  EXPECT_EQ(accepted->Response, "Access-Accept");
  EXPECT_EQ(accepted->ReplyMessage, "Code accepted");

  // Without the State the code alone opens another challenge.
  auto again = operations.Auth(form("carol", "246810"));
  ASSERT_TRUE(again);
  EXPECT_EQ(again->Response, "Access-Challenge");
}

TEST_F(FreeRadiusTest, ExtraAttributesByNameReachTheServer) {
  AuthRequestForm f = form("dave", "dave-password");
  // The reply message repeats what the server received, which proves both names were resolved and
  // the value kept its commas and equals signs. The unknown third name is left out without failing
  // the request.
  f.Attributes = {{"Service-Type", "Login-User"},
                  {"WISPr-Location-ID", "isocc=us,cc=1,ac=408,network=Talvane"},
                  {"Not-An-Attribute", "dropped"}};
  auto answer = operations.Auth(f);
  ASSERT_TRUE(answer) << answer.error().text();
  EXPECT_EQ(answer->Response, "Access-Accept");
  EXPECT_EQ(answer->ReplyMessage,
            "service=Login-User location=isocc=us,cc=1,ac=408,network=Talvane");
}

TEST_F(FreeRadiusTest, WrongSharedSecretFailsTheResponseAuthenticator) {
  AuthRequestForm f = form("alice", "alice-password");
  // Only the client's side of the secret changes. The server still answers, but signs with its
  // own, so the call ends in an error instead of a reject that could be mistaken for a wrong
  // password.
  f.SharedSecret = "not-the-shared-secret";
  auto answer = operations.Auth(f);
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error().text(),
            "decoding response: radius: authenticator mismatch: response authenticator invalid");
  EXPECT_TRUE(answer.error().is(radius::ErrAuthenticatorMismatch));
}

TEST_F(FreeRadiusTest, ServerRequiringMessageAuthenticatorAnswersOnlyWithIt) {
  AuthRequestForm with = form("alice", "alice-password");
  with.Port = std::to_string(server->ports().strictAuth);
  with.MessageAuth = true;
  auto answer = operations.Auth(with);
  ASSERT_TRUE(answer) << answer.error().text();
  EXPECT_EQ(answer->Response, "Access-Accept");
  EXPECT_EQ(answer->ReplyMessage, "Hello, alice");

  // Copying the first form keeps the strict port and the right password, so the missing attribute
  // alone explains the silence. The one-second timeout keeps the wait short, since no reply will
  // come.
  AuthRequestForm without = with;
  without.MessageAuth = false;
  without.Timeout = "1";
  auto dropped = operations.Auth(without);
  ASSERT_FALSE(dropped);
  EXPECT_THAT(dropped.error().text(), StartsWith("request timed out: all 1 retries exhausted: "));
  EXPECT_TRUE(dropped.error().is(kTimeout));
  // The log is read after the timeout, and shows that the request arrived and was refused for this
  // reason, which a timeout alone would not prove.
  EXPECT_THAT(server->log(), HasSubstr("does not contain required Message-Authenticator"));
}

TEST_F(FreeRadiusTest, ServerMessageAuthenticatorIsVerified) {
  radius::Client c = client();
  radius::Packet request = radius::packet::NewAccessRequest("alice", "wrong", nullptr);
  radius::packet::SetMessageAuthenticator(request, true);
  // Exchange takes the port as an argument, so the strict one is used here in place of the
  // client's AuthPort. The wrong password makes the reply a reject, which must carry the attribute
  // too.
  auto answer = c.Exchange(radius::Context(), request, server->ports().strictAuth);
  ASSERT_TRUE(answer) << answer.error().text();
  EXPECT_EQ(answer->TypeName(), "Access-Reject");
  ASSERT_NE(answer->GetAttribute(radius::kMessageAuthenticatorType), nullptr);
}

TEST_F(FreeRadiusTest, ChapAuthentication) {
  radius::Client c = client();
  // Both pairs deduce to two const char pointers, so the braced list has a single element type; an
  // element of another type would not compile.
  for (auto [password, expected] :
       {std::pair{"alice-password", "Access-Accept"}, std::pair{"guess", "Access-Reject"}}) {
    radius::Packet request = radius::packet::NewAccessRequest("alice", password, nullptr);
    radius::packet::SetAuthProtocol(request, radius::AuthProtocol::CHAP);
    auto answer = c.Authenticate(radius::Context(), request);
    ASSERT_TRUE(answer) << answer.error().text();
    EXPECT_EQ(answer->TypeName(), expected) << password;
  }
}

// The form's method against the server's chap and mschap modules; the
// exchange details and the log hold neither password nor secret.
TEST_F(FreeRadiusTest, AuthMethodsAcceptAndReject) {
  struct Case {
    // The proof is the server's own answer to the client's challenge: "matched" when it verified,
    // "absent" when a reject brings none, and empty for CHAP, which has no such step.
    const char *method, *password, *response, *proof;
    std::int64_t vendorId, passwordType;  // the attribute carrying the response
  };
  const Case cases[] = {
      {"CHAP", "alice-password", "Access-Accept", "", 0, radius::kChapPasswordType},
      {"CHAP", "guess", "Access-Reject", "", 0, radius::kChapPasswordType},
      {"MS-CHAPv2", "alice-password", "Access-Accept", "matched", 311, 25},
      {"MS-CHAPv2", "guess", "Access-Reject", "absent", 311, 25},
  };
  for (const Case& c : cases) {
    const std::string label = std::string(c.method) + " " + c.password;
    // Created inside the loop and before Auth, so that the lines checked below belong to this
    // case.
    testing::LogCapture log;
    AuthRequestForm f = form("alice", c.password);
    f.AuthMethod = c.method;
    auto answer = operations.Auth(f);
    ASSERT_TRUE(answer) << label << ": " << answer.error().text();
    EXPECT_EQ(answer->Response, c.response) << label;
    EXPECT_EQ(answer->AuthenticatorResponse, c.proof) << label;
    const auto details = operations.GetRadiusExchange();
    ASSERT_TRUE(details) << label;
    bool found = false;
    for (const RadiusExchangeAttribute& a : details->Request.Attributes) {
      EXPECT_NE(a.Type, radius::kUserPasswordType) << label;
      // An attribute type is unique only within its vendor, so both numbers must agree. The found
      // flag keeps the check on the hidden value from passing merely because the attribute was
      // missing.
      if (a.VendorId == c.vendorId && a.Type == c.passwordType) {
        found = true;
        EXPECT_THAT(a.Value, StartsWith("hidden, ")) << label;
      }
    }
    EXPECT_TRUE(found) << label;
    const std::string record = json::dump(json::toJson(*details));
    // This searches the whole record, names and values included. A new row therefore needs a
    // password that occurs nowhere else in it: "alice" would fail because of the user name.
    EXPECT_THAT(record, Not(HasSubstr(c.password))) << label;
    EXPECT_THAT(record, Not(HasSubstr(kSecret))) << label;
    for (const std::string& line : log.lines()) {
      EXPECT_THAT(line, Not(HasSubstr(c.password))) << label;
      EXPECT_THAT(line, Not(HasSubstr(kSecret))) << label;
    }
  }
  EXPECT_THAT(server->log(), HasSubstr("mschap: Found Cleartext-Password"));
}

TEST_F(FreeRadiusTest, UnknownAuthMethodSendsNothing) {
  AuthRequestForm f = form("alice", "alice-password");
  f.AuthMethod = "EAP";
  auto answer = operations.Auth(f);
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error().text(),
            "unknown authentication method \"EAP\": use PAP, CHAP or MS-CHAPv2");
  // An empty exchange record shows that the method was refused before a packet went out.
  EXPECT_FALSE(operations.GetRadiusExchange());
}

TEST_F(FreeRadiusTest, AccountingRequestAuthenticatorIsAccepted) {
  // The server drops accounting requests whose authenticator does not verify.
  radius::Client c = client();
  radius::Packet request = radius::packet::New(radius::kAccountingRequest, nullptr);
  radius::packet::SetUserName(request, "alice");
  // Asserted, so that a name that cannot be added stops the test here and not later as a puzzling
  // server answer.
  ASSERT_TRUE(request.AddAttributeByName("Acct-Status-Type", "Start"));
  ASSERT_TRUE(request.AddAttributeByName("Acct-Session-Id", "talvane-0001"));
  auto answer = c.Exchange(radius::Context(), request, c.AcctPort);
  ASSERT_TRUE(answer) << answer.error().text();
  EXPECT_EQ(answer->TypeName(), "Accounting-Response");
}

// The benchmark runs the server without its debug log: it must still start,
// answer, and write nothing per request, unlike the suite's server.
TEST_F(FreeRadiusTest, ServerWithoutDebugLogAnswersAndLogsNoRequest) {
  if (talvane::testing::runningUnderWine()) {
    GTEST_SKIP() << "the lab servers beside wine run with their debug log only";
  }
  testing::FreeRadiusServer::Options options;
  options.debugLog = false;
  // A second server with the same secret and policy runs beside the suite's, so the debug log
  // setting is the difference under test.
  auto production = testing::FreeRadiusServer::start(kSecret, testing::kLabPolicy, options);
  ASSERT_TRUE(production) << production.error().text();
  // Taken before the request, because startup may write lines of its own; equality afterwards
  // means the request added none.
  const std::string startLog = (*production)->log();
  auto answer = operations.Auth(form("alice", "alice-password", (*production)->ports().auth));
  ASSERT_TRUE(answer) << answer.error().text();
  EXPECT_EQ(answer->Response, "Access-Accept");
  const std::string afterLog = (*production)->log();
  EXPECT_THAT(afterLog, Not(HasSubstr("alice")));
  EXPECT_EQ(afterLog, startLog);

  // The counterpart on the suite's server: the same login does leave the name in a debug log, so
  // its absence above means something.
  ASSERT_TRUE(operations.Auth(form("alice", "alice-password")));
  EXPECT_THAT(server->log(), HasSubstr("alice"));
}

}  // namespace
}  // namespace talvane
