/*
 * Runs the two RADIUS session operations against a local fake service and checks the requests it
 * saw and the results the caller gets. A test points a client at the fake, builds a call with its
 * setters and runs it with Execute, then looks at the session, the HTTP answer and the two error
 * fields of the result. The fake keeps a list of received requests, which also serves to prove
 * that a call sent nothing. The tests go from correct requests through missing parameters and
 * unknown servers to error answers, failed connections and certificate checks.
 */
#include "idpsdk/ciam/api_radius.hpp"

#include <gtest/gtest.h>

#include "common/testing/wine.hpp"
#include "idpsdk/ciam/testing/fake_ciam.hpp"

namespace talvane::ciam {
namespace {

using testing::Answer;
using testing::FakeCiam;
using testing::TestCertificates;

// Gives a configuration with a single server, at index 0, whose address already holds tenant and
// workspace. That is why the paths seen by the fake start with /acme/main. With an empty caFile no
// extra trust is added, which the HTTPS test relies on.
std::shared_ptr<Configuration> configFor(const FakeCiam& fake, std::string caFile = {}) {
  auto cfg = NewConfiguration();
  cfg->Servers = {{fake.url() + "/" + fake.tenant + "/" + fake.workspace, "", {}}};
  auto http = std::make_shared<HttpClient>();
  // A bounded wait turns a fake that does not answer into a failed test instead of a hanging one.
  http->timeout = std::chrono::seconds(5);
  http->caFileForTests = std::move(caFile);
  cfg->HTTPClient = http;
  // The token travels as a default header of the configuration, so the tests do not set it on each
  // call.
  cfg->AddDefaultHeader("Authorization", "Bearer " + fake.token);
  return cfg;
}

// The members are set in an order that is not alphabetical, so the sorted body expected by the
// first test cannot come from the order of the setters.
RadiusCreateSessionRequest createBody() {
  RadiusCreateSessionRequest body = NewRadiusCreateSessionRequest("alice");
  body.SetProtocol("pap");
  body.SetClientIp("192.0.2.7");
  body.SetNasIp("192.0.2.7");
  return body;
}

TEST(CreateRadiusSession, SendsSortedJsonWithHeadersAndReadsTheChallenge) {
  FakeCiam fake;
  auto client = NewAPIClient(configFor(fake));
  auto result = client->RadiusAPI->CreateRadiusSession(Background()).Body(createBody()).Execute();
  ASSERT_FALSE(result.error) << result.error->text();
  ASSERT_TRUE(result.httpResponse);
  EXPECT_EQ(result.httpResponse->status, 201);
  ASSERT_TRUE(result.session);
  EXPECT_EQ(result.session->GetSessionId(), "s-1");
  EXPECT_EQ(result.session->GetChallenge().GetAction(), "prompt_password");

  const auto seen = fake.seen();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].path, "/acme/main/radius/v1/sessions");
  // The whole body is compared, with its sorted keys and the line feed that ends it. Members that
  // were not set do not appear, as the shorter body further down shows.
  EXPECT_EQ(seen[0].body,
            "{\"client_ip\":\"192.0.2.7\",\"identifier\":\"alice\",\"nas_ip\":\"192.0.2.7\","
            "\"protocol\":\"pap\"}\n");
  EXPECT_EQ(seen[0].contentType, "application/json");
  EXPECT_EQ(seen[0].authorization, "Bearer " + fake.token);
  auto header = [&](const char* name) {
    auto found = seen[0].headers.find(name);
    return found == seen[0].headers.end() ? std::string("<none>") : found->second;
  };
  EXPECT_EQ(header("Accept"), "application/json");
  EXPECT_EQ(header("User-Agent"), client->GetConfig().UserAgent);

  // An empty identifier is still sent.
  auto empty = client->RadiusAPI->CreateRadiusSession(Background())
                   .Body(NewRadiusCreateSessionRequest(""))
                   .Execute();
  ASSERT_FALSE(empty.error);
  EXPECT_EQ(fake.seen().back().body, "{\"identifier\":\"\"}\n");
}

TEST(SubmitRadiusPassword, SessionIdIsOnePathSegmentAndStateIsFormEncoded) {
  struct Case {
    std::string sessionId;
    std::string state;
    const char* path;  // after /acme/main/radius/v1/sessions/
    const char* query;
  };
  // The same characters are encoded differently in the two places. In the path a space becomes %20
  // and & + = stay plain; in the query a space becomes + and those three become %26 %2B %3D. An
  // empty session ID still takes its place, so the path then has two slashes in a row before
  // password, and an empty state is sent as state= with no value.
  const Case cases[] = {
      {"s-1", "st-1", "s-1/password", "state=st-1"},
      {"a/b?c#d", "x/y?z", "a%2Fb%3Fc%23d/password", "state=x%2Fy%3Fz"},
      {"a&b+c=d:e@f$~", "a&b+c=d", "a&b+c=d:e@f$~/password", "state=a%26b%2Bc%3Dd"},
      {"sp ace;%,", "sp ace", "sp%20ace%3B%25%2C/password", "state=sp+ace"},
      {"\xc3\xa9t\xc3\xa9", "\xc3\xbc\xc3\xa9", "%C3%A9t%C3%A9/password", "state=%C3%BC%C3%A9"},
      {"", "", "/password", "state="},
  };
  FakeCiam fake;
  auto client = NewAPIClient(configFor(fake));
  for (const auto& c : cases) {
    auto result = client->RadiusAPI->SubmitRadiusPassword(Background(), c.sessionId)
                      .State(c.state)
                      .Body(NewRadiusPasswordRequest("pw & <x>"))
                      .Execute();
    ASSERT_FALSE(result.error) << c.sessionId << ": " << result.error->text();
    // One client and one fake serve all rows, so the newest entry of the list belongs to the call
    // just made.
    const auto seen = fake.seen().back();
    EXPECT_EQ(seen.path, std::string("/acme/main/radius/v1/sessions/") + c.path) << c.sessionId;
    EXPECT_EQ(seen.query, c.query) << c.state;
    EXPECT_EQ(seen.body, "{\"password\":\"pw \\u0026 \\u003cx\\u003e\"}\n");
    EXPECT_EQ(result.session->GetState(), "st-2");
  }
}

TEST(RadiusSessionOperations, RequiredParametersFailBeforeAnyTraffic) {
  FakeCiam fake;
  auto client = NewAPIClient(configFor(fake));
  auto& api = *client->RadiusAPI;
  struct Case {
    const char* what;
    SessionCallResult result;
    const char* error;
  };
  // The calls run while this table is being filled, before the loop starts. State is checked ahead
  // of body, so the row that lacks both reports the state.
  const Case cases[] = {
      {"create without body", api.CreateRadiusSession(Background()).Execute(),
       "body is required and must be specified"},
      {"submit without state",
       api.SubmitRadiusPassword(Background(), "s").Body(NewRadiusPasswordRequest("p")).Execute(),
       "state is required and must be specified"},
      {"submit without state or body", api.SubmitRadiusPassword(Background(), "s").Execute(),
       "state is required and must be specified"},
      {"submit without body", api.SubmitRadiusPassword(Background(), "s").State("x").Execute(),
       "body is required and must be specified"},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(c.result.error) << c.what;
    EXPECT_EQ(c.result.error->text(), c.error) << c.what;
    // A missing parameter is a plain error: the service gave no answer, so there is no body or
    // model to carry.
    EXPECT_FALSE(c.result.apiError) << c.what;
    EXPECT_FALSE(c.result.httpResponse) << c.what;
  }
  // Checked once after all four calls, so one request from any of them would fail here.
  EXPECT_TRUE(fake.seen().empty());
}

TEST(RadiusSessionOperations, ServerThatCannotBeFoundIsAGenericError) {
  FakeCiam fake;
  auto client = NewAPIClient(configFor(fake));
  auto result =
      client->RadiusAPI->CreateRadiusSession(Background().WithValue(ContextServerIndex, 3))
          .Body(createBody())
          .Execute();
  ASSERT_TRUE(result.apiError);
  // The last number is the highest valid index, not the count: one server is configured, so the
  // range ends at 0.
  EXPECT_EQ(result.apiError->Error(), "index 3 out of range 0");
  EXPECT_EQ(result.error->text(), "index 3 out of range 0");
  // No answer was received, so the error has neither a body nor a model, yet it still has the
  // generic type.
  EXPECT_EQ(result.apiError->Body(), "");
  EXPECT_EQ(result.apiError->Model(), nullptr);
  EXPECT_FALSE(result.httpResponse);
}

TEST(RadiusSessionOperations, AnswersByStatusAndBody) {
  struct Case {
    const char* what;
    Answer answer;
    // An empty text means that an error must come but its wording is not compared, as for the
    // fraction, where the JSON reader words it.
    const char* error;      // nullptr: success
    bool model;             // a RadiusGenericError came with the error
    const char* marshaled;  // the session answer written back, nullptr: none
  };
  const std::string errorBody =
      R"({"error":"invalid_request","error_code":"E42","error_hint":"check the identifier"})";
  // The success rows show how values are normalised when written back: keys are sorted, 42.0
  // becomes 42 and 1e21 becomes 1e+21, while the groups keep their order b, a. A charset after the
  // media type does not hinder decoding. For errors, a model is expected with 400 and 404 but not
  // with 401 or 500, even though the 401 body is JSON. HTML under 400 reports the decoding problem
  // in place of the status line.
  const Case cases[] = {
      {"201 with a challenge",
       {201, "application/json",
        R"({"session_id":"s","state":"t","challenge":{"action":"prompt_password",)"
        R"("poll_interval_seconds":5,"remaining_attempts":3}})"},
       nullptr,
       false,
       R"({"challenge":{"action":"prompt_password","poll_interval_seconds":5,)"
       R"("remaining_attempts":3},"session_id":"s","state":"t"})"},
      {"200 accepted with user and attributes",
       {200, "application/json; charset=utf-8",
        R"({"status":"accepted","user":{"id":"u1","groups":["b","a"],"attributes":)"
        R"({"profile":{"age":42.0,"ratio":0.25,"big":1e21,"tags":["x"]}}},)"
        R"("radius_attributes":{"Session-Timeout":{"value":3600},"Class":{"value":"gold"}}})"},
       nullptr,
       false,
       R"({"radius_attributes":{"Class":{"value":"gold"},"Session-Timeout":{"value":3600}},)"
       R"("status":"accepted","user":{"attributes":{"profile":{"age":42,"big":1e+21,)"
       R"("ratio":0.25,"tags":["x"]}},"groups":["b","a"],"id":"u1"}})"},
      {"200 with an empty body", {200, "", ""}, nullptr, false, nullptr},
      {"200 with HTML",
       {200, "text/html", "<html>ok</html>"},
       "undefined response type",
       false,
       "{}"},
      {"200 with a fraction for an integer",
       {200, "application/json", R"({"challenge":{"poll_timeout_seconds":5.5}})"},
       "",
       false,
       ""},
      {"400 with an error body",
       {400, "application/json", errorBody},
       "400 Bad Request",
       true,
       nullptr},
      {"400 with HTML",
       {400, "text/html", "<h1>bad</h1>"},
       "undefined response type",
       false,
       nullptr},
      {"404 empty", {404, "", ""}, "404 Not Found", true, nullptr},
      {"401",
       {401, "application/json", R"({"error":"unauthorized"})"},
       "401 Unauthorized",
       false,
       nullptr},
      {"500", {500, "text/plain", "boom"}, "500 Internal Server Error", false, nullptr},
  };
  FakeCiam fake;
  auto client = NewAPIClient(configFor(fake));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The fake is given a new answer before each call, so the rows share one client without
    // affecting each other.
    fake.createAnswer = c.answer;
    auto result = client->RadiusAPI->CreateRadiusSession(Background()).Body(createBody()).Execute();
    ASSERT_TRUE(result.httpResponse);
    EXPECT_EQ(result.httpResponse->status, c.answer.status);
    EXPECT_EQ(result.httpResponse->body, c.answer.body) << "the body stays readable";
    if (c.error == nullptr) {
      ASSERT_FALSE(result.error) << result.error->text();
    } else {
      ASSERT_TRUE(result.error);
      ASSERT_TRUE(result.apiError);
      if (*c.error != '\0') {
        EXPECT_EQ(result.error->text(), c.error);
      }
      EXPECT_EQ(result.apiError->Error(), result.error->text());
      EXPECT_EQ(result.apiError->Body(), c.answer.body);
      EXPECT_EQ(result.apiError->Model() != nullptr, c.model);
      // On an error the session is to be ignored, so the marshaled column is not compared for
      // these rows.
      continue;
    }
    if (c.marshaled == nullptr) {
      // An empty 2xx body is a success without a session, so callers have to test for the session
      // even when no error is set.
      EXPECT_FALSE(result.session);
    } else {
      ASSERT_TRUE(result.session);
      EXPECT_EQ(result.session->MarshalJSON(), c.marshaled);
    }
  }

  fake.createAnswer = {400, "application/json", errorBody};
  auto bad = client->RadiusAPI->CreateRadiusSession(Background()).Body(createBody()).Execute();
  // The model is handed out through a base pointer, so it has to be cast before the error's own
  // getters can be used. A null result would mean that another model type was attached.
  auto model = std::dynamic_pointer_cast<const RadiusGenericError>(bad.apiError->Model());
  ASSERT_NE(model, nullptr);
  EXPECT_EQ(model->GetError(), "invalid_request");
  EXPECT_EQ(model->GetErrorCode(), "E42");
  EXPECT_EQ(model->GetErrorHint(), "check the identifier");

  fake.createAnswer = {404, "", ""};
  auto missing = client->RadiusAPI->CreateRadiusSession(Background()).Body(createBody()).Execute();
  // An empty 404 body still yields a model, but one with no members, so its presence alone does
  // not mean that the service explained the failure.
  EXPECT_EQ(missing.apiError->Model()->ToMap(), MemberMap{});
}

TEST(RadiusSessionOperations, TransportFailuresCarryNoAnswer) {
  int port;
  {
    // The fake is started just to obtain a port number and is destroyed at the end of this block,
    // so the connection made afterwards finds no listener.
    FakeCiam closed;
    port = closed.port();
  }
  auto cfg = NewConfiguration();
  cfg->Servers = {{"http://127.0.0.1:" + std::to_string(port) + "/t/w", "", {}}};
  auto client = NewAPIClient(cfg);
  auto result = client->RadiusAPI->CreateRadiusSession(Background()).Body(createBody()).Execute();
  ASSERT_TRUE(result.error);
  // The server was found but gave no answer, so this is a plain transport error; compare the
  // unknown server index, which does set apiError.
  EXPECT_FALSE(result.apiError);
  EXPECT_FALSE(result.httpResponse);
}

TEST(RadiusSessionOperations, HttpsVerifiesTheServerCertificate) {
  if (talvane::testing::runningUnderWine()) {
    GTEST_SKIP() << "its test CA is made by the openssl command, which wine cannot run";
  }
  // Declared before the fake, which is given a pointer to it, so that the certificates are
  // destroyed after the fake.
  TestCertificates certificates;
  ASSERT_TRUE(certificates.ok()) << "the openssl command could not make a test CA";
  FakeCiam fake(&certificates);

  // This client is given the test CA and has to succeed first, which shows that the later refusal
  // comes from missing trust and not from a broken TLS setup.
  auto trusted = NewAPIClient(configFor(fake, certificates.caFile()));
  auto ok = trusted->RadiusAPI->CreateRadiusSession(Background()).Body(createBody()).Execute();
  ASSERT_FALSE(ok.error) << ok.error->text();
  EXPECT_EQ(ok.session->GetSessionId(), "s-1");

  // Without the test-only trust the system roots apply, and they do not know the test CA.
  auto untrusted = NewAPIClient(configFor(fake));
  auto refused =
      untrusted->RadiusAPI->CreateRadiusSession(Background()).Body(createBody()).Execute();
  ASSERT_TRUE(refused.error);
  // The error has to be recognisable by its kind, so that callers can tell a refused certificate
  // from other connection failures without reading the text.
  EXPECT_TRUE(refused.error->is(http::kTlsVerify)) << refused.error->text();
  EXPECT_FALSE(refused.httpResponse);
  // The one request is the trusted client's. The refused client has to stop during the handshake,
  // before the identifier or the bearer token is sent.
  EXPECT_EQ(fake.count("/sessions"), 1);
}

}  // namespace
}  // namespace talvane::ciam
