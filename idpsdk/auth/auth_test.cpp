/*
 * Drives the client's endpoint calls against a local fake appliance and compares what the fake
 * received, and what the caller got back, with literal text. Each test builds a client from the
 * fixture's fake, optionally sets a script that decides the answer, makes a call and then reads
 * the fake's last request. That request is overwritten by the next call, so it has to be checked
 * in between. The first tests cover method, path, body and encoding, and the later ones the
 * decoding of answers and the choice of realm.
 */
#include "idpsdk/auth/auth.hpp"

#include <gtest/gtest.h>

#include <functional>

#include "idpsdk/factors/factors.hpp"
#include "idpsdk/testing/access_for_fake.hpp"
#include "idpsdk/testing/fake_appliance.hpp"
#include "idpsdk/vqaccess.hpp"

namespace talvane::vqaccess {
namespace {

using testkit::FakeAppliance;
using testkit::Reply;

// The framework builds a new fixture for each test, so a script set in one test does not leak into
// the next.
class Endpoints : public ::testing::Test {
 protected:
  // The options come from the fake itself, so the client talks to it and signs with the ID and key
  // it was built with.
  VQAccess access() {
    auto a = New(testkit::optionsFor(fake));
    EXPECT_TRUE(a) << a.error().text();
    return std::move(*a);
  }
  FakeAppliance fake{testkit::kFakeAppID, testkit::kFakeAppKey};
};

// Runs one endpoint and gives back its error state and the record's JSON.
using Call = std::function<std::pair<Status, std::string>(const VQAccess&, std::string_view realm,
                                                          std::string_view user)>;
// The endpoints return different record types; turning each record into JSON text gives them one
// common type, so that a single table can hold them.
template <class Answer>
std::pair<Status, std::string> jsonOf(Answer answer) {
  return {answer.second, json::dump(json::toJson(answer.first))};
}

TEST_F(Endpoints, EachSendsItsMethodPathAndBody) {
  struct Case {
    const char* name;
    Call call;
    const char* method;
    const char* target;
    const char* body;
  };
  const Case cases[] = {
      {"ValidateUser", [](auto& a, auto r, auto u) { return jsonOf(a.ValidateUser(r, u)); }, "POST",
       "/corp/api/v1/auth", R"({"user_id":"alice","type":"user_id"})"},
      {"ValidateUserByDomain",
       [](auto& a, auto r, auto u) { return jsonOf(a.ValidateUserByDomain(r, u, "pw<&>")); },
       "POST", "/corp/api/v1/auth",
       R"({"user_id":"alice","type":"password","token":"pw\u003c\u0026\u003e"})"},
      {"ValidateUserByDomain empty",
       [](auto& a, auto r, auto u) { return jsonOf(a.ValidateUserByDomain(r, u, "")); }, "POST",
       "/corp/api/v1/auth", R"({"user_id":"alice","type":"password","token":""})"},
      {"ValidatePin", [](auto& a, auto r, auto u) { return jsonOf(a.ValidatePin(r, u, "1234")); },
       "POST", "/corp/api/v1/auth", R"({"user_id":"alice","type":"pin","token":"1234"})"},
      {"ValidateYubicoOTP",
       [](auto& a, auto r, auto u) { return jsonOf(a.ValidateYubicoOTP(r, u, "cccjgjgkhcbb")); },
       "POST", "/corp/api/v1/auth", R"({"user_id":"alice","type":"yubikey","otp":"cccjgjgkhcbb"})"},
      {"ValidateYubicoOTP empty",
       [](auto& a, auto r, auto u) { return jsonOf(a.ValidateYubicoOTP(r, u, "")); }, "POST",
       "/corp/api/v1/auth", R"({"user_id":"alice","type":"yubikey","otp":""})"},
      {"ValidateOTP", [](auto& a, auto r, auto u) { return jsonOf(a.ValidateOTP(r, u, "123456")); },
       "POST", "/corp/api/v1/otp/validate", R"({"user_id":"alice","otp":"123456"})"},
      {"GetFactors", [](auto& a, auto r, auto u) { return jsonOf(a.GetFactors(r, u)); }, "GET",
       "/corp/api/v1/users/alice/factors", ""},
      {"GetUserProfile", [](auto& a, auto r, auto u) { return jsonOf(a.GetUserProfile(r, u)); },
       "GET", "/corp/api/v1/users/alice", ""},
  };
  const VQAccess a = access();
  for (const auto& c : cases) {
    auto [status, record] = c.call(a, "corp", "alice");
    ASSERT_TRUE(status) << c.name << ": " << status.error().text();
    const auto seen = fake.last();
    // The message after << is evaluated only when the expectation fails, so front() is not reached
    // on an empty list.
    EXPECT_TRUE(seen.problems.empty()) << c.name << ": " << seen.problems.front();
    EXPECT_EQ(seen.method, c.method) << c.name;
    EXPECT_EQ(seen.target, c.target) << c.name;
    EXPECT_EQ(seen.body, c.body) << c.name;
    if (seen.body.empty()) {
      // A request without a body signs a text with exactly three line feeds; an extra line for the
      // empty body would make four, and the signature would cover a different text.
      EXPECT_EQ(std::count(seen.stringToSign.begin(), seen.stringToSign.end(), '\n'), 3) << c.name;
    }
    EXPECT_EQ(record, "{}") << c.name;  // the default answer "{}" sets nothing
  }
}

TEST_F(Endpoints, RealmAndUserIdAreEachOneEncodedSegment) {
  struct Case {
    const char* realm;
    const char* user;
    const char* auth;
    const char* profile;
  };
  // A slash, question mark or hash inside a value must not split the path, so a/b?c#d becomes
  // a%2Fb%3Fc%23d. A percent sign is encoded once, to %25, and UTF-8 letters octet by octet. The
  // characters $ & + : = @ stay as they are, while ; and , are encoded. The user ID .. is sent
  // unchanged and must not be folded into the path before it.
  const Case cases[] = {
      {"corp", "j.doe42", "/corp/api/v1/auth", "/corp/api/v1/users/j.doe42"},
      {"r/1", "a/b?c#d", "/r%2F1/api/v1/auth", "/r%2F1/api/v1/users/a%2Fb%3Fc%23d"},
      {"50% off", "x;y,z", "/50%25%20off/api/v1/auth", "/50%25%20off/api/v1/users/x%3By%2Cz"},
      {"J\xc3\xb6rg", "user@example.com", "/J%C3%B6rg/api/v1/auth",
       "/J%C3%B6rg/api/v1/users/user@example.com"},
      {"a$&+:=b", "..", "/a$&+:=b/api/v1/auth", "/a$&+:=b/api/v1/users/.."},
  };
  // Every endpoint: its call and the path after the realm ("*" stands for
  // the user's segment).
  struct Endpoint {
    const char* name;
    std::function<Status(const VQAccess&, const char*, const char*)> call;
    const char* rest;
  };
  const Endpoint endpoints[] = {
      {"ValidateUser", [](auto& a, auto r, auto u) { return a.ValidateUser(r, u).second; },
       "/api/v1/auth"},
      {"ValidateUserByDomain",
       [](auto& a, auto r, auto u) { return a.ValidateUserByDomain(r, u, "pw").second; },
       "/api/v1/auth"},
      {"ValidatePin", [](auto& a, auto r, auto u) { return a.ValidatePin(r, u, "1").second; },
       "/api/v1/auth"},
      {"ValidateYubicoOTP",
       [](auto& a, auto r, auto u) { return a.ValidateYubicoOTP(r, u, "cc").second; },
       "/api/v1/auth"},
      {"ValidateOTP", [](auto& a, auto r, auto u) { return a.ValidateOTP(r, u, "1").second; },
       "/api/v1/otp/validate"},
      {"GetFactors", [](auto& a, auto r, auto u) { return a.GetFactors(r, u).second; },
       "/api/v1/users/*/factors"},
      {"GetUserProfile", [](auto& a, auto r, auto u) { return a.GetUserProfile(r, u).second; },
       "/api/v1/users/*"},
  };
  const VQAccess a = access();
  for (const auto& c : cases) {
    EXPECT_EQ(auth::authPath(c.realm), c.auth);
    // The encoded realm is cut out of the expected auth path: /r%2F1/api/v1/auth gives /r%2F1.
    // This works as long as no realm in the table contains /api itself.
    const std::string realm = std::string(c.auth).substr(0, std::string_view(c.auth).find("/api"));
    const std::string profile = c.profile;
    // The last plain slash starts the user's segment, since slashes within the ID are encoded by
    // then. The slash is kept, giving /a%2Fb%3Fc%23d.
    const std::string user = profile.substr(profile.rfind('/'));
    for (const auto& e : endpoints) {
      ASSERT_TRUE(e.call(a, c.realm, c.user)) << e.name << " " << c.realm;
      std::string want = realm + e.rest;
      if (const auto star = want.find("/*"); star != std::string::npos) {
        want.replace(star, 2, user);
      }
      EXPECT_EQ(fake.last().target, want) << e.name;
      EXPECT_TRUE(fake.last().problems.empty()) << e.name << ": " << fake.last().problems.front();
    }
  }
  // The body keeps the user ID as it is.
  ASSERT_TRUE(a.ValidateUser("corp", "a/b").second);
  EXPECT_EQ(fake.last().body, R"({"user_id":"a/b","type":"user_id"})");
}

TEST_F(Endpoints, RecordsKeepWhatTheApplianceSaidAndLeaveTheRestUnset) {
  const VQAccess a = access();
  // The answer mixes an empty string, a null and a member the record does not know, which have to
  // end up differently: kept, unset and ignored.
  fake.setScript([](const testkit::Received&) {
    return Reply{200, R"({"status":"","message":"ok","user_id":"alice","reference_id":"r-1",)"
                      R"("otp":987654,"symbol":null,"unknown":{"x":1}})"};
  });
  auto [record, status] = a.ValidateUser("corp", "alice");
  ASSERT_TRUE(status) << status.error().text();
  EXPECT_EQ(record.Status, "");
  EXPECT_EQ(record.OTP, 987654);
  EXPECT_FALSE(record.Symbol);
  // Writing the record back shows which members count as set. The empty status is still there,
  // while symbol, sent as null, and unknown are gone.
  EXPECT_EQ(json::dump(json::toJson(record)),
            R"({"status":"","message":"ok","user_id":"alice","reference_id":"r-1","otp":987654})");

  // The second factor spells its list biometric_types, which is not the name the record reads, so
  // that list has to stay empty.
  fake.setScript([](const testkit::Received&) {
    return Reply{200, R"({"status":"OK","factors":[{"type":"push","id":"f1","capabilities":["a"],)"
                      R"("biometricTypes":["face"]},{"type":"otp","biometric_types":["x"]}],)"
                      R"("preferred_mfa":{"factor_id":"f1","type":"push"}})"};
  });
  auto [factors, fstatus] = a.GetFactors("corp", "alice");
  ASSERT_TRUE(fstatus) << fstatus.error().text();
  ASSERT_EQ(factors.Factors.size(), 2u);
  EXPECT_EQ(factors.Factors[0].BiometricTypes, std::vector<std::string>{"face"});
  EXPECT_TRUE(factors.Factors[1].BiometricTypes.empty());
  // Empty lists are left out when written, so the second factor shrinks to its type alone.
  EXPECT_EQ(json::dump(json::toJson(factors)),
            R"({"status":"OK","factors":[{"type":"push","id":"f1","capabilities":["a"],)"
            R"("biometricTypes":["face"]},{"type":"otp"}],)"
            R"("preferred_mfa":{"factor_id":"f1","type":"push"}})");

  fake.setScript([](const testkit::Received&) {
    return Reply{200, R"({"status":"OK","message":"valid","user_id":"alice","otp":1})"};
  });
  auto [otp, ostatus] = a.ValidateOTP("corp", "alice", "1");
  ASSERT_TRUE(ostatus);
  // This record has a narrower set of members: user_id and otp are dropped here, although
  // ValidateUser's record keeps both.
  EXPECT_EQ(json::dump(json::toJson(otp)), R"({"status":"OK","message":"valid"})");
}

TEST_F(Endpoints, AWrongKindFailsTheWholeDecoding) {
  const VQAccess a = access();
  // Each body has one value of the wrong JSON kind, such as text or a fraction for the integer
  // otp, or an object where the factor list belongs.
  for (const char* body :
       {R"({"otp":"12"})", R"({"otp":1.5})", R"({"status":1})", R"([])", R"({"factors":{}})"}) {
    fake.setScript([body](const testkit::Received&) { return Reply{200, body}; });
    auto [record, status] = a.GetFactors("corp", "alice");
    auto [profile, pstatus] = a.GetUserProfile("corp", "alice");
    // A record ignores members it does not know, so a body may pass one of the two decodings. The
    // factors object, for example, concerns the factor list. It is enough that one of them fails.
    EXPECT_FALSE(status && pstatus) << body;
  }
  // The loop accepts a failure from either call; here the profile call alone has to refuse a text
  // otp, and its error has to name the decoding step.
  fake.setScript([](const testkit::Received&) { return Reply{200, R"({"otp":"12"})"}; });
  auto [record, status] = a.GetUserProfile("corp", "alice");
  ASSERT_FALSE(status);
  EXPECT_NE(status.error().text().find("failed to decode response JSON"), std::string::npos);
}

TEST_F(Endpoints, TheRealmArgumentNotTheStoredOneMakesThePath) {
  const VQAccess a = access();  // stored realm "corp"
  // The client holds a realm of its own, so a different one is passed to tell the two apart; with
  // corp as the argument the test could not fail.
  ASSERT_TRUE(a.ValidatePin("other", "alice", "1").second);
  EXPECT_EQ(fake.last().target, "/other/api/v1/auth");
  // The path builders are called directly too, without a client, as they depend on nothing but
  // their arguments.
  EXPECT_EQ(factors::userProfilePath("r", "u"), "/r/api/v1/users/u");
  EXPECT_EQ(auth::factorsPath("r", "u"), "/r/api/v1/users/u/factors");
}

}  // namespace
}  // namespace talvane::vqaccess
