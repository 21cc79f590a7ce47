// Accounting against a real FreeRADIUS server with the lab policy, which
// answers with a Reply-Message naming what it read from the request.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "backend/radius/testing/lab_suite.hpp"

namespace talvane {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

// Each test sends through the real operation and judges it by two witnesses: the server's
// Reply-Message and its debug log.
class AccountingFreeRadiusTest : public testing::LabServerSuite {
 protected:
  // Leaves SessionId empty, so the operation makes one unless the test sets its own. Both NAS
  // fields are filled because the policy echoes them as nas=address/identifier.
  AccountingRequestForm accounting(std::string status, std::string user = "alice") const {
    AccountingRequestForm form;
    form.StatusType = std::move(status);
    form.Username = std::move(user);
    form.NasIpAddress = "192.0.2.10";
    form.NasIdentifier = "lab-nas";
    return testing::onLoopback(std::move(form), server->ports().acct, kSecret);
  }

  // Returns the first Reply-Message, or "" if there is none, so a missing one fails the comparison
  // with a readable difference.
  static std::string replyMessage(const RadiusAccountingResult& result) {
    for (const RadiusExchangeAttribute& a : result.Attributes) {
      if (a.Name == "Reply-Message") return a.Value;
    }
    return "";
  }
};

// The expected replies spell out what the server decoded, so they check encoding, attribute names
// and omissions in one string. An empty place after "=" means that the attribute was not in the
// request.
TEST_F(AccountingFreeRadiusTest, StartInterimAndStopOfOneSessionAreAnswered) {
  struct Step {
    const char* status;
    bool messageAuthenticator;
    const char *time, *input, *output;
    const char* reply;
  };
  // Octet counts read as gigawords:low. 4294967301 is 1 * 2^32 + 5, hence in=1:5, and 8589934592
  // is 2 * 2^32 + 0, hence out=2:0. The Interim-Update counts stay below 2^32, so nothing stands
  // before their colon. The Stop row sets no cause and still expects User-Request, the default.
  const Step steps[] = {
      {"Start", false, "", "", "",
       "Start session=lab-session-1 user=alice nas=192.0.2.10/lab-nas time= in=: out=: cause= "
       "service="},
      {"Interim-Update", true, "60", "1000", "2000",
       "Interim-Update session=lab-session-1 user=alice nas=192.0.2.10/lab-nas time=60 in=:1000 "
       "out=:2000 cause= service="},
      // Beyond 2^32-1: the high part in the Gigawords.
      {"Stop", false, "120", "4294967301", "8589934592",
       "Stop session=lab-session-1 user=alice nas=192.0.2.10/lab-nas time=120 in=1:5 out=2:0 "
       "cause=User-Request service="},
  };
  for (const Step& step : steps) {
    AccountingRequestForm form = accounting(step.status);
    form.SessionId = "lab-session-1";
    form.MessageAuth = step.messageAuthenticator;
    form.SessionTime = step.time;
    form.InputOctets = step.input;
    form.OutputOctets = step.output;
    auto result = operations.Accounting(form);
    ASSERT_TRUE(result) << step.status << ": " << result.error().text();
    ASSERT_TRUE(result->Answered) << step.status << ": " << result->Error;
    EXPECT_EQ(result->Response, "Accounting-Response") << step.status;
    EXPECT_EQ(replyMessage(*result), step.reply) << step.status;
    // The lab server puts a Message-Authenticator in its answer when the request carried one, so
    // the flag of the step also predicts the result.
    EXPECT_EQ(result->MessageAuthenticator, step.messageAuthenticator ? "verified" : "absent")
        << step.status;
    EXPECT_EQ(result->Diagnosis, "") << step.status;
  }
  // The server's own record of the requests, from its debug log.
  const std::string log = server->log();
  for (const char* status : {"Start", "Interim-Update", "Stop"}) {
    EXPECT_THAT(log, HasSubstr(std::string("Acct-Status-Type = ") + status));
  }
  EXPECT_THAT(log, HasSubstr("Acct-Input-Gigawords = 1"));
}

// Service-Type has no field of its own in the form, so its arrival shows that the Attributes map
// is encoded by dictionary name and sent.
TEST_F(AccountingFreeRadiusTest, ExtraAttributesReachTheServer) {
  AccountingRequestForm form = accounting("Start");
  form.Attributes = {{"Service-Type", "Framed-User"}};
  auto result = operations.Accounting(form);
  ASSERT_TRUE(result && result->Answered);
  EXPECT_THAT(replyMessage(*result), HasSubstr("service=Framed-User"));
}

// Both cases look the same from the client, a timeout with the same diagnosis, although the server
// has a different reason for each.
TEST_F(AccountingFreeRadiusTest, SilenceIsDiagnosed) {
  struct Case {
    const char* name;
    std::string secret;
    std::string user;
  };
  // FreeRADIUS drops an Accounting-Request whose Request Authenticator does
  // not verify, and the lab policy does not answer mute.
  const Case cases[] = {{"another secret", "not-the-lab-secret", "alice"},
                        {"a user never answered", kSecret, "mute"}};
  for (const Case& c : cases) {
    AccountingRequestForm form = accounting("Start", c.user);
    // Replaces the secret the helper set. For the mute user it is the same secret again, so only
    // the user name differs from a request that is answered.
    form.SharedSecret = c.secret;
    // Neither case gets an answer, so each one waits out the whole timeout; a small value keeps
    // the test short.
    form.Timeout = "1";
    auto result = operations.Accounting(form);
    ASSERT_TRUE(result) << c.name;
    EXPECT_FALSE(result->Answered) << c.name;
    EXPECT_THAT(result->Error, StartsWith("request timed out: ")) << c.name;
    EXPECT_THAT(result->Diagnosis,
                StartsWith("No answer after 1 attempt: the server may not take accounting"))
        << c.name;
  }
  // Shows that the request with the other secret did reach the server and was dropped for its
  // authenticator, which the timeout alone could not prove.
  EXPECT_THAT(server->log(), HasSubstr("invalid Request Authenticator"));
}

}  // namespace
}  // namespace talvane
