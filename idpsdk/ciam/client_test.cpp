#include "idpsdk/ciam/client.hpp"

#include <gtest/gtest.h>

#include "common/log.hpp"
#include "idpsdk/ciam/model_radius_generic_error.hpp"
#include "idpsdk/ciam/model_radius_password_request.hpp"
#include "idpsdk/ciam/model_radius_session_response.hpp"
#include "idpsdk/ciam/testing/fake_ciam.hpp"

namespace talvane::ciam {
namespace {

// Returns the values of every header with exactly this name, in request order. Comparing with a
// one-element list therefore also shows that the header was not added twice.
std::vector<std::string> headerValues(const http::Request& request, std::string_view name) {
  std::vector<std::string> out;
  for (const auto& h : request.headers) {
    if (h.name == name) out.push_back(h.value);
  }
  return out;
}

// Members are constructed in declaration order, so `cfg` must stay above `client`. GoogleTest
// builds a new fixture for each test, so changed settings do not leak into the next.
class PrepareRequest : public ::testing::Test {
 protected:
  std::shared_ptr<Configuration> cfg = NewConfiguration();
  std::unique_ptr<APIClient> client = NewAPIClient(cfg);
};

TEST_F(PrepareRequest, QueryIsFormEncodedWithSortedKeysAndBracketsKept) {
  Values query;
  // The text holds characters with a meaning in queries, a blank and the UTF-8 bytes C3 BC, which
  // come out as "%C3%BC"; the blank becomes "+" and "~" stays.
  parameterAddToHeaderOrQuery(query, "state", Json("a/b+c d?e&f=g\xc3\xbc~"), "", "");
  parameterAddToHeaderOrQuery(query, "filter", Json::object({{"k", 1}}), "", "");
  // The address brings z and a of its own. "x+y" is decoded to "x y" and encoded to "x+y" again,
  // and the keys from both sources are sorted together as a, filter, state, z. "%2F" in the path
  // is kept.
  auto request = client->prepareRequest(nullptr, "https://h:8443/p/a%2Fb?z=1&a=x+y", "POST",
                                        nullptr, {}, query, {});
  ASSERT_TRUE(request) << request.error().text();
  EXPECT_EQ(request->url,
            "https://h:8443/p/a%2Fb?a=x+y&filter[k]=1&state=a%2Fb%2Bc+d%3Fe%26f%3Dg%C3%BC~&z=1");
  EXPECT_EQ(request->method, "POST");
  EXPECT_EQ(request->body, "");
}

TEST_F(PrepareRequest, JsonBodyEndsWithOneLineFeedAndSetsTheContentType) {
  const RequestBody body =
      std::make_shared<const RadiusPasswordRequest>(NewRadiusPasswordRequest("<pw>"));
  auto request = client->prepareRequest(nullptr, "http://h/x", "POST", &body, {}, {}, {});
  ASSERT_TRUE(request);
  // The JSON writer escapes angle brackets, and setBody adds the line feed. No header was given,
  // so detectContentType supplies the type checked next.
  EXPECT_EQ(request->body, "{\"password\":\"\\u003cpw\\u003e\"}\n");
  EXPECT_EQ(headerValues(*request, "Content-Type"),
            std::vector<std::string>{"application/json; charset=utf-8"});
}

TEST_F(PrepareRequest, HeadersAsSpelledThenUserAgentThenDefaultsBesideThem) {
  cfg->AddDefaultHeader("x-trace", "default");
  cfg->AddDefaultHeader("Authorization", "Bearer t");
  cfg->UserAgent = "agent/1";
  auto request =
      client->prepareRequest(nullptr, "http://h/x", "GET", nullptr,
                             {{"x-trace", "param"}, {"Accept", "application/json"}}, {}, {});
  ASSERT_TRUE(request);
  // Header parameters come in map order, where capitals sort before small letters, so Accept
  // precedes x-trace. The default x-trace is rewritten as X-Trace and does not replace the
  // parameter. Authorization leads the defaults although it was added second.
  const http::Headers want = {{"Accept", "application/json"},
                              {"x-trace", "param"},
                              {"User-Agent", "agent/1"},
                              {"Authorization", "Bearer t"},
                              {"X-Trace", "default"}};
  EXPECT_EQ(request->headers, want);
}

TEST_F(PrepareRequest, HostAndSchemeOverrides) {
  cfg->Host = "other:9000";
  cfg->Scheme = "http";
  auto request =
      client->prepareRequest(nullptr, "https://h:8443/a/../b", "GET", nullptr, {}, {}, {});
  ASSERT_TRUE(request);
  EXPECT_EQ(request->url, "http://other:9000/a/../b");
}

TEST_F(PrepareRequest, FormBodiesAndTheirConflicts) {
  // Values is a sorted map, so a comes first in spite of the order here. "a=x+y&b=2" has 5 + 1 + 3
  // = 9 bytes, the expected Content-Length.
  Values form = {{"b", {"2"}}, {"a", {"x y"}}};
  auto request =
      client->prepareRequest(nullptr, "http://h/x", "POST", nullptr,
                             {{"Content-Type", "application/x-www-form-urlencoded"}}, {}, form);
  ASSERT_TRUE(request);
  EXPECT_EQ(request->body, "a=x+y&b=2");
  EXPECT_EQ(headerValues(*request, "Content-Length"), std::vector<std::string>{"9"});

  const RequestBody body = std::string("raw");
  auto both =
      client->prepareRequest(nullptr, "http://h/x", "POST", &body,
                             {{"Content-Type", "application/x-www-form-urlencoded"}}, {}, form);
  ASSERT_FALSE(both);
  EXPECT_EQ(both.error().text(),
            "Cannot specify postBody and x-www-form-urlencoded form at the same time.");
}

TEST_F(PrepareRequest, BadAddressAndPassedDeadline) {
  // The text has no scheme, which curl requires here. What follows the colon is curl's own
  // wording, so just the beginning is compared.
  auto bad = client->prepareRequest(nullptr, "not an address", "GET", nullptr, {}, {}, {});
  ASSERT_FALSE(bad);
  EXPECT_TRUE(bad.error().text().starts_with("parse \"not an address\": ")) << bad.error().text();

  // The steady clock does not run backwards, so at most zero time is left when prepareRequest
  // looks, and zero counts as passed. No waiting is needed.
  const Context past = Background().WithDeadline(std::chrono::steady_clock::now());
  auto late = client->prepareRequest(&past, "http://h/x", "GET", nullptr, {}, {}, {});
  ASSERT_FALSE(late);
  EXPECT_TRUE(late.error().is(kTimeout));
}

TEST(SetBody, KindsAndContentTypes) {
  struct Case {
    const char* what;
    RequestBody body;
    const char* contentType;
    const char* want;  // nullptr: "invalid body type <contentType>\n"
  };
  // The failing cases are those where setBody ends with no bytes: an empty text, and a model under
  // a type that is not JSON. JSON members come out sorted by name, a before b.
  const Case cases[] = {
      {"text as is", std::string("a<b"), "text/plain", "a<b"},
      {"text even for JSON", std::string("{}"), "application/json", "{}"},
      {"empty text", std::string(), "text/plain", nullptr},
      {"JSON value", Json::object({{"b", 1}, {"a", "<"}}),
       "application/problem+json; charset=utf-8", "{\"a\":\"\\u003c\",\"b\":1}\n"},
      {"JSON for text/json", Json::array({1}), "TEXT/JSON", "[1]\n"},
      {"model without a JSON type", std::make_shared<const RadiusGenericError>(), "text/plain",
       nullptr},
      {"model as XML", std::make_shared<const RadiusGenericError>(), "application/xml", nullptr},
  };
  for (const auto& c : cases) {
    auto bytes = setBody(c.body, c.contentType);
    if (c.want == nullptr) {
      ASSERT_FALSE(bytes) << c.what;
      EXPECT_EQ(bytes.error().text(), std::string("invalid body type ") + c.contentType + "\n");
    } else {
      ASSERT_TRUE(bytes) << c.what;
      EXPECT_EQ(*bytes, c.want) << c.what;
    }
  }
  EXPECT_EQ(detectContentType(std::string("x")), "text/plain; charset=utf-8");
  EXPECT_EQ(detectContentType(Json::object()), "application/json; charset=utf-8");
  EXPECT_EQ(detectContentType(std::make_shared<const RadiusGenericError>()),
            "application/json; charset=utf-8");
}

TEST(ContentTypes, JsonAndXmlTests) {
  struct Case {
    const char* type;
    bool json;
    bool xml;
  };
  // The row with "a=b+json" fails because the run before "+" may not cross a ";". Each type is
  // tested against both functions, so a JSON type must also be refused as XML.
  const Case cases[] = {
      {"application/json", true, false},
      {"text/json", true, false},
      {"application/problem+json; charset=utf-8", true, false},
      {"Application/JSON", true, false},
      {"application/vnd.api+json", true, false},
      {"application/json-patch", true, false},  // "json" matched anywhere
      {"application/x; a=b+json", false, false},
      {"text/html", false, false},
      {"application/xml", false, true},
      {"application/atom+xml", false, true},
      {"", false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(isJsonContentType(c.type), c.json) << c.type;
    EXPECT_EQ(isXmlContentType(c.type), c.xml) << c.type;
  }
}

TEST(SelectHeader, ContentTypeAndAccept) {
  using L = std::vector<std::string>;
  EXPECT_EQ(selectHeaderContentType({}), "");
  EXPECT_EQ(selectHeaderContentType(L{"text/plain", "APPLICATION/JSON"}), "application/json");
  EXPECT_EQ(selectHeaderContentType(L{"text/plain", "text/xml"}), "text/plain");
  EXPECT_EQ(selectHeaderAccept({}), "");
  EXPECT_EQ(selectHeaderAccept(L{"application/json"}), "application/json");
  EXPECT_EQ(selectHeaderAccept(L{"text/plain", "text/xml"}), "text/plain,text/xml");
}

TEST(ParameterAddToHeaderOrQuery, ValueKinds) {
  struct Case {
    const char* what;
    Json value;
    const char* style;
    const char* collection;
    Values want;
  };
  // For "csv" the first element is stored as "a" and the second turns it into "a,b". In the map
  // case the inner object extends the name in two steps, "k[y]" and then "k[y][z]".
  const Case cases[] = {
      {"text", "a b", "", "", {{"k", {"a b"}}}},
      {"empty text", "", "", "", {{"k", {""}}}},
      {"null", nullptr, "", "", {{"k", {"null"}}}},
      {"bool", true, "", "", {{"k", {"true"}}}},
      {"integer", -42, "", "", {{"k", {"-42"}}}},
      {"float at single precision", 0.1, "", "", {{"k", {"0.1"}}}},
      {"large float", 1234567.0, "", "", {{"k", {"1.234567e+06"}}}},
      {"small float", 0.00001, "", "", {{"k", {"1e-05"}}}},
      {"list", Json::array({"a", "b"}), "", "", {{"k", {"a", "b"}}}},
      {"deep list", Json::array({"a", "b"}), "deepObject", "", {{"k[0]", {"a"}}, {"k[1]", {"b"}}}},
      {"csv", Json::array({"a", "b"}), "", "csv", {{"k", {"a,b"}}}},
      {"map",
       Json::object({{"x", 1}, {"y", {{"z", "w"}}}}),
       "",
       "",
       {{"k[x]", {"1"}}, {"k[y][z]", {"w"}}}},
  };
  for (const auto& c : cases) {
    Values query;
    parameterAddToHeaderOrQuery(query, "k", c.value, c.style, c.collection);
    EXPECT_EQ(query, c.want) << c.what;
  }
  HeaderParams headers{{"k", "old"}};
  parameterAddToHeaderOrQuery(headers, "k", Json(7), "", "");
  EXPECT_EQ(headers.at("k"), "7");
}

TEST(ParameterValueToString, PlainValuesAndModelMembers) {
  EXPECT_EQ(parameterValueToString(Json("a/b"), "id"), "a/b");
  EXPECT_EQ(parameterValueToString(Json(12), "id"), "12");
  EXPECT_EQ(parameterValueToString(Json(true), "id"), "true");
  RadiusGenericError model;
  model.SetErrorCode("E1");
  EXPECT_EQ(parameterValueToString(model, "error_code"), "E1");
  EXPECT_EQ(parameterValueToString(model, "error"), "");
}

TEST(FormatErrorMessage, StatusWithTitleAndDetail) {
  // Supplies the title and detail that formatErrorMessage asks for. ToMap can return an empty map
  // because that function does not read it.
  struct Problem : MappedNullable {
    std::optional<std::string> title, detail;
    MemberMap ToMap() const override { return {}; }
    std::optional<std::string> ErrorTitle() const override { return title; }
    std::optional<std::string> ErrorDetail() const override { return detail; }
  };
  Problem both;
  both.title = "Bad input";
  both.detail = "identifier missing";
  Problem onlyDetail;
  onlyDetail.detail = "why";
  RadiusGenericError generic;
  generic.SetError("ignored");
  EXPECT_EQ(formatErrorMessage("400 Bad Request", &generic), "400 Bad Request");
  EXPECT_EQ(formatErrorMessage("400 Bad Request", nullptr), "400 Bad Request");
  EXPECT_EQ(formatErrorMessage("400 Bad Request", &both),
            "400 Bad Request Bad input (identifier missing)");
  // One blank comes from joining status and detail, the other from the empty title before the
  // bracket.
  EXPECT_EQ(formatErrorMessage("400 Bad Request", &onlyDetail), "400 Bad Request  (why)");
}

TEST(Decode, ByContentType) {
  auto client = NewAPIClient(NewConfiguration());
  RadiusSessionResponse session;
  session.SetState("kept");
  // The empty body is checked before the content type, so even text/html succeeds and the state
  // set above survives.
  EXPECT_TRUE(client->decode(session, "", "text/html"));
  EXPECT_EQ(session.GetState(), "kept") << "an empty body decodes to nothing";

  EXPECT_TRUE(client->decode(session, R"({"state":"s2"})", "application/json; charset=utf-8"));
  EXPECT_EQ(session.GetState(), "s2");

  auto html = client->decode(session, "<html></html>", "text/html");
  ASSERT_FALSE(html);
  EXPECT_EQ(html.error().text(), "undefined response type");

  EXPECT_FALSE(client->decode(session, "{", "application/json"));

  std::string text;
  EXPECT_TRUE(client->decode(text, "<html>", "text/html"));
  EXPECT_EQ(text, "<html>");
  Json value;
  EXPECT_TRUE(client->decode(value, "[1,2]", "text/json"));
  EXPECT_EQ(value, Json::array({1, 2}));
}

TEST(IsNil, AbsentValues) {
  int x = 0;
  const int* none = nullptr;
  std::shared_ptr<int> empty;
  std::function<void()> noFunction;
  EXPECT_TRUE(IsNil(nullptr));
  EXPECT_TRUE(IsNil(none));
  EXPECT_FALSE(IsNil(&x));
  EXPECT_TRUE(IsNil(empty));
  EXPECT_FALSE(IsNil(std::make_shared<int>(0)));
  EXPECT_TRUE(IsNil(std::optional<std::string>()));
  EXPECT_FALSE(IsNil(std::optional<std::string>("")));
  EXPECT_TRUE(IsNil(noFunction));
  EXPECT_TRUE(IsNil(Json()));
  EXPECT_FALSE(IsNil(Json::object()));
  // An array counts as absent when all its elements are zero, while an empty string, the number 0
  // and an empty JSON object count as present.
  EXPECT_TRUE(IsNil(std::array<int, 3>{0, 0, 0}));
  EXPECT_FALSE(IsNil(std::array<int, 3>{0, 1, 0}));
  EXPECT_FALSE(IsNil(std::string()));
  EXPECT_FALSE(IsNil(0));
}

TEST(CallAPI, DebugLogWithholdsCredentialsAndSecretMembers) {
  testing::FakeCiam fake;
  // The marker SECRET is planted in the answer, the default Authorization header and the request
  // body, so that one search at the end covers all three.
  fake.alive = {200, "application/json", R"({"access_token":"tok-SECRET","ok":true})"};
  auto cfg = NewConfiguration();
  cfg->Debug = true;
  cfg->AddDefaultHeader("Authorization", "Bearer tok-SECRET");
  auto client = NewAPIClient(cfg);
  const RequestBody body = Json::object({{"password", "pw-SECRET"}, {"identifier", "alice"}});
  auto request = client->prepareRequest(nullptr, fake.url() + "/alive", "GET", nullptr, {}, {}, {});
  ASSERT_TRUE(request);
  // The body is set by hand on a request prepared without one. It therefore has no Content-Type
  // header, and the dump recognises JSON by parsing the bytes.
  request->body = *setBody(body, "application/json");

  std::string logged;
  {
    log::ScopedCapture capture([&](std::string_view line) { logged += line; });
    auto response = client->callAPI(*request);
    ASSERT_TRUE(response) << response.error().text();
    EXPECT_EQ(response->status, 200);
  }
  // These checks show that both request and answer were logged, so the search for SECRET cannot
  // pass on an empty log.
  EXPECT_NE(logged.find("GET " + fake.url() + "/alive HTTP/1.1"), std::string::npos) << logged;
  EXPECT_NE(logged.find("\"identifier\":\"alice\""), std::string::npos) << logged;
  EXPECT_NE(logged.find("\"ok\":true"), std::string::npos) << logged;
  EXPECT_EQ(logged.find("SECRET"), std::string::npos) << logged;
}

TEST(CallAPI, DebugLogWithholdsSecretMembersWhateverTheirCase) {
  testing::FakeCiam fake;
  fake.alive = {200, "application/json",
                R"({"accessToken":"A-SECRET","items":[{"Client_SECRET":"B-SECRET"}],"n":1})"};
  auto cfg = NewConfiguration();
  cfg->Debug = true;
  auto client = NewAPIClient(cfg);
  auto request = client->prepareRequest(nullptr, fake.url() + "/alive", "GET", nullptr, {}, {}, {});
  ASSERT_TRUE(request);
  request->body = R"({"clientSecret":"C-SECRET","Password":"D-SECRET",)"
                  R"("user":{"REFRESH_TOKEN":"E-SECRET","name":"alice"}})";
  std::string logged;
  {
    log::ScopedCapture capture([&](std::string_view line) { logged += line; });
    ASSERT_TRUE(client->callAPI(*request));
  }
  for (const char* member :
       {"accessToken", "Client_SECRET", "clientSecret", "Password", "REFRESH_TOKEN"}) {
    EXPECT_NE(logged.find("\"" + std::string(member) + "\":\"[withheld]\""), std::string::npos)
        << member << " in " << logged;
  }
  EXPECT_NE(logged.find("\"name\":\"alice\""), std::string::npos) << logged;
  EXPECT_NE(logged.find("\"n\":1"), std::string::npos) << logged;
  EXPECT_EQ(logged.find("-SECRET"), std::string::npos) << logged;
}

}  // namespace
}  // namespace talvane::ciam
