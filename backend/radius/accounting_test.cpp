// Accounting against a scripted loopback peer: the Request Authenticator of
// RFC 2866 §3 checked by the openssl command, the attributes on the wire,
// answers that must be refused, and the form's errors.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <optional>

#include "backend/radius/connection.hpp"
#include "backend/radius/radius_operations.hpp"
#include "backend/radius/testing/forms.hpp"
#include "common/testing/log_capture.hpp"
#include "common/testing/matchers.hpp"
#include "radiuslib/testing/fake_udp_server.hpp"
#include "radiuslib/testing/openssl_cli.hpp"

namespace talvane {
namespace {

using radius::Octets;
using radius::testkit::FakeUdpServer;
using radius::testkit::signedAnswer;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

constexpr const char* kSecret = "acct-shared-s3cret";

// A form that is valid for each of the three statuses; tests change single fields from here.
// NasIdentifier stays empty, so NasIpAddress alone meets the rule that a NAS must be named.
AccountingRequestForm accountingForm(std::uint16_t port, std::string status) {
  AccountingRequestForm form;
  form.StatusType = std::move(status);
  form.SessionId = "5E55104A";
  form.Username = "alice";
  form.NasIpAddress = "192.0.2.10";
  return testing::onLoopback(std::move(form), port, kSecret);
}

// The standard attributes of a datagram by type, values in wire order.
std::multimap<int, Octets> attributesOf(const Octets& datagram) {
  std::multimap<int, Octets> out;
  // The condition at + 2 <= size makes sure that the type and length octets can both be read.
  for (std::size_t at = radius::kHeaderLength; at + 2 <= datagram.size();) {
    const std::size_t length = datagram[at + 1];
    // A length of 0 would keep the loop in place forever, and one past the end would read outside
    // the datagram. Either ends the walk with what was found so far.
    if (length < 2 || at + length > datagram.size()) break;
    out.emplace(datagram[at], Octets(datagram.begin() + at + 2, datagram.begin() + at + length));
    at += length;
  }
  return out;
}

// Network byte order, most significant octet first: 3600 is 0x0E10 and gives {0, 0, 14, 16}.
Octets uint32(std::uint32_t v) {
  return {static_cast<std::uint8_t>(v >> 24), static_cast<std::uint8_t>(v >> 16),
          static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v)};
}

Octets text(std::string_view s) { return Octets(s.begin(), s.end()); }

// Answers each datagram with the given code and no attributes. The capture is by value because the
// script outlives this call; a different `secret` makes an answer that the client cannot verify.
FakeUdpServer::Script answering(std::uint8_t code, std::string secret = kSecret) {
  return [=](const FakeUdpServer::Datagram& d, std::size_t) {
    return signedAnswer(d.data, code, {}, secret);
  };
}

// gtest builds a new fixture for each test, so each starts with its own RadiusOperations and an
// empty log capture.
class AccountingTest : public ::testing::Test {
 protected:
  RadiusOperations operations;
  testing::LogCapture log;
};

// Recomputes the digest from the received octets with an independent implementation, so an error
// shared by the client and its own library code would still show.
TEST_F(AccountingTest, RequestAuthenticatorIsTheDigestOverThePacketWithZeros) {
  struct Case {
    const char* name;
    const char* status;
    bool messageAuthenticator;
    std::map<std::string, std::string> extra;
  };
  const Case cases[] = {
      {"start", "Start", false, {}},
      {"interim with extra attributes", "Interim-Update", false, {{"NAS-Port", "7"}}},
      {"stop with Message-Authenticator", "Stop", true, {}},
  };
  for (const Case& c : cases) {
    FakeUdpServer server(answering(radius::kAccountingResponse));
    AccountingRequestForm form = accountingForm(server.port(), c.status);
    form.MessageAuth = c.messageAuthenticator;
    form.Attributes = c.extra;
    auto result = operations.Accounting(form);
    ASSERT_TRUE(result) << c.name << ": " << result.error().text();
    ASSERT_TRUE(result->Answered) << c.name << ": " << result->Error;
    ASSERT_EQ(server.received().size(), 1u) << c.name;
    const Octets sent = server.received()[0].data;
    ASSERT_GT(sent.size(), radius::kHeaderLength) << c.name;
    EXPECT_EQ(sent[0], radius::kAccountingRequest) << c.name;

    // RFC 2866 §3: MD5(Code + Identifier + Length + 16 zero octets + attributes + secret).
    Octets zeroed = sent;
    // The header is code (0), identifier (1), length (2-3) and authenticator (4-19), so this
    // clears just the authenticator.
    std::fill_n(zeroed.begin() + 4, 16, 0);
    Octets digested = zeroed;
    // The digest input keeps the real Message-Authenticator value: that one is computed first, and
    // the Request Authenticator then covers it.
    digested.insert(digested.end(), kSecret, kSecret + std::strlen(kSecret));
    EXPECT_EQ(Octets(sent.begin() + 4, sent.begin() + 20), radius::testkit::opensslMd5(digested))
        << c.name;

    const auto attributes = attributesOf(sent);
    EXPECT_EQ(attributes.count(80), c.messageAuthenticator ? 1u : 0u) << c.name;
    if (c.messageAuthenticator) {
      // RFC 3579 §3.2, RFC 5080 §2.2.2: the HMAC over the packet with a zero
      // authenticator field and a zero Message-Authenticator, which goes first.
      EXPECT_EQ(sent[20], 80) << c.name;
      Octets macInput = zeroed;
      // As the first attribute it has its type at 20 and its length at 21, so its 16 value octets
      // start at 22. Starting from `zeroed` gives both fields as zeros.
      std::fill_n(macInput.begin() + 22, 16, 0);
      EXPECT_EQ(attributes.find(80)->second, radius::testkit::opensslHmacMd5(kSecret, macInput))
          << c.name;
    }
    // This field describes the answer, not the request. The scripted answer has no attributes, so
    // it is "absent" even in the case that sent one.
    EXPECT_EQ(result->MessageAuthenticator, "absent") << c.name;
    EXPECT_EQ(result->Response, "Accounting-Response") << c.name;
    ASSERT_TRUE(result->Exchange) << c.name;
    EXPECT_EQ(result->Exchange->Kind, "Accounting-Request") << c.name;
    EXPECT_EQ(result->Exchange->Diagnosis, "") << c.name;
  }
}

// The form is filled completely for each status. What is missing on the wire is then missing
// because of the status, not because a field was empty.
TEST_F(AccountingTest, StatusDecidesWhichCountersGo) {
  struct Case {
    const char* status;
    std::uint32_t statusValue;
    bool counters, cause;
  };
  const Case cases[] = {
      {"Start", 1, false, false},
      {"Interim-Update", 3, true, false},
      {"Stop", 2, true, true},
  };
  for (const Case& c : cases) {
    FakeUdpServer server(answering(radius::kAccountingResponse));
    AccountingRequestForm form = accountingForm(server.port(), c.status);
    form.NasIdentifier = "lab-nas";
    form.SessionTime = "3600";
    form.InputOctets = "4294967301";  // 2^32 + 5
    // 2^32 - 1 is the largest count without a Gigawords attribute, so the input and output
    // counters test both sides of the limit.
    form.OutputOctets = "4294967295";
    form.TerminateCause = "Idle-Timeout";
    auto result = operations.Accounting(form);
    ASSERT_TRUE(result && result->Answered) << c.status;
    const auto attributes = attributesOf(server.received().at(0).data);
    // Gives the value only if the type occurs exactly once. Otherwise it returns a single 0xee
    // octet, which equals none of the expected values, so an absent and a repeated attribute both
    // fail the comparison.
    const auto one = [&](int type) {
      return attributes.count(type) == 1 ? attributes.find(type)->second : Octets{0xee};
    };
    EXPECT_EQ(one(40), uint32(c.statusValue)) << c.status;
    EXPECT_EQ(one(44), text("5E55104A")) << c.status;
    EXPECT_EQ(one(1), text("alice")) << c.status;
    EXPECT_EQ(one(4), Octets({192, 0, 2, 10})) << c.status;
    EXPECT_EQ(one(32), text("lab-nas")) << c.status;
    EXPECT_EQ(attributes.count(46), c.counters ? 1u : 0u) << c.status;
    if (c.counters) {
      EXPECT_EQ(one(46), uint32(3600)) << c.status;
      // 4294967301 arrives as two attributes, 5 in type 42 and 1 in type 52, and 1 * 2^32 + 5
      // gives the count again.
      EXPECT_EQ(one(42), uint32(5)) << c.status;
      EXPECT_EQ(one(52), uint32(1)) << c.status;
      EXPECT_EQ(one(43), uint32(0xffffffff)) << c.status;
      EXPECT_EQ(attributes.count(53), 0u) << "no Gigawords below 2^32: " << c.status;
    }
    // Idle-Timeout is in each form, yet only Stop may carry a cause; Start and Interim-Update
    // ignore the field.
    EXPECT_EQ(attributes.count(49), c.cause ? 1u : 0u) << c.status;
    if (c.cause) EXPECT_EQ(one(49), uint32(4)) << c.status;  // Idle-Timeout
    EXPECT_EQ(result->StatusType, c.status);
  }
}

TEST_F(AccountingTest, SessionIdIsMadeWhenEmptyAndKeptWhenGiven) {
  FakeUdpServer server(answering(radius::kAccountingResponse));
  AccountingRequestForm form = accountingForm(server.port(), "Start");
  form.SessionId = "";
  auto first = operations.Accounting(form);
  // The same form still has an empty SessionId, because the operation works on its own copy; the
  // second call therefore has to make another id.
  auto second = operations.Accounting(form);
  ASSERT_TRUE(first && second);
  // std::regex: gtest's own regular expressions under Windows know no classes or counts.
  EXPECT_THAT(first->SessionId, talvane::testing::FullyMatches("[0-9A-F]{16}"));
  EXPECT_NE(first->SessionId, second->SessionId);
  // The id in the result must be the one on the wire, or the caller could not send the matching
  // Stop for this session.
  EXPECT_EQ(attributesOf(server.received().at(0).data).find(44)->second, text(first->SessionId));

  form.SessionId = "kept-id";
  form.StatusType = "Stop";
  auto stop = operations.Accounting(form);
  ASSERT_TRUE(stop);
  EXPECT_EQ(stop->SessionId, "kept-id");
}

// Each script spoils one thing about the answer. The table ties it to the error, the attempt's
// outcome and the diagnosis, so these three must stay in step when one of them is reworded.
TEST_F(AccountingTest, BadAnswersAreRefusedAsAccessAnswersAre) {
  const FakeUdpServer::Script wrongId = [](const FakeUdpServer::Datagram& d, std::size_t) {
    Octets answer = signedAnswer(d.data, radius::kAccountingResponse, {}, kSecret);
    // The authenticator covers the identifier, so changing it after signing shows up as an
    // authenticator mismatch, just as another secret does.
    ++answer[1];  // signed over the request's identifier, then changed
    return std::optional(answer);
  };
  const FakeUdpServer::Script badMessageAuthenticator = [](const FakeUdpServer::Datagram& d,
                                                           std::size_t) {
    // Type 80 and length 18, then 16 octets of 0x42 that are no valid HMAC. The answer itself is
    // signed with the right secret, so only the Message-Authenticator fails, and the outcome is
    // "discarded" instead of "refused".
    Octets ma{80, 18};
    ma.resize(18, 0x42);
    return std::optional(signedAnswer(d.data, radius::kAccountingResponse, ma, kSecret));
  };
  // An empty optional makes the peer send nothing, which leads to the timeout row.
  const FakeUdpServer::Script silent = [](const auto&, std::size_t) { return std::nullopt; };
  struct Case {
    const char* name;
    FakeUdpServer::Script script;
    // True for the Access-Accept too: it verifies, so it is reported as an answer without an
    // error, and only the diagnosis says that it does not fit the request.
    bool answered;
    const char* response;
    const char* outcome;
    const char* error;
    const char* diagnosis;
  };
  const Case cases[] = {
      {"another secret", answering(radius::kAccountingResponse, "other-secret"), false, "",
       "answer refused", "decoding response: radius: authenticator mismatch",
       "The answer does not verify with this shared secret"},
      {"identifier changed", wrongId, false, "", "answer refused",
       "decoding response: radius: authenticator mismatch",
       "The answer does not verify with this shared secret"},
      {"an Access-Accept", answering(radius::kAccessAccept), true, "Access-Accept", "answered", "",
       "The server answered with Access-Accept, which does not answer Accounting-Request"},
      {"a Message-Authenticator that fails", badMessageAuthenticator, false, "", "answer discarded",
       "all 1 retries exhausted: decoding response: ", "The server's answer was discarded"},
      {"silence", silent, false, "", "timed out", "request timed out: ",
       "No answer after 1 attempt: the server may not take accounting on this port"},
  };
  for (const Case& c : cases) {
    FakeUdpServer server(c.script);
    AccountingRequestForm form = accountingForm(server.port(), "Interim-Update");
    form.Timeout = "1";
    auto result = operations.Accounting(form);
    ASSERT_TRUE(result) << c.name << ": " << result.error().text();
    EXPECT_EQ(result->Answered, c.answered) << c.name;
    EXPECT_EQ(result->Response, c.response) << c.name;
    // Any text starts with "", so an expected empty error needs an exact comparison.
    if (*c.error == '\0') {
      EXPECT_EQ(result->Error, "") << c.name;
    } else {
      EXPECT_THAT(result->Error, StartsWith(c.error)) << c.name;
    }
    EXPECT_THAT(result->Diagnosis, StartsWith(c.diagnosis)) << c.name;
    ASSERT_TRUE(result->Exchange) << c.name;
    ASSERT_EQ(result->Exchange->Attempts.size(), 1u) << c.name;
    EXPECT_EQ(result->Exchange->Attempts[0].Outcome, c.outcome) << c.name;
    // A refused or discarded answer must not appear as the response of the exchange; only a
    // verified one does.
    EXPECT_EQ(result->Exchange->Response.has_value(), c.answered) << c.name;
  }
}

// The texts are compared in full, so changing an error message means changing this table as well.
TEST_F(AccountingTest, FormErrorsAreRefusedBeforeAnythingIsSent) {
  struct Case {
    const char* name;
    // Applied to a fresh valid form, so each error comes from this change alone.
    std::function<void(AccountingRequestForm&)> change;
    const char* error;
  };
  // The limits are tested one step too far: 4294967296 is 2^32, 18446744073709551616 is 2^64, and
  // 254 octets is one more than an attribute holds.
  const Case cases[] = {
      {"status", [](auto& f) { f.StatusType = "Accounting-On"; },
       "unknown accounting status \"Accounting-On\": use Start, Interim-Update or Stop"},
      {"empty status", [](auto& f) { f.StatusType = ""; },
       "unknown accounting status \"\": use Start, Interim-Update or Stop"},
      {"no NAS",
       [](auto& f) {
         // Both fields are cleared because either one alone is enough for the request.
         f.NasIpAddress = "";
         f.NasIdentifier = "";
       },
       "a NAS-IP-Address or a NAS-Identifier is required"},
      {"IPv6 NAS address", [](auto& f) { f.NasIpAddress = "2001:db8::1"; },
       "NAS-IP-Address must be an IPv4 address such as 192.0.2.1: \"2001:db8::1\""},
      {"NAS address", [](auto& f) { f.NasIpAddress = "nas.lab"; },
       "NAS-IP-Address must be an IPv4 address such as 192.0.2.1: \"nas.lab\""},
      {"session time", [](auto& f) { f.SessionTime = "4294967296"; },
       "the session time in seconds must be a whole number from 0 to 4294967295: "
       "\"4294967296\""},
      {"negative octets", [](auto& f) { f.InputOctets = "-1"; },
       "the input octets must be a whole number from 0 to 18446744073709551615: \"-1\""},
      {"octets beyond 64 bits", [](auto& f) { f.OutputOctets = "18446744073709551616"; },
       "the output octets must be a whole number from 0 to 18446744073709551615: "
       "\"18446744073709551616\""},
      {"terminate cause", [](auto& f) { f.TerminateCause = "Bored"; },
       "unknown terminate cause \"Bored\": use a name such as User-Request or Idle-Timeout, or a "
       "number"},
      {"long session id", [](auto& f) { f.SessionId = std::string(254, 's'); },
       "Acct-Session-Id is 254 octets long, more than the 253 an attribute holds"},
      {"secret", [](auto& f) { f.SharedSecret = ""; }, "shared secret cannot be empty"},
      {"port", [](auto& f) { f.Port = "65536"; }, "port must be a number from 1 to 65535"},
      {"retries", [](auto& f) { f.Retries = "0"; }, "retries must be a whole number, at least 1"},
  };
  // One server for all cases, ready to answer: a request that slipped through would be recorded
  // and fail the last check.
  FakeUdpServer server(answering(radius::kAccountingResponse));
  for (const Case& c : cases) {
    // Stop is the status that reads both the counters and the terminate cause; with Start their
    // errors would never be reached.
    AccountingRequestForm form = accountingForm(server.port(), "Stop");
    c.change(form);
    auto result = operations.Accounting(form);
    ASSERT_FALSE(result) << c.name;
    EXPECT_EQ(result.error().text(), c.error) << c.name;
  }
  EXPECT_TRUE(server.received().empty());
}

// An unknown attribute name also must not stop the request: it is listed in LeftOut, both in the
// result and in its exchange, and the server still answers.
TEST_F(AccountingTest, LeavesTheAuthMemoryAloneAndTheSecretOutOfTheLog) {
  FakeUdpServer server(answering(radius::kAccountingResponse));
  AccountingRequestForm form = accountingForm(server.port(), "Start");
  form.Attributes = {{"Not-An-Attribute", "x"}};
  auto result = operations.Accounting(form);
  ASSERT_TRUE(result && result->Answered);
  ASSERT_EQ(result->LeftOut.size(), 1u);
  EXPECT_EQ(result->LeftOut[0].Name, "Not-An-Attribute");
  EXPECT_EQ(result->Exchange->LeftOut.size(), 1u);
  // Accounting hands its exchange out in the result only, so GetRadiusExchange has nothing to show
  // on an object that ran no other operation.
  EXPECT_FALSE(operations.GetRadiusExchange().has_value());
  for (const std::string& line : log.lines()) EXPECT_THAT(line, Not(HasSubstr(kSecret)));
  // Also proves that the capture did record this operation; with an empty log the loop above would
  // pass without checking anything.
  EXPECT_THAT(log.messages(),
              ::testing::Contains(HasSubstr("[Accounting] \"Accounting-Response\" for session")));
}

// Resolves the connection without a server. The secret is set because an empty one is refused; the
// port stays empty and must come out as the accounting default.
TEST(AccountingConnection, AnEmptyPortIsTheAccountingPort) {
  AccountingRequestForm form;
  form.SharedSecret = "s";
  auto connection = connectionOf(form);
  ASSERT_TRUE(connection) << connection.error().text();
  EXPECT_EQ(connection->Port, 1813);
}

}  // namespace
}  // namespace talvane
