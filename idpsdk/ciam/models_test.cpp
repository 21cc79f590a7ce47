/*
 * Checks how the models track set and unset members, what their accessors return, and how they are
 * read from and written to JSON. Written JSON is compared as exact text, so key order, number
 * format and escaping all count. Answer models are read leniently through readAnswer, request
 * models strictly through UnmarshalJSON. The table-driven tests loop over rows of input and
 * expected output and name the failing row in the message.
 */
#include <gtest/gtest.h>

#include "idpsdk/ciam/client.hpp"
#include "idpsdk/ciam/model_radius_create_session_request.hpp"
#include "idpsdk/ciam/model_radius_generic_error.hpp"
#include "idpsdk/ciam/model_radius_password_request.hpp"
#include "idpsdk/ciam/model_radius_session_response.hpp"

namespace talvane::ciam {
namespace {

// Reads a JSON text leniently into a model, as answers are read.
template <class Model>
Result<Model> readAnswer(std::string_view text) {
  // Broken text fails here, before a model is made; a value of the wrong kind fails in readModel
  // below. Either error reaches the caller, so a test can print it.
  auto parsed = json::parse(text);
  if (!parsed) return fail(parsed.error());
  Model model;
  if (auto s = readModel(*parsed, model); !s) return fail(s.error());
  return model;
}

TEST(ModelPresence, UnsetOptionalMembersAreLeftOutAndEmptyOnesAreKept) {
  RadiusChallenge challenge;
  EXPECT_EQ(challenge.MarshalJSON(), "{}");
  // The setters run in an order other than the expected one: ToMap collects into a std::map, so
  // the keys come out ascending. false, 0 and an empty list are written because the collector asks
  // whether the optional is set, not what it holds.
  challenge.SetMessage("");
  challenge.SetCanChangeMethod(false);
  challenge.SetPollIntervalSeconds(0);
  challenge.SetAvailableIdps({});
  EXPECT_EQ(
      challenge.MarshalJSON(),
      R"({"available_idps":[],"can_change_method":false,"message":"","poll_interval_seconds":0})");

  RadiusUser user;
  user.SetAttributes({});
  user.SetGroups({});
  EXPECT_EQ(user.MarshalJSON(), R"({"attributes":{},"groups":[]})");
}

TEST(ModelPresence, RequiredMembersAreAlwaysWritten) {
  EXPECT_EQ(NewRadiusCreateSessionRequest("").MarshalJSON(), R"({"identifier":""})");
  EXPECT_EQ(NewRadiusPasswordRequest("").MarshalJSON(), R"({"password":""})");
  EXPECT_EQ(RadiusCreateSessionRequest().ToMap().count("identifier"), 1u);
}

TEST(ModelAccessors, OptionalQuartetDistinguishesAbsentFromEmpty) {
  RadiusSessionResponse r;
  EXPECT_FALSE(r.HasSessionId());
  // Get alone can't tell absent from empty, as both give the type's empty value; Has and GetOk
  // can.
  EXPECT_EQ(r.GetSessionId(), "");
  EXPECT_EQ(r.GetSessionIdOk(), std::nullopt);
  r.SetSessionId("");
  EXPECT_TRUE(r.HasSessionId());
  EXPECT_EQ(r.GetSessionIdOk(), std::optional<std::string>(""));
  r.SetSessionId("s-1");
  EXPECT_EQ(r.GetSessionId(), "s-1");

  // A nested model that is absent reads as an empty model.
  EXPECT_FALSE(r.HasChallenge());
  EXPECT_EQ(r.GetChallenge(), RadiusChallenge());
  // Get returns by value, so an absent challenge yields a fresh empty one whose own getters work
  // without a check first.
  EXPECT_EQ(r.GetChallenge().GetAction(), "");

  // A map that is absent gives an empty map and no value.
  EXPECT_TRUE(r.GetRadiusAttributes().empty());
  EXPECT_FALSE(r.GetRadiusAttributesOk().has_value());
  r.SetRadiusAttributes({});
  ASSERT_TRUE(r.GetRadiusAttributesOk().has_value());
  EXPECT_TRUE(r.GetRadiusAttributesOk()->empty());

  RadiusChallenge c;
  EXPECT_EQ(c.GetPollTimeoutSeconds(), 0);
  EXPECT_FALSE(c.GetCanChangeMethodOk().has_value());
  c.SetCanChangeMethod(false);
  EXPECT_EQ(c.GetCanChangeMethodOk(), std::optional<bool>(false));
}

TEST(ModelAccessors, SettersCopyTheValue) {
  RadiusCreateSessionRequest request = NewRadiusCreateSessionRequest("alice");
  std::string ip = "10.0.0.1";
  request.SetClientIp(ip);
  ip = "changed";
  EXPECT_EQ(request.GetClientIp(), "10.0.0.1");
  EXPECT_EQ(request.GetIdentifierOk(), std::optional<std::string>("alice"));
  request.SetIdentifier("bob");
  EXPECT_EQ(request.GetIdentifier(), "bob");
}

TEST(ModelJson, KeysAscendAtEveryLevel) {
  struct Case {
    const char* what;
    std::string got;
    const char* want;
  };
  RadiusCreateSessionRequest create = NewRadiusCreateSessionRequest("alice");
  // Members are set in descending key order, so output in call order would fail the comparison.
  create.SetProtocol("pap");
  create.SetNasIp("10.0.0.2");
  create.SetClientIp("10.0.0.2");

  RadiusSessionResponse full;
  full.SetUser([] {
    RadiusUser u;
    u.SetPhoneNumber("+1");
    // Keys are out of order at three depths: z before a, b before a inside z, and y before x
    // inside nested. The expected text has them all ascending.
    u.SetAttributes({{"z", {{"b", 1}, {"a", "x"}}}, {"a", {{"nested", {{"y", 1}, {"x", 2}}}}}});
    // List order carries over as it is: only object keys are sorted, so g2 stays ahead of g1.
    u.SetGroups({"g2", "g1"});
    return u;
  }());
  full.SetStatus("accepted");
  full.SetRadiusAttributes({{"Reply-Message", {{"value", "hi"}}}});
  full.SetChallenge([] {
    RadiusChallenge c;
    c.SetSymbol("s");
    RadiusAvailableMethod m;
    m.SetType("otp");
    m.SetId("1");
    c.SetAvailableMethods({m});
    c.SetAction("choose");
    return c;
  }());

  RadiusGenericError error;
  error.SetErrorHint("hint");
  error.SetError("bad");

  const Case cases[] = {
      {"create request", create.MarshalJSON(),
       R"({"client_ip":"10.0.0.2","identifier":"alice","nas_ip":"10.0.0.2","protocol":"pap"})"},
      {"password", NewRadiusPasswordRequest("p<w>&d").MarshalJSON(),
       R"({"password":"p\u003cw\u003e\u0026d"})"},
      {"session response", full.MarshalJSON(),
       R"({"challenge":{"action":"choose","available_methods":[{"id":"1","type":"otp"}],"symbol":"s"},)"
       R"("radius_attributes":{"Reply-Message":{"value":"hi"}},"status":"accepted",)"
       R"("user":{"attributes":{"a":{"nested":{"x":2,"y":1}},"z":{"a":"x","b":1}},)"
       R"("groups":["g2","g1"],"phone_number":"+1"}})"},
      {"generic error", error.MarshalJSON(), R"({"error":"bad","error_hint":"hint"})"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.want) << c.what;
}

TEST(ModelJson, AttributeNumbersComeBackInTheShortestForm) {
  struct Case {
    const char* in;
    const char* out;
  };
  // Rows sit on both sides of the switch to the exponent form: 0.000001 stays fixed while 1e-7
  // doesn't. 123456789012345678901 is below 1e21 and stays fixed too; its shortest digits are the
  // 17 of 12345678901234568, padded with four zeros.
  const Case cases[] = {
      {"1.0", "1"},
      {"5", "5"},
      {"-0.5", "-0.5"},
      {"0.1", "0.1"},
      {"1e21", "1e+21"},
      {"123456789012345678901", "123456789012345680000"},
      {"1e-7", "1e-7"},
      {"0.000001", "0.000001"},
      {"12345678901234567890", "12345678901234567000"},
      {"1.5e300", "1.5e+300"},
      {"-0.0", "-0"},
  };
  for (const auto& c : cases) {
    // The number is spliced in as text, so the reader sees the exact spelling, such as 1.0, rather
    // than a C++ double.
    auto user = readAnswer<RadiusUser>(std::string(R"({"attributes":{"a":{"n":)") + c.in + "}}}");
    ASSERT_TRUE(user) << c.in << ": " << user.error().text();
    EXPECT_EQ(user->MarshalJSON(), std::string(R"({"attributes":{"a":{"n":)") + c.out + "}}}")
        << c.in;
  }
}

TEST(ModelJson, LenientReadIgnoresUnknownKeysAndNullsAndRejectsWrongKinds) {
  struct Case {
    const char* what;
    const char* in;
    const char* out;  // nullptr: reading fails
  };
  // Integer members expect a failure rather than a conversion: 5.5 isn't cut to 5 and "5" isn't
  // parsed. In the last row numbers are held as doubles at every depth, yet 1 is still written as
  // 1.
  const Case cases[] = {
      {"unknown keys", R"({"session_id":"s","extra":{"x":1}})", R"({"session_id":"s"})"},
      {"null stays absent", R"({"session_id":null,"challenge":null,"user":null})", "{}"},
      {"nested", R"({"challenge":{"poll_interval_seconds":5,"can_change_method":true}})",
       R"({"challenge":{"can_change_method":true,"poll_interval_seconds":5}})"},
      {"fraction into integer", R"({"challenge":{"poll_interval_seconds":5.5}})", nullptr},
      {"quoted integer", R"({"challenge":{"remaining_attempts":"5"}})", nullptr},
      {"number into text", R"({"state":5})", nullptr},
      {"object into list", R"({"user":{"groups":{}}})", nullptr},
      {"not JSON", R"({"state":)", nullptr},
      {"generic values", R"({"radius_attributes":{"a":{"l":[1,"x",null,true],"o":{"k":2.50}}}})",
       R"({"radius_attributes":{"a":{"l":[1,"x",null,true],"o":{"k":2.5}}}})"},
  };
  for (const auto& c : cases) {
    auto read = readAnswer<RadiusSessionResponse>(c.in);
    if (c.out == nullptr) {
      EXPECT_FALSE(read) << c.what;
      continue;
    }
    ASSERT_TRUE(read) << c.what << ": " << read.error().text();
    EXPECT_EQ(read->MarshalJSON(), c.out) << c.what;
  }
}

TEST(ModelJson, StrictReadOfTheRequestModels) {
  struct Case {
    const char* what;
    const char* in;
    const char* error;  // nullptr: success
    const char* out;
  };
  // Required keys are checked before unknown ones, so "Identifier" is reported as a missing
  // identifier and not as an unknown field. A null body counts as an empty object and fails the
  // same way, while a null value counts as given and leaves the member empty.
  const Case cases[] = {
      {"all members",
       R"({"identifier":"a","protocol":"pap","nas_ip":"1","client_ip":"2",)"
       R"("calling_station_id":"c","idp_id":"i","nas_identifier":"n"})",
       nullptr,
       R"({"calling_station_id":"c","client_ip":"2","identifier":"a","idp_id":"i",)"
       R"("nas_identifier":"n","nas_ip":"1","protocol":"pap"})"},
      {"missing identifier", R"({"protocol":"pap"})",
       "no value given for required property identifier", nullptr},
      {"wrongly spelled identifier", R"({"Identifier":"a"})",
       "no value given for required property identifier", nullptr},
      {"null identifier counts as given", R"({"identifier":null})", nullptr,
       R"({"identifier":""})"},
      {"unknown key", R"({"identifier":"a","color":"red"})", "json: unknown field \"color\"",
       nullptr},
      {"null body", "null", "no value given for required property identifier", nullptr},
      {"wrong kind", R"({"identifier":5})", "", nullptr},
      {"not an object", R"(["identifier"])", "", nullptr},
      {"broken", R"({"identifier":)", "", nullptr},
  };
  for (const auto& c : cases) {
    // Each row starts from a known value, so a partial write by a failed read would show below.
    RadiusCreateSessionRequest model = NewRadiusCreateSessionRequest("before");
    Status s = model.UnmarshalJSON(c.in);
    if (c.error == nullptr) {
      ASSERT_TRUE(s) << c.what << ": " << s.error().text();
      EXPECT_EQ(model.MarshalJSON(), c.out) << c.what;
      continue;
    }
    ASSERT_FALSE(s) << c.what;
    // An empty expected text asks only for a failure, without pinning the wording.
    if (*c.error != '\0') {
      EXPECT_EQ(s.error().text(), c.error) << c.what;
    }
    EXPECT_EQ(model.GetIdentifier(), "before") << c.what << ": a failed read changes nothing";
  }

  RadiusPasswordRequest password = NewRadiusPasswordRequest("old");
  EXPECT_EQ(password.UnmarshalJSON(R"({})").error().text(),
            "no value given for required property password");
  // identifier is a member of the other request model; known keys are taken per model, so here it
  // is refused.
  EXPECT_EQ(password.UnmarshalJSON(R"({"password":"x","identifier":"a"})").error().text(),
            "json: unknown field \"identifier\"");
  EXPECT_EQ(password.GetPassword(), "old");
  ASSERT_TRUE(password.UnmarshalJSON(R"({"password":"new"})"));
  EXPECT_EQ(password.GetPassword(), "new");
}

TEST(ModelJson, TextsAreEscapedForEmbedding) {
  RadiusSessionResponse r;
  r.SetMessage("<b>\"a\" & \\ \n\t\x01 \xe2\x80\xa8 \xff \xc3\xa9");
  EXPECT_EQ(r.MarshalJSON(),
            R"({"message":"\u003cb\u003e\"a\" \u0026 \\ \n\t\u0001 \u2028 \ufffd é"})");
}

TEST(ModelJson, IndentedEncodingMatchesTheCompactOne) {
  RadiusSessionResponse r;
  r.SetSessionId("s");
  RadiusChallenge c;
  c.SetAvailableIdps({});
  c.SetAction("prompt_password");
  r.SetChallenge(c);
  // An empty list stays on one line as [] even when indenting, and no line feed follows the last
  // brace.
  EXPECT_EQ(encodeJson(Json(r.ToMap()), 2),
            "{\n  \"challenge\": {\n    \"action\": \"prompt_password\",\n"
            "    \"available_idps\": []\n  },\n  \"session_id\": \"s\"\n}");
}

}  // namespace
}  // namespace talvane::ciam
