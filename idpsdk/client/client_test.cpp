/*
 * Runs the signed transport against a FakeAppliance, which records each request it receives and
 * lists what it finds wrong with it in `problems`. The Transport tests share a fixture whose
 * make() builds a client for that server; they check the signed text and headers, request IDs, the
 * mapping of answers to records or errors, timeouts and concurrent use. The TransportTls tests
 * start a server per certificate kind and check which ones are refused and in what words. Where a
 * request must fail before it is sent, the server's request count has to stay 0.
 */
#include "idpsdk/client/client.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <set>
#include <thread>

#include "idpsdk/testing/access_for_fake.hpp"
#include "idpsdk/testing/fake_appliance.hpp"
#include "idpsdk/vqaccess.hpp"

namespace talvane::vqaccess::client {
namespace {

using namespace std::chrono_literals;
using testkit::FakeAppliance;
using testkit::Reply;
using testkit::ServerCertificate;

// The answer these tests decode. OTP is an integer on purpose: an answer with "otp":"12" has to
// fail on the type.
struct Record {
  std::optional<std::string> Status;
  std::int64_t OTP = 0;
};
template <class F>
void describe(Record& r, F& f) {
  f("status", r.Status, json::Omit::IfEmpty);
  f("otp", r.OTP, json::Omit::IfEmpty);
}

// The request record, with a single field so that the expected JSON can be written out in full.
struct Body {
  std::string Text;
};
template <class F>
void describe(Body& r, F& f) {
  f("text", r.Text);
}

class Transport : public ::testing::Test {
 protected:
  // Uses EXPECT because gtest's ASSERT macros return without a value and do not compile in a
  // function that returns one. The Client is returned by value, so it outlives the local access
  // object.
  Client make(std::vector<Option> more = {}) {
    auto access = New(testkit::optionsFor(fake, std::move(more)));
    EXPECT_TRUE(access) << access.error().text();
    return access->transport();
  }
  // gtest builds a new fixture for each test, so the list of received requests starts empty every
  // time.
  FakeAppliance fake{testkit::kFakeAppID, testkit::kFakeAppKey};
};

TEST_F(Transport, GetIsSignedOverFourLinesAndCarriesTheJsonHeaders) {
  std::vector<RequestTrace> traces;
  // The observer runs inside Get, so `traces` is filled when Get returns.
  Client c = make({WithRequestObserver([&](const RequestTrace& t) { traces.push_back(t); })});
  Record out;
  ASSERT_TRUE(c.Get("/corp/api/v1/users/alice", &out));
  const auto seen = fake.last();
  EXPECT_TRUE(seen.problems.empty()) << seen.problems.front();
  EXPECT_EQ(seen.method, "GET");
  EXPECT_EQ(seen.body, "");
  // Without a body the signed text is method, date, application ID and path: four lines, so three
  // line feeds and none at the end.
  EXPECT_EQ(std::count(seen.stringToSign.begin(), seen.stringToSign.end(), '\n'), 3);
  EXPECT_EQ(seen.header("Content-Type"), "application/json");
  EXPECT_EQ(seen.header("Accept"), "application/json");
  EXPECT_FALSE(seen.header("X-VQ-Date"));
  // libcurl sends no User-Agent unless it is told to, and the transport sets none.
  EXPECT_FALSE(seen.header("User-Agent"));
  ASSERT_EQ(traces.size(), 1u);
  EXPECT_EQ(traces[0].StringToSign, seen.stringToSign);
  EXPECT_EQ(traces[0].Status, 200);
  EXPECT_EQ(traces[0].URL, fake.baseURL() + "/corp/api/v1/users/alice");
  EXPECT_EQ(traces[0].RequestID, seen.header("X-Request-ID"));
}

TEST_F(Transport, PostSignsTheBodyBytesAsSent) {
  Client c = make();
  // Holds the characters that JSON output may escape in more than one way, plus a line feed and
  // quotes.
  Body body{"<a&b>\n\"q\""};
  Record out;
  ASSERT_TRUE(c.Post("/corp/api/v1/auth", &body, &out));
  const auto seen = fake.last();
  EXPECT_TRUE(seen.problems.empty()) << seen.problems.front();
  EXPECT_EQ(seen.body, R"({"text":"\u003ca\u0026b\u003e\n\"q\""})");
  EXPECT_TRUE(seen.stringToSign.ends_with("\n" + seen.body));

  // The record type is spelled out because it cannot be deduced from nullptr.
  ASSERT_TRUE(c.Post<Body>("/corp/x", nullptr, &out));
  EXPECT_EQ(fake.last().body, "");
  EXPECT_TRUE(fake.last().problems.empty());
}

TEST_F(Transport, LegacyAppliancesGetTheOldDateHeader) {
  Client c = make({WithOldIdPSupport(true)});
  Record out;
  ASSERT_TRUE(c.Get("/corp/x", &out));
  const auto seen = fake.last();
  EXPECT_TRUE(seen.problems.empty()) << seen.problems.front();
  ASSERT_TRUE(seen.header("X-VQ-Date"));
  EXPECT_FALSE(seen.header("X-VQ-Ext-Date"));
  // "GET\n" takes the first 4 characters, so the date starts at index 4; the comparison holds only
  // if the header's date is 33 characters long.
  EXPECT_EQ(seen.stringToSign.substr(4, 33), *seen.header("X-VQ-Date"));
}

TEST_F(Transport, TwoLeadingSlashesAreSentAndSignedWithOne) {
  Client c = make();
  Record out;
  ASSERT_TRUE(c.Get("//corp/x", &out));
  const auto seen = fake.last();
  // The address keeps both slashes while the signed path has one; the fake must accept this pair.
  EXPECT_EQ(seen.target, "//corp/x");
  EXPECT_TRUE(seen.stringToSign.ends_with("\n/corp/x"));
  EXPECT_TRUE(seen.problems.empty()) << seen.problems.front();
}

TEST_F(Transport, EveryRequestHasItsOwnIdUnlessOneIsFixed) {
  Client c = make();
  Record out;
  ASSERT_TRUE(c.Get("/a", &out));
  ASSERT_TRUE(c.Get("/a", &out));
  const auto seen = fake.received();
  ASSERT_EQ(seen.size(), 2u);
  // The fixed 4 is the UUID version and [89ab] is the variant digit of a random UUID.
  const std::regex uuid("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");
  for (const auto& r : seen) EXPECT_TRUE(std::regex_match(*r.header("X-Request-ID"), uuid));
  EXPECT_NE(seen[0].header("X-Request-ID"), seen[1].header("X-Request-ID"));

  Client fixed = make({WithRequestID("fixed-id")});
  EXPECT_EQ(fixed.resolveRequestID(), "fixed-id");
  ASSERT_TRUE(fixed.Get("/a", &out));
  EXPECT_EQ(fake.last().header("X-Request-ID"), "fixed-id");
}

TEST_F(Transport, ABadKeyFailsBeforeAnythingIsSent) {
  // An odd number of digits, characters that are not hexadecimal, and a blank between digits.
  for (const char* key : {"abc", "xyz0", "00 11"}) {
    auto access = New(testkit::optionsFor(fake, {WithAppCredentials("app-1", key)}));
    // New checks only that the key is not empty, so a malformed key shows up at the first request.
    ASSERT_TRUE(access);
    Record out;
    auto status = access->transport().Get("/corp/x", &out);
    ASSERT_FALSE(status);
    EXPECT_TRUE(status.error().text().starts_with(
        "client: failed to build auth header: BuildAuthHeader: failed to hex-decode appKey: "))
        << status.error().text();
    // Build errors are passed on as they are; an APIError would suggest that something had been
    // sent.
    EXPECT_EQ(status.error().as<apierror::APIError>(), nullptr);
  }
  EXPECT_EQ(fake.count(), 0u);
}

TEST_F(Transport, AnswersBecomeRecordsOrAPIErrors) {
  struct Case {
    Reply reply;
    int status;        // of the APIError; -1: success
    std::string text;  // what follows "vqaccess: HTTP <status>: POST <url>"
  };
  const std::string otpText = R"({"status":"ok","otp":"12"})";
  // The successes cover an unknown field, empty bodies and a JSON null. The failures cover error
  // statuses, a 302 without a target, a body that is not JSON and a field of the wrong type.
  const Case cases[] = {
      {{200, R"({"status":"ok","otp":42,"extra":[1]})"}, -1, ""},
      {{204, ""}, -1, ""},
      {{200, ""}, -1, ""},
      {{201, "null"}, -1, ""},
      {{401, R"({"message":"bad signature"})"},
       401,
       R"(: non-2xx response: {"message":"bad signature"})"},
      {{500, "internal\nfailure"}, 500, ": non-2xx response: internal\nfailure"},
      {{302, ""}, 302, ": non-2xx response: "},
      {{200, "<html>", "text/html"}, 200, ": failed to decode response JSON: invalid JSON: "},
      {{200, otpText},
       200,
       ": failed to decode response JSON: json: cannot unmarshal string into value for field "
       "\"otp\" of type int64"},
  };
  Client c = make();
  const std::string where = "POST " + fake.baseURL() + "/corp/api/v1/auth";
  for (const auto& kase : cases) {
    // Replaced in each round, since the lambda refers to the current `kase`.
    fake.setScript([&](const testkit::Received&) { return kase.reply; });
    Record out;
    // A marker that shows whether the decoder wrote to the record.
    out.Status = "untouched";
    Body body{"x"};
    auto status = c.Post("/corp/api/v1/auth", &body, &out);
    if (kase.status < 0) {
      ASSERT_TRUE(status) << kase.reply.body << ": " << status.error().text();
      // Only a JSON object fills the record; an empty body and null must leave the marker in
      // place.
      if (kase.reply.body.starts_with("{")) {
        EXPECT_EQ(out.Status, "ok");
        EXPECT_EQ(out.OTP, 42);
      } else {
        EXPECT_EQ(out.Status, "untouched");
      }
      continue;
    }
    ASSERT_FALSE(status) << kase.reply.body;
    const auto* api = status.error().as<apierror::APIError>();
    ASSERT_NE(api, nullptr);
    EXPECT_EQ(api->StatusCode, kase.status);
    const std::string prefix = "vqaccess: HTTP " + std::to_string(kase.status) + ": " + where;
    EXPECT_TRUE(status.error().text().starts_with(prefix + kase.text)) << status.error().text();
    // The generic error text and the APIError's own text must agree.
    EXPECT_EQ(api->Error(), status.error().text());
  }
}

TEST_F(Transport, ATimeOutEndsWithinTheLimitAndSaysSo) {
  // The answer is held back for 5 seconds, ten times the client's limit.
  fake.setScript([](const testkit::Received&) { return Reply{200, "{}", "application/json", 5s}; });
  Client c = make({WithTimeout(500ms)});
  Record out;
  const auto start = std::chrono::steady_clock::now();
  auto status = c.Get("/corp/slow", &out);
  const auto elapsed = std::chrono::steady_clock::now() - start;
  ASSERT_FALSE(status);
  // Leaves one second above the 500 ms limit for a slow machine, yet stays far below the 5 seconds
  // of the answer.
  EXPECT_LT(elapsed, 1500ms);
  EXPECT_TRUE(status.error().is(kTimeout));
  const std::string url = fake.baseURL() + "/corp/slow";
  EXPECT_EQ(status.error().text(),
            "vqaccess: GET " + url + ": request failed: Get \"" + url +
                "\": context deadline exceeded (Client.Timeout exceeded while awaiting headers)");
  // Status 0, as no response arrived before the limit.
  EXPECT_EQ(status.error().as<apierror::APIError>()->StatusCode, 0);
}

TEST_F(Transport, UnreachableAndUnparsableAddresses) {
  Record out;
  // Port 1 is expected to have no listener, so the connection attempt itself fails and gives an
  // APIError text.
  auto closed = New(testkit::optionsFor(fake, {WithPort(1)}));
  ASSERT_TRUE(closed);
  auto refused = closed->transport().Get("/corp/x", &out);
  ASSERT_FALSE(refused);
  EXPECT_TRUE(
      refused.error().text().starts_with("vqaccess: GET https://127.0.0.1:1/corp/x: "
                                         "request failed: Get \"https://127.0.0.1:1/"
                                         "corp/x\": "))
      << refused.error().text();

  // New does not check the port. The address fails to parse in buildRequest, so the text starts
  // with "client:" and not with "vqaccess:".
  auto negative = New(testkit::optionsFor(fake, {WithPort(-1)}));
  ASSERT_TRUE(negative);
  auto parse = negative->transport().Get("/corp/x", &out);
  ASSERT_FALSE(parse);
  EXPECT_TRUE(parse.error().text().starts_with(
      "client: failed to create HTTP request: parse \"https://127.0.0.1:-1/corp/x\": "))
      << parse.error().text();
  EXPECT_EQ(fake.count(), 0u);
}

TEST_F(Transport, ServesConcurrentCallers) {
  // One client for all threads, so that they compete for its pool of connections.
  Client c = make();
  std::vector<std::thread> threads;
  std::atomic<int> ok{0};
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 3; ++i) {
        Record out;
        // Counted in an atomic and checked after the join: 4 threads with 3 requests each give 12.
        if (c.Get("/corp/x", &out)) ++ok;
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(ok.load(), 12);
  for (const auto& r : fake.received()) EXPECT_TRUE(r.problems.empty());
}

// Certificate checks: the test CA is trusted only through the test-only
// option; SelfSigned turns every check off.
TEST(TransportTls, CertificatesMustVerifyUnlessSelfSignedIsOn) {
  struct Case {
    ServerCertificate certificate;
    bool trustTestCA;
    bool selfSigned;
    bool succeeds;
  };
  const Case cases[] = {
      {ServerCertificate::Trusted, true, false, true},
      {ServerCertificate::Trusted, false, false, false},
      {ServerCertificate::WrongHost, true, false, false},
      {ServerCertificate::SelfSigned, true, false, false},
      {ServerCertificate::SelfSigned, false, true, true},
      {ServerCertificate::WrongHost, false, true, true},
  };
  for (const auto& c : cases) {
    // The certificate belongs to the server, so each case starts its own.
    FakeAppliance fake(testkit::kFakeAppID, testkit::kFakeAppKey, c.certificate);
    std::vector<Option> more = {WithSelfSignedCert(c.selfSigned)};
    // Without trust in the test CA, even the Trusted certificate has to be refused.
    if (!c.trustTestCA) more.push_back(WithCAFileForTests(""));
    auto access = New(testkit::optionsFor(fake, more));
    ASSERT_TRUE(access);
    Record out;
    auto status = access->transport().Get("/corp/x", &out);
    EXPECT_EQ(status.has_value(), c.succeeds)
        << static_cast<int>(c.certificate) << " " << c.trustTestCA << " " << c.selfSigned;
    if (!c.succeeds) {
      // Verification fails during the TLS handshake, before the signed request goes out.
      EXPECT_EQ(fake.count(), 0u);
      EXPECT_TRUE(status.error().is(http::kTlsVerify)) << status.error().text();
      EXPECT_EQ(status.error().as<apierror::APIError>()->StatusCode, 0);
    }
  }
}

TEST(TransportTls, RefusedServersAreNamedForWhatIsWrong) {
  struct Case {
    ServerCertificate certificate;
    const char* why;
  };
  // Matched as parts of the message, because the address with its changing port precedes them. The
  // OutdatedTls words must follow the quoted address directly, so they are the whole reason given.
  const Case cases[] = {
      {ServerCertificate::SelfSigned, "SSL certificate problem: self-signed certificate"},
      {ServerCertificate::WrongHost, "no alternative certificate subject name matches"},
      {ServerCertificate::Expired, "SSL certificate problem: certificate has expired"},
      {ServerCertificate::OutdatedTls,
       "\": the server offers only an outdated TLS version (1.0 or 1.1); TLS 1.2 or later is "
       "required"},
  };
  for (const auto& c : cases) {
    FakeAppliance fake(testkit::kFakeAppID, testkit::kFakeAppKey, c.certificate);
    auto access = New(testkit::optionsFor(fake));
    ASSERT_TRUE(access);
    Record out;
    auto status = access->transport().Get("/corp/x", &out);
    ASSERT_FALSE(status) << c.why;
    EXPECT_NE(status.error().text().find(c.why), std::string::npos) << status.error().text();
    EXPECT_EQ(fake.count(), 0u);
  }
}

}  // namespace
}  // namespace talvane::vqaccess::client
