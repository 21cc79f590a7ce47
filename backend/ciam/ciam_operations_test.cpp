// The CIAM test operations against the loopback fake CIAM service.
#include "backend/ciam/ciam_operations.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include "backend/app.hpp"
#include "backend/presets/testing.hpp"
#include "bridge/bridge.hpp"
#include "idpsdk/ciam/testing/fake_ciam.hpp"

namespace talvane {
namespace {

using ciam::testing::Answer;
using ciam::testing::FakeCiam;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using testing::LogCapture;
using ::testing::Not;
using testing::StoreTest;

TEST(CiamAddresses, BuiltFromThePreset) {
  struct Case {
    CiamConfig preset;
    const char* base;
    const char* api;
    const char* token;
  };
  const Case cases[] = {
      {{.Host = "ciam.example", .Port = 443, .Tenant = "t", .Workspace = "w"},
       "https://ciam.example:443",
       "https://ciam.example:443/t/w",
       "https://ciam.example:443/t/system/oauth2/token"},
      {{.Host = "http://127.0.0.1", .Port = 8080},
       "http://127.0.0.1:8080",
       "http://127.0.0.1:8080/default/default",
       "http://127.0.0.1:8080/default/system/oauth2/token"},
      {{.Host = "https://h/base/", .Port = 0, .Workspace = "w"},
       "https://h/base/:0",
       "https://h/base/:0/default/w",
       "https://h/base/:0/default/system/oauth2/token"},
      {{.Host = "HTTP://h", .Port = 80, .Tenant = "t"},
       "https://HTTP://h:80",
       "https://HTTP://h:80/t/default",
       "https://HTTP://h:80/t/system/oauth2/token"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ciamBaseURL(c.preset), c.base);
    EXPECT_EQ(ciamAPIBaseURL(c.preset), c.api);
    EXPECT_EQ(ciamTokenURL(c.preset), c.token);
    // The liveness address hangs directly off the base, without tenant or workspace.
    EXPECT_EQ(ciamAliveURL(c.preset), std::string(c.base) + "/alive");
  }
}

// An empty string is a valid answer from localIP and means that no address was found, so the test
// skips then instead of failing.
TEST(CiamLocalIP, DottedDecimalOrEmpty) {
  const std::string ip = localIP();
  if (ip.empty()) GTEST_SKIP() << "no IPv4 route on this machine";
  in_addr parsed{};
  // inet_pton returns 1 just for a well-formed dotted-decimal address and 0 for other text, so
  // this is the whole format check.
  EXPECT_EQ(::inet_pton(AF_INET, ip.c_str(), &parsed), 1) << ip;
}

// Runs the real operations of `app` against a fake service on loopback. A test shapes the service
// by setting the fake's answers, calls an operation, then compares the result, the requests the
// fake saw and the captured log lines. The preset "c" leads to the fake.
class CiamOpsTest : public StoreTest {
 protected:
  void SetUp() override {
    // A fixed address makes request bodies and log lines comparable as whole strings on any
    // machine.
    app.ciam.localAddress = [] { return std::string("192.0.2.9"); };
    savePreset("c", fake.port());
    // Drops whatever the setup logged, so that tests can compare the complete list of lines.
    log.clear();
  }

  // The credentials are copied from the fake at the moment of saving, so a test that changes them
  // on the fake must save the preset again. Saving under an existing name replaces the old preset.
  // The ASSERT leaves just this helper when it fails; the calling test carries on.
  void savePreset(const std::string& name, int port, const std::string& host = "http://127.0.0.1") {
    json::Json preset = {{"host", host},
                         {"port", port},
                         {"tenant", fake.tenant},
                         {"workspace", fake.workspace},
                         {"clientId", fake.clientId},
                         {"clientSecret", fake.clientSecret}};
    ASSERT_TRUE(app.presets.SaveConfig("ciam", name, preset));
  }

  // The token endpoint belongs to the tenant, so "main", the workspace seen in the session paths,
  // does not appear here.
  std::string tokenURL() const { return fake.url() + "/acme/system/oauth2/token"; }

  // A port nothing listens on.
  static int closedPort() {
    // The fake takes a port and gives it up again when it is destroyed on return, so a connection
    // to that port is refused. The port is not reserved, so use it soon after the call.
    FakeCiam gone;
    return gone.port();
  }

  FakeCiam fake;
  LogCapture log;
};

TEST_F(CiamOpsTest, AliveReindentsJsonWithSortedMembersAndEscapes) {
  fake.alive = {200, "application/json",
                R"({"z":1.0,"a":{"y":"<b>&","b":[1,2.5,{"d":null,"c":true}]},"m":"é"})"};
  log.clear();
  auto text = app.ciam.CiamAlive("c");
  ASSERT_TRUE(text) << text.error().text();
  EXPECT_EQ(*text,
            "200 OK\n\n"
            "{\n"
            "  \"a\": {\n"
            "    \"b\": [\n"
            "      1,\n"
            "      2.5,\n"
            "      {\n"
            "        \"c\": true,\n"
            "        \"d\": null\n"
            "      }\n"
            "    ],\n"
            "    \"y\": \"\\u003cb\\u003e\\u0026\"\n"
            "  },\n"
            "  \"m\": \"é\",\n"
            "  \"z\": 1\n"
            "}");
  EXPECT_THAT(log.messages(), ElementsAre("[CiamAlive] GET " + fake.url() + "/alive"));
  const auto seen = fake.seen();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].authorization, "") << "the liveness probe carries no credentials";
}

// The body's text, not its content type, decides about re-indenting: "  [ 1 , 2 ]  " sent as
// text/plain is still laid out as JSON. An empty body leaves the status line and the blank line.
TEST_F(CiamOpsTest, AliveAnswersEveryStatusAndKeepsOtherBodiesByteForByte) {
  struct Case {
    Answer answer;
    std::string want;
  };
  // A line break, a control byte and a byte that is not valid UTF-8 would show up any conversion
  // of a body that is not JSON.
  const std::string raw = "down <b>\r\n\x01\xff {not json";
  const Case cases[] = {
      {{503, "text/plain", raw}, "503 Service Unavailable\n\n" + raw},
      {{503, "application/json", R"({"status":"degraded"})"},
       "503 Service Unavailable\n\n{\n  \"status\": \"degraded\"\n}"},
      {{404, "", ""}, "404 Not Found\n\n"},
      {{200, "text/plain", "  [ 1 , 2 ]  "}, "200 OK\n\n[\n  1,\n  2\n]"},
  };
  for (const auto& c : cases) {
    fake.alive = c.answer;
    auto text = app.ciam.CiamAlive("c");
    ASSERT_TRUE(text) << text.error().text();
    EXPECT_EQ(*text, c.want);
  }
}

// The log gets the request line first and then the error, with the same text the caller receives.
TEST_F(CiamOpsTest, AliveTransportFailureIsLoggedAndReturned) {
  savePreset("down", closedPort());
  log.clear();
  auto text = app.ciam.CiamAlive("down");
  ASSERT_FALSE(text);
  const auto lines = log.messages();
  // Fatal on purpose, since the next line reads the second element.
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[1], "[CiamAlive] error: " + text.error().text());
}

// The preset is looked up before anything else, so not even a token request goes out. The name
// holds a quote to show that it is escaped inside the quoted name of the message.
TEST_F(CiamOpsTest, UnknownPresetFailsEveryOperationBeforeAnyTraffic) {
  const std::string want = "ciam preset \"no\\\"pe\" not found";
  EXPECT_EQ(app.ciam.CiamAlive("no\"pe").error().text(), want);
  EXPECT_EQ(app.ciam.CiamCreateSession("no\"pe", {"alice"}, std::nullopt).error().text(), want);
  EXPECT_EQ(app.ciam.CiamSubmitPassword("no\"pe", "alice", "pw").error().text(), want);
  EXPECT_TRUE(fake.seen().empty());
}

// A token request succeeds just with status 200 and a non-empty text in access_token; 201 is
// refused even with a usable token in its body. A missing, empty or null token, and an answer that
// is null itself, share one message, whereas a wrong type (5 or an array) counts as a parse
// failure.
TEST_F(CiamOpsTest, TokenFailures) {
  struct Case {
    const char* what;
    std::optional<Answer> answer;  // absent: nothing listens
    const char* error;             // the whole text, or its beginning when it ends in ": "
  };
  const Case cases[] = {
      {"no service", std::nullopt, "token request failed: "},
      {"not JSON", Answer{200, "text/plain", "hello"}, "failed to parse token response: "},
      {"token not a text", Answer{200, "application/json", R"({"access_token":5})"},
       "failed to parse token response: "},
      {"no token", Answer{200, "application/json", R"({"token_type":"Bearer"})"},
       "token response contained no access_token"},
      {"empty token", Answer{200, "application/json", R"({"access_token":""})"},
       "token response contained no access_token"},
      {"null token", Answer{200, "application/json", R"({"access_token":null})"},
       "token response contained no access_token"},
      {"null answer", Answer{200, "application/json", "null"},
       "token response contained no access_token"},
      {"array answer", Answer{200, "application/json", "[]"}, "failed to parse token response: "},
      {"201", Answer{201, "application/json", R"({"access_token":"t"})"},
       "token request returned 201: {\"access_token\":\"t\"}"},
      {"401", Answer{401, "text/plain", "bad client"}, "token request returned 401: bad client"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::string preset = "c";
    if (c.answer) {
      fake.tokenAnswer = c.answer;
    } else {
      // The fake cannot play a dead service, so this row uses a second preset whose port is
      // closed.
      preset = "down";
      savePreset(preset, closedPort());
    }
    log.clear();
    auto created = app.ciam.CiamCreateSession(preset, {"alice"}, std::nullopt);
    ASSERT_FALSE(created);
    const std::string error = c.error;
    if (error.ends_with(": ")) {
      EXPECT_THAT(created.error().text(), ::testing::StartsWith(error));
      // The message is the prefix followed by the cause's text, and the cause stays reachable as
      // an object, so callers can still test what kind of failure it was.
      ASSERT_NE(created.error().cause(), nullptr) << "the cause is kept";
      EXPECT_EQ(created.error().text(), error + created.error().cause()->text());
    } else {
      EXPECT_EQ(created.error().text(), error);
    }
    // The session's own line is written after a token is in hand, so a token failure leaves the
    // POST line alone.
    EXPECT_EQ(log.messages().size(), 1u) << "only the token request's own line";
    // Without a token no session may be opened.
    EXPECT_EQ(fake.count("/sessions"), 0);
  }
}

// With std::nullopt the operation makes two requests, token first and session second, and the
// second carries the token from the first. The session id and state are returned as separate
// fields besides the formatted text.
TEST_F(CiamOpsTest, CreateSessionRequestsATokenWhenNoneIsGiven) {
  auto result = app.ciam.CiamCreateSession("c", {"alice"}, std::nullopt);
  ASSERT_TRUE(result) << result.error().text();
  EXPECT_EQ(result->Response,
            "201 Created\n\n{\n  \"challenge\": {\n    \"action\": \"prompt_password\",\n"
            "    \"message\": \"Password?\"\n  },\n  \"session_id\": \"s-1\",\n"
            "  \"state\": \"st-1\",\n  \"status\": \"pending\"\n}");
  EXPECT_EQ(result->SessionID, "s-1");
  EXPECT_EQ(result->State, "st-1");
  EXPECT_EQ(fake.count("/oauth2/token"), 1);
  const auto seen = fake.seen();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].body, fake.expectedTokenForm());
  EXPECT_EQ(seen[1].authorization, "Bearer " + fake.token);
  // The request named just the identifier; both addresses come from localAddress, and the protocol
  // is sent as "pap". The body ends in a line break, which the exact comparison includes.
  EXPECT_EQ(seen[1].body,
            "{\"client_ip\":\"192.0.2.9\",\"identifier\":\"alice\",\"nas_ip\":\"192.0.2.9\","
            "\"protocol\":\"pap\"}\n");
  EXPECT_THAT(log.messages(),
              ElementsAre("[ciamGetToken] POST " + tokenURL(),
                          "[CiamCreateSession] preset=c identifier=alice ip=192.0.2.9"));
}

// Absence is decided by the optional and not by the text, so an empty token is sent as given and
// the service gets to refuse it.
TEST_F(CiamOpsTest, CreateSessionUsesAGivenTokenEvenAnEmptyOne) {
  auto given = app.ciam.CiamCreateSession("c", {"alice"}, fake.token);
  ASSERT_TRUE(given) << given.error().text();
  EXPECT_EQ(fake.count("/oauth2/token"), 0);

  log.clear();
  // std::string() fills the optional with an empty text, unlike std::nullopt.
  auto empty = app.ciam.CiamCreateSession("c", {"alice"}, std::string());
  ASSERT_FALSE(empty);
  EXPECT_EQ(empty.error().text(), "401 Unauthorized");
  // The empty token leaves the bare scheme name, without a trailing space.
  EXPECT_EQ(fake.seen().back().authorization, "Bearer");
  EXPECT_EQ(fake.count("/oauth2/token"), 0);
  EXPECT_THAT(log.messages(),
              ElementsAre("[CiamCreateSession] preset=c identifier=alice ip=192.0.2.9",
                          "[CiamCreateSession] error: 401 Unauthorized"));
}

// An unknown local address drops both address members from the body rather than sending them
// empty, while an empty identifier is still sent. The log line keeps its shape with nothing after
// "ip=".
TEST_F(CiamOpsTest, WithoutALocalAddressNoClientOrNasAddressIsSent) {
  app.ciam.localAddress = [] { return std::string(); };
  auto result = app.ciam.CiamCreateSession("c", {""}, fake.token);
  ASSERT_TRUE(result) << result.error().text();
  EXPECT_EQ(fake.seen().back().body, "{\"identifier\":\"\",\"protocol\":\"pap\"}\n");
  EXPECT_THAT(log.messages(), ElementsAre("[CiamCreateSession] preset=c identifier= ip="));
}

// A 200 with JSON is formatted like the liveness body, with 7.0 shown as 7 and 1e21 as 1e+21, and
// a 200 with neither body nor content type reads "null". The error statuses here fail with code
// and reason phrase alone, so the body "boom" is left out. A 200 with an HTML body fails on its
// content type.
TEST_F(CiamOpsTest, SessionAnswersAreFormattedWithTheStandardReasonPhrase) {
  struct Case {
    Answer answer;
    const char* response;  // nullptr: failure with `error`
    const char* error;
  };
  const Case cases[] = {
      {{200, "application/json",
        R"({"status":"accepted","user":{"attributes":{"p":{"n":7.0,"s":"<x>"}}},)"
        R"("radius_attributes":{"Class":{"value":1e21}}})"},
       "200 OK\n\n{\n  \"radius_attributes\": {\n    \"Class\": {\n      \"value\": 1e+21\n"
       "    }\n  },\n  \"status\": \"accepted\",\n  \"user\": {\n    \"attributes\": {\n"
       "      \"p\": {\n        \"n\": 7,\n        \"s\": \"\\u003cx\\u003e\"\n      }\n"
       "    }\n  }\n}",
       nullptr},
      {{200, "", ""}, "200 OK\n\nnull", nullptr},
      {{400, "application/json", R"({"error":"bad","error_code":"E1"})"},
       nullptr,
       "400 Bad Request"},
      {{404, "", ""}, nullptr, "404 Not Found"},
      {{500, "text/plain", "boom"}, nullptr, "500 Internal Server Error"},
      {{200, "text/html", "<p>"}, nullptr, "undefined response type"},
  };
  for (const auto& c : cases) {
    fake.createAnswer = c.answer;
    auto result = app.ciam.CiamCreateSession("c", {"alice"}, fake.token);
    if (c.response != nullptr) {
      ASSERT_TRUE(result) << result.error().text();
      EXPECT_EQ(result->Response, c.response);
      // None of the successful rows carries a session_id, and the field is then empty rather than
      // an error.
      EXPECT_EQ(result->SessionID, "");
    } else {
      ASSERT_FALSE(result);
      EXPECT_EQ(result.error().text(), c.error);
    }
  }
}

// The full path makes three requests: token, session, password. Session id and state from the
// second go into the address of the third, so both hold characters that would break it if sent
// unescaped.
TEST_F(CiamOpsTest, SubmitPasswordAnswersThePasswordChallenge) {
  fake.createAnswer = {201, "application/json",
                       R"({"session_id":"a/b c?","state":"x+y&z/\u00e9 =","challenge":)"
                       R"({"action":"prompt_password"}})"};
  auto result = app.ciam.CiamSubmitPassword("c", "alice", "pw-SECRET");
  ASSERT_TRUE(result) << result.error().text();
  EXPECT_EQ(result->Response,
            "200 OK\n\n{\n  \"session_id\": \"s-1\",\n  \"state\": \"st-2\",\n"
            "  \"status\": \"accepted\"\n}");
  // The result describes the password answer and not the session answer before it, hence "s-1" and
  // "st-2".
  EXPECT_EQ(result->SessionID, "s-1");
  EXPECT_EQ(result->State, "st-2");

  const auto seen = fake.seen();
  ASSERT_EQ(seen.size(), 3u);
  // In the path "/" becomes %2F, so the id stays a single segment, and a space becomes %20.
  EXPECT_EQ(seen[2].path, "/acme/main/radius/v1/sessions/a%2Fb%20c%3F/password");
  // The query uses form encoding, where a space becomes "+"; a real "+" must therefore be sent as
  // %2B.
  EXPECT_EQ(seen[2].query, "state=x%2By%26z%2F%C3%A9+%3D");
  EXPECT_EQ(seen[2].body, "{\"password\":\"pw-SECRET\"}\n");
  EXPECT_EQ(seen[2].authorization, "Bearer " + fake.token);
  // The log shows the session id unescaped and has no line with the password.
  EXPECT_THAT(log.messages(),
              ElementsAre("[ciamGetToken] POST " + tokenURL(),
                          "[CiamSubmitPassword] preset=c identifier=alice ip=192.0.2.9",
                          "[CiamSubmitPassword] submitting password for session=a/b c?"));
}

// The action must equal "prompt_password" exactly: other case or a trailing line break is refused.
// A missing challenge and a challenge without an action both read as an empty action. The message
// quotes and escapes the value, so the line break appears as \n.
TEST_F(CiamOpsTest, SubmitPasswordRefusesOtherChallenges) {
  struct Case {
    const char* body;
    const char* error;
  };
  const Case cases[] = {
      {R"({"session_id":"s"})", "unexpected challenge action: \"\""},
      {R"({"session_id":"s","challenge":{}})", "unexpected challenge action: \"\""},
      {R"({"challenge":{"action":"prompt_otp"}})", "unexpected challenge action: \"prompt_otp\""},
      {R"({"challenge":{"action":"Prompt_Password\n"}})",
       "unexpected challenge action: \"Prompt_Password\\n\""},
  };
  for (const auto& c : cases) {
    fake.createAnswer = {201, "application/json", c.body};
    log.clear();
    auto result = app.ciam.CiamSubmitPassword("c", "alice", "pw");
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().text(), c.error);
    // The two lines are the token request and the session; the refusal itself goes just to the
    // caller.
    EXPECT_EQ(log.messages().size(), 2u) << "no line for the refusal";
  }
  // Counted after the loop, so it covers all rows: the password stays here unless it was asked
  // for.
  EXPECT_EQ(fake.count("/password"), 0);
}

// The log prefix tells which of the two steps failed, while the error returned to the caller
// carries the status text without it.
TEST_F(CiamOpsTest, SubmitPasswordFailuresAreLogged) {
  fake.createAnswer = {500, "text/plain", ""};
  auto created = app.ciam.CiamSubmitPassword("c", "alice", "pw");
  ASSERT_FALSE(created);
  EXPECT_EQ(log.messages().back(),
            "[CiamSubmitPassword] create session error: 500 Internal Server Error");

  fake.createAnswer = {201, "application/json",
                       R"({"session_id":"s","challenge":{"action":"prompt_password"}})"};
  fake.passwordAnswer = {400, "application/json", R"({"error":"wrong password"})"};
  auto submitted = app.ciam.CiamSubmitPassword("c", "alice", "pw");
  ASSERT_FALSE(submitted);
  EXPECT_EQ(submitted.error().text(), "400 Bad Request");
  EXPECT_EQ(log.messages().back(), "[CiamSubmitPassword] submit password error: 400 Bad Request");
  EXPECT_EQ(fake.seen().back().query, "state=") << "an absent state is sent empty";
}

// Distinctive values make a substring search conclusive. The calls cover success as well as
// failures after and during the token request.
TEST_F(CiamOpsTest, NoSecretTokenOrPasswordInAnyLogLine) {
  fake.clientSecret = "CLIENT-SECRET-xyz";
  fake.token = "TOKEN-xyz";
  // The preset "c" still holds the secret from SetUp, so it is saved again with the new one.
  savePreset("c", fake.port());
  log.clear();
  EXPECT_TRUE(app.ciam.CiamAlive("c"));
  EXPECT_TRUE(app.ciam.CiamCreateSession("c", {"alice"}, std::nullopt));
  EXPECT_TRUE(app.ciam.CiamSubmitPassword("c", "alice", "PASSWORD-xyz"));
  // The service echoes both secrets in its error body, which would expose them if that body were
  // logged.
  fake.passwordAnswer = {401, "text/plain", "TOKEN-xyz PASSWORD-xyz"};
  EXPECT_FALSE(app.ciam.CiamSubmitPassword("c", "alice", "PASSWORD-xyz"));
  fake.tokenAnswer = Answer{201, "text/plain", "nope"};
  EXPECT_FALSE(app.ciam.CiamSubmitPassword("c", "alice", "PASSWORD-xyz"));

  const auto lines = log.messages();
  // Keeps the loop below from passing on an empty log. The first four calls alone give 1 + 2 + 3 +
  // 4 = 10 lines, the last of them being the logged password failure.
  EXPECT_GE(lines.size(), 10u);
  for (const auto& line : lines) {
    EXPECT_THAT(line, Not(HasSubstr("CLIENT-SECRET")));
    EXPECT_THAT(line, Not(HasSubstr("TOKEN-xyz")));
    EXPECT_THAT(line, Not(HasSubstr("PASSWORD-xyz")));
  }
}

// Each of the three requests carries something secret: the client secret, the token, or the token
// with the password. The test redirects them one after another, letting the earlier steps succeed
// so that the flow reaches the next.
TEST_F(CiamOpsTest, RedirectsToAnotherOriginAreRefusedBeforeTheSecretIsSent) {
  // A second service that would accept everything the first one does.
  FakeCiam other{nullptr, "127.0.0.2"};
  const std::string refusal = "\" refused: another origin than " + fake.url();
  // Besides returning the answer, this sets the Location header on `fake`. Status 307 tells a
  // client to repeat the same method and body, so following it would hand the secret to the other
  // service.
  const auto redirect = [&](const std::string& path) {
    fake.answerHeaders = {{"Location", other.url() + path}};
    return Answer{307, "", ""};
  };
  const std::string sessions = "/acme/main/radius/v1/sessions";

  fake.tokenAnswer = redirect("/acme/system/oauth2/token");
  auto token = app.ciam.CiamSubmitPassword("c", "alice", "pw-SECRET");
  ASSERT_FALSE(token);
  EXPECT_EQ(token.error().text(), "token request failed: Post \"" + tokenURL() +
                                      "\": redirect to \"" + other.url() +
                                      "/acme/system/oauth2/token" + refusal);
  // Brings back the normal token answer; otherwise the session request below would not be reached.
  fake.tokenAnswer.reset();

  fake.createAnswer = redirect(sessions);
  auto created = app.ciam.CiamCreateSession("c", {"alice"}, std::nullopt);
  ASSERT_FALSE(created);
  EXPECT_THAT(created.error().text(),
              HasSubstr("redirect to \"" + other.url() + sessions + refusal));

  fake.createAnswer = Answer{201, "application/json",
                             R"({"session_id":"s-1","challenge":{"action":"prompt_password"}})"};
  fake.passwordAnswer = redirect(sessions + "/s-1/password");
  auto submitted = app.ciam.CiamSubmitPassword("c", "alice", "pw-SECRET");
  ASSERT_FALSE(submitted);
  EXPECT_THAT(submitted.error().text(),
              HasSubstr("redirect to \"" + other.url() + sessions + "/s-1/password" + refusal));

  // The password went out once, to the configured service, in the last step.
  EXPECT_EQ(fake.count("/password"), 1);
  // The message calls front() on the list, which is evaluated just when the expectation fails and
  // the list is therefore not empty.
  EXPECT_TRUE(other.seen().empty()) << other.seen().front().body;
}

// Checks both the plain probe and the token request, since each opens its own connection. A server
// that does not verify must be refused before it has received a request.
TEST_F(CiamOpsTest, HttpsServersAreRefusedWithTheReasonUnlessTheyVerify) {
  using testkit::ServerCertificate;
  struct Case {
    ServerCertificate certificate;
    const char* why;  // empty: the calls succeed
  };
  const Case cases[] = {
      {ServerCertificate::Trusted, ""},
      {ServerCertificate::SelfSigned, "SSL certificate problem: self-signed certificate"},
      {ServerCertificate::WrongHost, "no alternative certificate subject name matches"},
      {ServerCertificate::Expired, "SSL certificate problem: certificate has expired"},
      {ServerCertificate::OutdatedTls, http::kOutdatedTls.data()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    // Declared before the server that uses it, so it is destroyed after it.
    const testkit::TestPki pki(c.certificate);
    FakeCiam tls(pki);
    // Each round has its own certificates, so the trusted roots are set anew. With them in place a
    // refusal comes from the server's certificate or TLS version under test.
    app.ciam.setCaFileForTests(pki.caFile());
    savePreset("tls", tls.port(), "https://127.0.0.1");
    auto alive = app.ciam.CiamAlive("tls");
    auto created = app.ciam.CiamCreateSession("tls", {"alice"}, std::nullopt);
    if (*c.why == '\0') {
      EXPECT_TRUE(alive) << alive.error().text();
      EXPECT_TRUE(created) << created.error().text();
      // One liveness probe, one token request and one session request.
      EXPECT_EQ(tls.seen().size(), 3u);
      continue;
    }
    ASSERT_FALSE(alive);
    EXPECT_THAT(alive.error().text(), ::testing::StartsWith("Get \"" + tls.url() + "/alive\": "));
    EXPECT_THAT(alive.error().text(), HasSubstr(c.why));
    ASSERT_FALSE(created);
    // The session call already stops at the token request, whose failure wraps the transport
    // error.
    EXPECT_THAT(created.error().text(),
                ::testing::StartsWith("token request failed: Post \"" + tls.url()));
    EXPECT_THAT(created.error().text(), HasSubstr(c.why));
    // The connection fails during the TLS handshake, so no path, header or client secret was sent.
    EXPECT_TRUE(tls.seen().empty());
  }
}

// Here the trust comes from the preset's "caFile" and not from the test hook. The same server is
// tried with and without it.
TEST_F(CiamOpsTest, APresetsPrivateCaIsTrustedBesidesTheSystemsRoots) {
  const testkit::TestPki pki;
  FakeCiam tls(pki);
  // The order matters: the second round replaces the preset under the same name, showing that the
  // trust of the first round does not linger.
  for (const bool named : {true, false}) {
    json::Json preset = {{"host", "https://127.0.0.1"}, {"port", tls.port()},
                         {"tenant", fake.tenant},       {"workspace", fake.workspace},
                         {"clientId", fake.clientId},   {"clientSecret", fake.clientSecret}};
    if (named) preset["caFile"] = pki.caFile();
    ASSERT_TRUE(app.presets.SaveConfig("ciam", "private", preset));
    auto alive = app.ciam.CiamAlive("private");
    auto created = app.ciam.CiamCreateSession("private", {"alice"}, std::nullopt);
    if (named) {
      EXPECT_TRUE(alive) << alive.error().text();
      EXPECT_TRUE(created) << created.error().text();
    } else {
      ASSERT_FALSE(alive);
      // Matches the error by kind, so callers can recognise a verification failure without reading
      // its text.
      EXPECT_TRUE(alive.error().is(http::kTlsVerify)) << alive.error().text();
      ASSERT_FALSE(created);
      EXPECT_THAT(created.error().text(), HasSubstr("SSL certificate problem"));
    }
  }
  // All three requests come from the round with the file; the other round added none.
  EXPECT_EQ(tls.seen().size(), 3u);
}

// A secret as text, as hexadecimal and in Base64, the forms a careless
// transcript could carry it in.
std::vector<std::string> encodings(const std::string& secret) {
  std::string hex;
  // Unsigned, so that a byte above 0x7f gives two digits and not a negative number.
  for (unsigned char c : secret) hex += fmt::format("{:02x}", c);
  // Base64 turns each started group of 3 bytes into 4 characters, and EVP_EncodeBlock adds a
  // terminating zero. The 13 bytes of "PASSWORD-7c6b" need 4 * 5 + 1 = 21.
  std::string base64(4 * ((secret.size() + 2) / 3) + 1, '\0');
  // The return value leaves out the terminating zero, so the text is cut to its real length, 20 in
  // that example.
  base64.resize(EVP_EncodeBlock(reinterpret_cast<unsigned char*>(base64.data()),
                                reinterpret_cast<const unsigned char*>(secret.data()),
                                static_cast<int>(secret.size())));
  return {secret, hex, base64};
}

// Reads the transcript both through the bridge, as JSON, and directly. Masking must cover the
// known places (form field, header, token and password members) as well as secrets that turn up
// elsewhere.
TEST_F(CiamOpsTest, TheExchangeShowsEveryCallWithItsSecretsMasked) {
  bridge::Bridge bridge;
  bindOperations(app, bridge);
  // Before the first operation the answer is an empty record marked as unavailable, not an error.
  EXPECT_EQ(json::dump(*bridge.callText("GetCiamExchange", "[]")),
            R"({"available":false,"operation":"","exchanges":[]})");
  fake.token = "TOKEN-0f9e8d";
  // The service repeats both secrets in a member whose name gives no hint, so they can be masked
  // just by their value.
  fake.passwordAnswer = {200, "application/json",
                         R"({"session_id":"s-1","echo":"PASSWORD-7c6b TOKEN-0f9e8d"})"};
  ASSERT_TRUE(app.ciam.CiamSubmitPassword("c", "alice", "PASSWORD-7c6b"));
  auto read = bridge.callText("GetCiamExchange", "[]");
  ASSERT_TRUE(read) << read.error();
  const auto& x = *read;
  EXPECT_EQ(x["available"], true);
  EXPECT_EQ(x["operation"], "CiamSubmitPassword");
  ASSERT_EQ(x["exchanges"].size(), 3u);
  const auto& token = x["exchanges"][0];
  EXPECT_EQ(token["method"], "POST");
  EXPECT_EQ(token["url"], tokenURL());
  EXPECT_EQ(
      token["body"],
      "client_id=client-id&client_secret=********&grant_type=client_credentials&scope=radius");
  EXPECT_EQ(token["statusLine"], "HTTP/1.1 200 OK");
  EXPECT_THAT(std::string(token["responseBody"]), HasSubstr("\"access_token\": \"********\""));
  const auto& created = x["exchanges"][1];
  EXPECT_EQ(created["url"], fake.url() + "/acme/main/radius/v1/sessions");
  EXPECT_THAT(json::dump(created["headers"]),
              HasSubstr(R"({"name":"Authorization","value":"Bearer ********"})"));
  EXPECT_EQ(created["status"], 201);
  const auto& submitted = x["exchanges"][2];
  EXPECT_EQ(submitted["body"], "{\"password\":\"********\"}\n");
  // The transcript re-indents the answer but keeps its member order, unlike the operation's own
  // result, which sorts them.
  EXPECT_EQ(submitted["responseBody"],
            "{\n  \"session_id\": \"s-1\",\n  \"echo\": \"******** ********\"\n}");
  EXPECT_GE(submitted["elapsedMs"], 0);
  const std::string text = json::dump(x);
  // Searches the whole transcript at once, so a secret in a field not checked above is found too.
  for (const std::string& secret : {fake.clientSecret, fake.token, std::string("PASSWORD-7c6b")}) {
    for (const auto& form : encodings(secret)) EXPECT_THAT(text, Not(HasSubstr(form))) << secret;
  }

  // The other two operations: their exchanges, and no secret either.
  struct Case {
    std::function<bool()> call;
    const char* operation;
    std::size_t exchanges;
  };
  const Case others[] = {
      {[&] { return bool(app.ciam.CiamAlive("c")); }, "CiamAlive", 1},
      {[&] { return bool(app.ciam.CiamCreateSession("c", {"alice"}, std::nullopt)); },
       "CiamCreateSession", 2},
  };
  for (const auto& c : others) {
    ASSERT_TRUE(c.call()) << c.operation;
    // Each operation replaces the transcript of the one before, so name and count belong to the
    // latest call.
    const auto other = app.ciam.GetCiamExchange();
    EXPECT_EQ(other.Operation, c.operation);
    EXPECT_EQ(other.Exchanges.size(), c.exchanges);
    const std::string shown = json::dump(json::toJson(other));
    for (const std::string& secret : {fake.clientSecret, fake.token}) {
      for (const auto& form : encodings(secret)) EXPECT_THAT(shown, Not(HasSubstr(form)));
    }
  }

  // A call that got no answer is kept with its error.
  savePreset("down", closedPort());
  EXPECT_FALSE(app.ciam.CiamAlive("down"));
  const auto down = app.ciam.GetCiamExchange();
  EXPECT_EQ(down.Operation, "CiamAlive");
  ASSERT_EQ(down.Exchanges.size(), 1u);
  // Status 0 marks a call without an answer; the reason is in Error.
  EXPECT_EQ(down.Exchanges[0].Status, 0);
  EXPECT_THAT(down.Exchanges[0].Error, HasSubstr("Get \""));
}

// A JSON null as third argument arrives as an absent token, so the operation requests one itself,
// as the count of token requests confirms.
TEST_F(CiamOpsTest, BridgeCallsTakeANullToken) {
  bridge::Bridge bridge;
  bindOperations(app, bridge);
  auto result = bridge.callText("CiamCreateSession", R"(["c", {"identifier": "alice"}, null])");
  ASSERT_TRUE(result) << result.error();
  // In JSON the members are named "response", "sessionId" and "state", in this order, unlike the
  // C++ fields.
  EXPECT_THAT(json::dump(*result), HasSubstr(R"("sessionId":"s-1","state":"st-1"})"));
  EXPECT_THAT(json::dump(*result), ::testing::StartsWith(R"({"response":"201 Created\n\n{)"));
  EXPECT_EQ(fake.count("/oauth2/token"), 1);
  auto alive = bridge.callText("CiamAlive", R"(["c"])");
  ASSERT_TRUE(alive) << alive.error();
}

}  // namespace
}  // namespace talvane
