// The IdP operations through the script bridge against the fake appliance.
#include "backend/idp/idp_operations.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <variant>

#include "backend/app.hpp"
#include "backend/idp/idp_access.hpp"
#include "backend/presets/testing.hpp"
#include "bridge/bridge.hpp"
#include "common/testing/log_capture.hpp"
#include "idpsdk/testing/access_for_fake.hpp"
#include "idpsdk/testing/fake_appliance.hpp"

namespace talvane {
namespace {

using namespace std::chrono_literals;
using ::testing::HasSubstr;
using ::testing::Not;
using testkit::FakeAppliance;
using testkit::Reply;

// Also serves as the one-time password of ValidateYubikey, which reads the form's password field.
constexpr const char* kPassword = "Pa55-w0rd!";
// Eight digits: the tests look for secrets in whole detail texts, where a
// shorter run of digits could turn up by chance in a random request ID.
constexpr const char* kPin = "86420975";
constexpr const char* kOtp = "13579924";

// A form that all operations accept. The host has no port and CaFile stays empty: the fixture's
// test transport supplies both. Tests change single fields of a copy.
RequestForm sampleForm() {
  RequestForm f;
  f.ApplianceHost = "127.0.0.1";
  f.Realm = "corp";
  f.AppID = testkit::kFakeAppID;
  f.AppKey = testkit::kFakeAppKey;
  f.Timeout = "5";
  f.Username = "alice";
  f.Password = kPassword;
  f.Pin = kPin;
  f.OTP = kOtp;
  f.FactorID = "f-1";
  return f;
}

constexpr const char* kAllOperations[] = {"ValidateUser",  "ValidatePassword", "ValidatePin",
                                          "ValidateOtp",   "ValidateYubikey",  "GetFactors",
                                          "GetUserProfile"};

// Sends each call as JSON text through the bridge to the App, whose requests go to a fake
// appliance on loopback. Members are built in the order declared and destroyed in reverse: dir
// must exist before app takes its path, and the bridge with its bound operations goes before the
// app they call.
class IdpOperationsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    bindOperations(app, bridge);
    // Overrides the port and the certificate roots for the operations of this App; a test that
    // wants the form's own values has to undo it.
    app.idp.setTransportForTests(IdpOperations::TestTransport{fake.port(), fake.caFile()});
  }
  // Runs after every test of the fixture, so each one also checks that none of the four sample
  // secrets got into a log line. A test with secrets of its own must look for those itself.
  void TearDown() override {
    for (const auto& line : logs.lines()) {
      for (const char* secret : {testkit::kFakeAppKey, kPassword, kPin, kOtp}) {
        EXPECT_THAT(line, Not(HasSubstr(secret)));
      }
    }
  }

  bridge::CallResult call(std::string_view name, const RequestForm& form) {
    return bridge.callText(name, "[" + json::dump(json::toJson(form)) + "]");
  }
  json::Ordered details() {
    auto result = bridge.callText("GetIdpRequestDetails", "[]");
    EXPECT_TRUE(result);
    return result.value_or(json::Ordered());
  }

  FakeAppliance fake{testkit::kFakeAppID, testkit::kFakeAppKey};
  talvane::testing::TempDir dir;
  App app{dir.path() / "configurations.json"};
  bridge::Bridge bridge;
  talvane::testing::LogCapture logs;
};

// One row per operation: the request expected at the appliance, its scripted reply and what the
// caller gets back. The answers show what is dropped on the way: null, a zero "otp", an empty
// list, unknown members such as "x", while an empty "message" string is kept.
TEST_F(IdpOperationsTest, EachOperationSendsItsBodyAndPathAndAnswersTheSetMembers) {
  struct Case {
    const char* name;
    const char* method;
    const char* target;
    const char* body;
    const char* reply;
    const char* answer;
  };
  const Case cases[] = {
      {"ValidateUser", "POST", "/corp/api/v1/auth", R"({"user_id":"alice","type":"user_id"})",
       R"({"status":"OK","message":null,"user_id":"alice","otp":0,"x":1})",
       R"({"status":"OK","user_id":"alice"})"},
      {"ValidatePassword", "POST", "/corp/api/v1/auth",
       R"({"user_id":"alice","type":"password","token":"Pa55-w0rd!"})",
       R"({"status":"OK","message":"","reference_id":"r-9","otp":123456})",
       R"({"status":"OK","message":"","reference_id":"r-9","otp":123456})"},
      {"ValidatePin", "POST", "/corp/api/v1/auth",
       R"({"user_id":"alice","type":"pin","token":"86420975"})", R"({"status":"FAIL"})",
       R"({"status":"FAIL"})"},
      {"ValidateOtp", "POST", "/corp/api/v1/otp/validate",
       R"({"user_id":"alice","otp":"13579924"})",
       R"({"status":"OK","message":"valid","user_id":"alice","reference_id":"r"})",
       R"({"status":"OK","message":"valid"})"},
      {"ValidateYubikey", "POST", "/corp/api/v1/auth",
       R"({"user_id":"alice","type":"yubikey","otp":"Pa55-w0rd!"})", R"({})", R"({})"},
      {"GetFactors", "GET", "/corp/api/v1/users/alice/factors", "",
       R"({"factors":[{"type":"otp","biometricTypes":["face"],"capabilities":[]}]})",
       R"({"factors":[{"type":"otp","biometricTypes":["face"]}]})"},
      {"GetUserProfile", "GET", "/corp/api/v1/users/alice", "",
       R"({"user_id":"alice","symbol":"A"})", R"({"user_id":"alice","symbol":"A"})"},
  };
  for (const auto& c : cases) {
    fake.setScript([&](const testkit::Received&) { return Reply{200, c.reply}; });
    auto result = call(c.name, sampleForm());
    ASSERT_TRUE(result) << c.name << ": " << result.error();
    EXPECT_EQ(json::dump(*result), c.answer) << c.name;
    const auto seen = fake.last();
    // front() is evaluated only when the check fails, as the macro streams its message just then;
    // on an empty list it would be undefined.
    EXPECT_TRUE(seen.problems.empty()) << c.name << ": " << seen.problems.front();
    EXPECT_EQ(seen.method, c.method) << c.name;
    EXPECT_EQ(seen.target, c.target) << c.name;
    EXPECT_EQ(seen.body, c.body) << c.name;
  }
  EXPECT_EQ(fake.count(), std::size(cases));
}

// A slash in the realm or the user name must not open a new path segment, so it travels as %2F;
// the two UTF-8 bytes of the u-umlaut become %C3%BC and the percent sign itself %25. In the JSON
// body the user name stays as typed.
TEST_F(IdpOperationsTest, RealmAndUserArriveEncodedAsOneSegmentEach) {
  RequestForm form = sampleForm();
  form.Realm = "Z\xc3\xbcrich/HQ";
  form.Username = "a/b 50%?";
  ASSERT_TRUE(call("GetUserProfile", form));
  EXPECT_EQ(fake.last().target, "/Z%C3%BCrich%2FHQ/api/v1/users/a%2Fb%2050%25%3F");
  ASSERT_TRUE(call("ValidatePin", form));
  EXPECT_EQ(fake.last().target, "/Z%C3%BCrich%2FHQ/api/v1/auth");
  EXPECT_EQ(fake.last().body, R"({"user_id":"a/b 50%?","type":"pin","token":"86420975"})");
  for (const auto& r : fake.received()) EXPECT_TRUE(r.problems.empty());
}

// All four empty fields are reported in one error rather than the first alone, and the failure
// comes before a request could be sent.
TEST_F(IdpOperationsTest, ConfigurationErrorsListEveryProblemAndSendNothing) {
  RequestForm form = sampleForm();
  form.AppID = "";
  form.AppKey = "";
  form.ApplianceHost = "";
  form.Realm = "";
  const std::string text =
      "vqaccess.New: invalid configuration:\n  - ApplicationID (appID) must not be empty\n  - "
      "ApplicationKey (appKey) must not be empty\n  - Appliance host must not be empty\n  - "
      "Realm must not be empty";
  auto result = call("ValidateUser", form);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), text);
  EXPECT_EQ(fake.count(), 0u);
  const auto lines = logs.messages();
  ASSERT_EQ(lines.size(), 3u);
  // Three empty values leave three spaces after the brace, and the empty key still prints as a
  // mask.
  EXPECT_EQ(lines[0], "[ValidateUser] {   ******** 5 alice ******** ******** ******** f-1}");
  EXPECT_EQ(lines[1], "[ValidateUser] host= realm= user=alice");
  // The log line keeps its line breaks escaped: one message, one line.
  std::string logged = text;
  // Each line break becomes a backslash and an "n", two characters, hence the step of 2 to go on
  // behind them.
  for (size_t at = 0; (at = logged.find('\n', at)) != std::string::npos; at += 2) {
    logged.replace(at, 1, "\\n");
  }
  EXPECT_EQ(lines[2], "[ValidateUser] error creating client: " + logged);
  // The details keep the real line breaks, and available is false because no request was observed.
  const auto d = details();
  EXPECT_EQ(d["available"], false);
  EXPECT_EQ(d["operation"], "ValidateUser");
  EXPECT_EQ(d["error"], text);
}

// Checks the exact sequence of nine lines: three for ValidateUser, which logs its form first, and
// two for each of the others. ValidateOtp's success line carries no answer.
TEST_F(IdpOperationsTest, LogLinesOfSuccessAndFailure) {
  fake.setScript([](const testkit::Received&) { return Reply{200, R"({"status":"OK"})"}; });
  ASSERT_TRUE(call("ValidateUser", sampleForm()));
  ASSERT_TRUE(call("GetFactors", sampleForm()));
  ASSERT_TRUE(call("ValidateOtp", sampleForm()));
  fake.setScript([](const testkit::Received&) { return Reply{401, R"({"message":"denied"})"}; });
  auto denied = call("ValidatePin", sampleForm());
  ASSERT_FALSE(denied);
  const std::string where = "POST " + fake.baseURL() + "/corp/api/v1/auth";
  EXPECT_EQ(denied.error(),
            "vqaccess: HTTP 401: " + where + R"(: non-2xx response: {"message":"denied"})");
  EXPECT_EQ(logs.messages(),
            (std::vector<std::string>{
                "[ValidateUser] {127.0.0.1 corp app-1 ******** 5 alice ******** ******** "
                "******** f-1}",
                "[ValidateUser] host=127.0.0.1 realm=corp user=alice",
                R"([ValidateUser] success: {"status":"OK"})",
                "[GetFactors] host=127.0.0.1 realm=corp user=alice",
                R"([GetFactors] success: {"status":"OK"})",
                "[ValidateOtp] host=127.0.0.1 realm=corp user=alice",
                "[ValidateOtp] success",
                "[ValidatePin] host=127.0.0.1 realm=corp user=alice",
                "[ValidatePin] error: " + denied.error(),
            }));
}

// Runs each operation once with success and once with a 503 and compares the whole log of the
// call, so that a name mixed up between operations or an answer logged by the wrong one shows.
TEST_F(IdpOperationsTest, EveryOperationLogsAndDetailsUnderItsOwnName) {
  struct Case {
    const char* name;
    bool logsAnswer;
  };
  const Case cases[] = {
      {"ValidateUser", true},    {"ValidatePassword", false}, {"ValidatePin", false},
      {"ValidateOtp", false},    {"ValidateYubikey", false},  {"GetFactors", true},
      {"GetUserProfile", false},
  };
  // Compares lengths only: a new operation in the list needs a row here to compile.
  static_assert(std::size(cases) == std::size(kAllOperations));
  const std::string form = "{127.0.0.1 corp app-1 ******** 5 alice ******** ******** ******** f-1}";
  for (const auto& c : cases) {
    const std::string name = c.name;
    // The lines before the call's outcome are the same in both runs; only the last element is
    // replaced for the failure.
    std::vector<std::string> want;
    if (name == "ValidateUser") want.push_back("[ValidateUser] " + form);
    want.push_back("[" + name + "] host=127.0.0.1 realm=corp user=alice");

    fake.setScript([](const testkit::Received&) { return Reply{200, R"({"status":"OK"})"}; });
    logs.clear();
    ASSERT_TRUE(call(name, sampleForm())) << name;
    want.push_back("[" + name + "] success" + (c.logsAnswer ? R"(: {"status":"OK"})" : ""));
    EXPECT_EQ(logs.messages(), want);
    EXPECT_EQ(details()["operation"], name);

    fake.setScript([](const testkit::Received&) { return Reply{503, "down"}; });
    logs.clear();
    auto failed = call(name, sampleForm());
    ASSERT_FALSE(failed) << name;
    want.back() = "[" + name + "] error: " + failed.error();
    EXPECT_EQ(logs.messages(), want);
    EXPECT_EQ(details()["operation"], name);
  }
}

TEST_F(IdpOperationsTest, NoSecretReachesTheLogOrTheDetailsEvenWhenEchoed) {
  // An appliance that echoes the request into its answer and its errors.
  for (int status : {200, 400}) {
    fake.setScript([status](const testkit::Received& r) {
      // With 200 the request body comes back as a JSON string, its quotes escaped; with 400 it
      // comes back raw and ends up in the error text. The two GET operations send no body, so for
      // them the echo is empty.
      return Reply{status, status == 200 ? R"({"message":)" + json::dump(r.body) + "}" : r.body};
    });
    for (const char* name : {"ValidateUser", "ValidatePassword", "ValidatePin", "ValidateOtp",
                             "ValidateYubikey", "GetFactors", "GetUserProfile"}) {
      (void)call(name, sampleForm());
      const std::string d = json::dump(details());
      for (const std::string secret : {testkit::kFakeAppKey, kPassword, kPin, kOtp}) {
        // Looks for each secret also in hexadecimal and base64, spellings the Redactor does not
        // know, so no detail may carry them in the first place.
        std::string hex;
        for (unsigned char c : secret) hex += fmt::format("{:02x}", c);
        for (const auto& form : {secret, hex, FakeAppliance::base64(secret)}) {
          EXPECT_THAT(d, Not(HasSubstr(form))) << name << " " << secret;
        }
      }
    }
  }
  // Echoed secrets still reach the caller: the answer is the appliance's.
  auto echoed = call("ValidatePin", sampleForm());
  ASSERT_FALSE(echoed);
  EXPECT_THAT(echoed.error(), HasSubstr(kPin));
  EXPECT_THAT(logs.messages().back(), HasSubstr(R"("token":"********")"));
  // TearDown checks every log line for every secret.
}

// Masking the short secret first would turn "QQKx7ZqWW" into "QQ********WW" and leave the ends of
// the OTP in sight. The password is characters 10 to 15 of the key, so the key's first ten
// characters and those from 16 on are the ends to look for there.
TEST_F(IdpOperationsTest, ASecretInsideAnotherLeavesNoTailOfTheLongerOne) {
  RequestForm form = sampleForm();
  form.OTP = "QQKx7ZqWW";
  form.Pin = "Kx7Zq";                               // inside the OTP
  form.Password = std::string(form.AppKey, 10, 6);  // inside the key
  // Echoes the body and adds the key and the password, so both nested pairs can occur in one
  // error.
  fake.setScript([&](const testkit::Received& r) {
    return Reply{400, r.body + " key=" + form.AppKey + " pw=" + form.Password};
  });
  for (const char* name : {"ValidateOtp", "ValidatePassword"}) {
    logs.clear();
    auto result = call(name, form);
    ASSERT_FALSE(result);
    const auto d = details();
    const std::string error = d["error"];
    // Exactly one mask for each value: the key is replaced as a whole, not around the password
    // inside it.
    EXPECT_TRUE(error.ends_with(" key=******** pw=********")) << error;
    const std::string body = d["body"];
    const std::string stringToSign = d["stringToSign"];
    for (const std::string& text : {error, body, stringToSign, logs.messages().back()}) {
      EXPECT_THAT(text, Not(HasSubstr("QQ")));
      EXPECT_THAT(text, Not(HasSubstr("WW")));
      EXPECT_THAT(text, Not(HasSubstr(form.AppKey.substr(0, 10))));
      EXPECT_THAT(text, Not(HasSubstr(form.AppKey.substr(16))));
    }
  }
  // ValidatePassword ran last in the loop, so the details are its own.
  EXPECT_EQ(json::dump(details()["body"]),
            R"("{\"user_id\":\"alice\",\"type\":\"password\",\"token\":\"********\"}")");
  (void)call("ValidateOtp", form);
  EXPECT_THAT(std::string(details()["error"]),
              HasSubstr(R"(: non-2xx response: {"user_id":"alice","otp":"********"} key=)"));
}

// Holds the details against what the fake appliance recorded. ValidateUser sends neither "token"
// nor "otp", so its body and signed string must appear unchanged; ValidatePassword must differ in
// the password alone, and a GET has no body to mask.
TEST_F(IdpOperationsTest, DetailsShowTheSignedStringAsVerifiedAndMaskTheSecret) {
  ASSERT_TRUE(call("ValidateUser", sampleForm()));
  auto seen = fake.last();
  auto d = details();
  EXPECT_EQ(d["available"], true);
  EXPECT_EQ(d["operation"], "ValidateUser");
  EXPECT_EQ(d["method"], "POST");
  EXPECT_EQ(d["url"], fake.baseURL() + "/corp/api/v1/auth");
  EXPECT_EQ(d["stringToSign"], seen.stringToSign);
  EXPECT_EQ(d["body"], seen.body);
  EXPECT_EQ(d["requestId"], *seen.header("X-Request-ID"));
  EXPECT_EQ(d["status"], 200);
  EXPECT_EQ(d["error"], "");
  std::map<std::string, std::string> headers;
  for (const auto& h : d["headers"]) headers[h["name"]] = h["value"];
  EXPECT_EQ(headers.at("Authorization"), *seen.header("Authorization"));
  EXPECT_EQ(headers.at("X-VQ-Ext-Date"), *seen.header("X-VQ-Ext-Date"));
  EXPECT_EQ(headers.at("Content-Type"), "application/json");
  EXPECT_EQ(headers.at("Accept"), "application/json");

  ASSERT_TRUE(call("ValidatePassword", sampleForm()));
  seen = fake.last();
  d = details();
  std::string masked = seen.stringToSign;
  masked.replace(masked.find(kPassword), std::string_view(kPassword).size(), "********");
  EXPECT_EQ(d["stringToSign"], masked);
  EXPECT_EQ(d["body"], R"({"user_id":"alice","type":"password","token":"********"})");
  EXPECT_THAT(json::dump(d), Not(HasSubstr(kPassword)));

  ASSERT_TRUE(call("GetUserProfile", sampleForm()));
  d = details();
  EXPECT_EQ(d["method"], "GET");
  EXPECT_EQ(d["stringToSign"], fake.last().stringToSign);
  EXPECT_EQ(d["body"], "");
}

// Six targets for each of the seven operations. Another host, a scheme-relative address, another
// port and a step down to plain HTTP are refused; a bare path and the appliance's own full address
// are followed.
TEST_F(IdpOperationsTest, RedirectsAreFollowedOnlyWithinTheSameOrigin) {
  // The other origin has a certificate the test CA vouches for, so nothing
  // but the origin check stands between it and the secrets.
  FakeAppliance other{testkit::kFakeAppID, testkit::kFakeAppKey,
                      testkit::ServerCertificate::Trusted, "127.0.0.2", fake.pki()};
  const std::string elsewhere = other.baseURL() + "/corp/api/v1/auth";
  // The right host and port, but without TLS: the scheme alone must suffice for a refusal.
  const std::string downgraded = "http://127.0.0.1:" + std::to_string(fake.port()) + "/x";
  const std::string otherPort = "https://127.0.0.1:" + std::to_string(other.port()) + "/x";
  struct Case {
    std::string location;
    std::string refusal;  // empty: followed
  };
  const Case cases[] = {
      {elsewhere,
       "redirect to \"" + elsewhere +
           "\" refused: another origin than https://127.0.0.1:" + std::to_string(fake.port())},
      {"//127.0.0.2:" + std::to_string(other.port()) + "/y",
       "redirect to \"" + other.baseURL() + "/y\" refused"},
      {otherPort, "redirect to \"" + otherPort + "\" refused"},
      {downgraded, "redirect to \"" + downgraded + "\" refused: it leaves HTTPS"},
      {"/moved", ""},
      {fake.baseURL() + "/moved", ""},
  };
  for (const auto& c : cases) {
    for (const char* name : kAllOperations) {
      fake.setAnswerHeaders({{"Location", c.location}});
      fake.setScript([&](const testkit::Received& r) {
        // 307 asks the client to repeat the method and the body, so a redirect that is followed
        // would carry a password along to its target.
        return r.path == "/moved" ? Reply{200, "{}"} : Reply{307, ""};
      });
      // Counts run on through all rounds, so each round compares with the number before it: two
      // requests more when followed, the first alone when refused.
      const auto before = fake.count();
      auto result = call(name, sampleForm());
      if (c.refusal.empty()) {
        ASSERT_TRUE(result) << name << " " << c.location << ": " << result.error();
        ASSERT_EQ(fake.count(), before + 2) << name;
        const auto hops = fake.received();
        EXPECT_EQ(hops.back().method, hops[hops.size() - 2].method) << name;
        EXPECT_EQ(hops.back().body, hops[hops.size() - 2].body) << name;
      } else {
        ASSERT_FALSE(result) << name << " " << c.location;
        EXPECT_THAT(result.error(), HasSubstr(c.refusal)) << name;
        EXPECT_EQ(fake.count(), before + 1) << name;
        EXPECT_EQ(details()["error"], result.error()) << name;
      }
    }
  }
  EXPECT_EQ(other.count(), 0u) << other.last().body;
}

// Covers the form's CaFile without the test transport: with the fake's CA the call gets through,
// with none the system's roots reject its certificate, and a path that is missing, holds no
// certificate or is no regular file gives an error naming it before a request arrives.
TEST_F(IdpOperationsTest, APresetsPrivateCaIsTrustedBesidesTheSystemsRoots) {
  app.idp.setTransportForTests(std::nullopt);  // the system's roots, as users have them
  talvane::testing::TempDir files;
  const std::string empty = (files.path() / "empty.pem").string();
  // The temporary stream closes at the end of the statement, so the text is in the file before the
  // calls read it.
  std::ofstream(empty) << "not a certificate\n";
  const std::string missing = (files.path() / "missing.pem").string();
  struct Case {
    std::string caFile;
    std::string error;  // empty: reached
  };
  std::vector<Case> cases = {
      {fake.caFile(), ""},
      {"", "SSL certificate problem"},
      {missing, "CA certificate file \"" + missing + "\": No such file or directory"},
      {empty, "CA certificate file \"" + empty + "\": holds no PEM certificate"},
      {files.path().string(),
       "CA certificate file \"" + files.path().string() + "\": not a regular file"},
  };
#ifndef _WIN32  // Windows has no FIFOs
  const std::string fifo = (files.path() / "fifo.pem").string();
  // Opening a FIFO for reading waits until someone writes to it, and nobody does here; the file
  // type has to be refused without such a wait.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  cases.push_back({fifo, "CA certificate file \"" + fifo + "\": not a regular file"});
#endif
  for (const auto& c : cases) {
    RequestForm form = sampleForm();
    // The port is written into the host field, as no test transport supplies it any more.
    form.ApplianceHost = "127.0.0.1:" + std::to_string(fake.port());
    form.CaFile = c.caFile;
    const auto before = fake.count();
    auto result = call("ValidateUser", form);
    if (c.error.empty()) {
      EXPECT_TRUE(result) << result.error();
      EXPECT_EQ(fake.count(), before + 1);
    } else {
      ASSERT_FALSE(result) << c.caFile;
      EXPECT_THAT(result.error(), HasSubstr(c.error));
      EXPECT_EQ(fake.count(), before);
    }
  }
}

// Three kinds of answer: JSON is indented with its members in their order, plain text keeps its
// form, and a long one is cut. 70 KiB are 71680 bytes, 6144 above the 65536 shown. The last two
// come with an error status, yet their details are filled in all the same.
TEST_F(IdpOperationsTest, DetailsShowTheAnswerReindentedAndMasked) {
  struct Case {
    Reply reply;
    std::string statusLine;
    std::string body;
  };
  const std::string longText(70 * 1024, 'x');
  const Case cases[] = {
      {Reply{200, R"({"status":"OK","echo":{"token":"Pa55-w0rd!","n":[1,2]}})"}, "HTTP/1.1 200 OK",
       "{\n  \"status\": \"OK\",\n  \"echo\": {\n    \"token\": \"********\",\n    \"n\": [\n"
       "      1,\n      2\n    ]\n  }\n}"},
      {Reply{403, "denied: Pa55-w0rd!", "text/plain"}, "HTTP/1.1 403 Forbidden",
       "denied: ********"},
      {Reply{500, longText, "text/plain"}, "HTTP/1.1 500 Internal Server Error",
       std::string(64 * 1024, 'x') + "\n[6144 more bytes not shown]"},
  };
  for (const auto& c : cases) {
    fake.setScript([&](const testkit::Received&) { return c.reply; });
    (void)call("ValidatePassword", sampleForm());
    const auto d = details();
    EXPECT_EQ(d["statusLine"], c.statusLine);
    EXPECT_EQ(d["responseBody"], c.body);
    std::map<std::string, std::string> headers;
    for (const auto& h : d["responseHeaders"]) headers[h["name"]] = h["value"];
    EXPECT_EQ(headers["Content-Type"], c.reply.contentType);
  }
  // A secret the answer writes escaped, as JSON does, is masked too.
  RequestForm form = sampleForm();
  // JSON writes the quote and the backslash with a backslash before each, so the plain spelling
  // would not match the echoed one. Looking for "quote" alone finds even a part left over.
  form.Password = "quote\"and\\slash";
  fake.setScript([](const testkit::Received& r) {
    return Reply{200, R"({"echo":)" + json::dump(json::Ordered::parse(r.body)) + "}"};
  });
  ASSERT_TRUE(call("ValidatePassword", form));
  EXPECT_THAT(json::dump(details()), Not(HasSubstr("quote")));
}

// The appliance holds its answer for 60 seconds and the form allows 1. The request did go out, so
// available is true, while the status stays 0 because no answer came.
TEST_F(IdpOperationsTest, ATimeOutNamesItselfAndKeepsTheStatusOfNoAnswer) {
  fake.setScript([](const testkit::Received&) {
    return Reply{200, "{}", "application/json", 60s};
  });
  RequestForm form = sampleForm();
  form.Timeout = "1";
  const auto start = std::chrono::steady_clock::now();
  auto result = call("GetUserProfile", form);
  // Ended by the time-out, long before the answer (generous for a loaded machine).
  EXPECT_LT(std::chrono::steady_clock::now() - start, 30s);
  ASSERT_FALSE(result);
  EXPECT_THAT(result.error(), HasSubstr("context deadline exceeded"));
  EXPECT_THAT(result.error(), HasSubstr("Client.Timeout exceeded while awaiting headers"));
  const auto d = details();
  EXPECT_EQ(d["available"], true);
  EXPECT_EQ(d["status"], 0);
  EXPECT_EQ(d["error"], result.error());
}

// Checks the time limit through the configuration of the built object, so no request is needed. An
// empty field adds no time-out and the configured value stays at zero; the other accepted texts
// must arrive as seconds, the refused ones with their exact message.
TEST(NewVQAccess, TakesTheFormsHostAndATimeLimitOfOneTo600Seconds) {
  struct Case {
    const char* timeout;
    std::variant<std::chrono::nanoseconds, const char*> limit;  // or the refusal
  };
  constexpr const char* kLow = "time-out must be a whole number of seconds, at least 1";
  const Case cases[] = {
      {"5", 5s},     {"+7", 7s},
      {"600", 600s}, {"", 0s},
      {"0", kLow},   {"-5", kLow},
      {"abc", kLow}, {"5s", kLow},
      {" 5", kLow},  {"601", "time-out must be at most 600 seconds"},
  };
  for (const auto& c : cases) {
    RequestForm form = sampleForm();
    form.Timeout = c.timeout;
    auto access = newVQAccess(form);
    if (const auto* refusal = std::get_if<const char*>(&c.limit)) {
      ASSERT_FALSE(access) << c.timeout;
      EXPECT_EQ(access.error().text(), *refusal) << c.timeout;
      continue;
    }
    ASSERT_TRUE(access) << c.timeout;
    EXPECT_EQ(access->transport().config().Timeout, std::get<std::chrono::nanoseconds>(c.limit))
        << c.timeout;
  }
  RequestForm form = sampleForm();
  form.ApplianceHost = "idp.example";
  auto bare = newVQAccess(form);
  ASSERT_TRUE(bare);
  EXPECT_EQ(bare->transport().config().baseURL(), "https://idp.example:443");
  EXPECT_FALSE(bare->transport().config().SelfSigned);
}

// Rows with a base address must be accepted and rows without one refused. Letter case in the
// scheme does not matter, 0 and 65536 lie just outside the port range, and a colon with nothing
// behind it is an error, not the default port.
TEST(NewVQAccess, HostFieldTakesAnHttpsAddressAPortAndATrailingSlash) {
  struct Case {
    const char* host;
    const char* base;  // nullptr: refused with `error`
    const char* error;
  };
  const Case cases[] = {
      {"idp.example", "https://idp.example:443", nullptr},
      {"https://idp.example", "https://idp.example:443", nullptr},
      {"HTTPS://idp.example/", "https://idp.example:443", nullptr},
      {"idp.example/", "https://idp.example:443", nullptr},
      {"idp.example:8443", "https://idp.example:8443", nullptr},
      {"https://idp.example:8443/", "https://idp.example:8443", nullptr},
      {"[::1]:8443", "https://[::1]:8443", nullptr},
      {"[::1]", "https://[::1]:443", nullptr},
      {"fe80::1", "https://fe80::1:443", nullptr},  // as before: not an address curl takes
      {"http://idp.example", nullptr,
       "IdP host \"http://idp.example\": the appliance is reached over HTTPS only; write "
       "https:// or the bare host"},
      {"Http://idp.example:80/", nullptr, "the appliance is reached over HTTPS only"},
      {"https://idp.example/api", nullptr,
       "IdP host \"https://idp.example/api\": give the host (and port) only, no path"},
      {"idp.example:https", nullptr, "IdP host \"idp.example:https\": not a port: \"https\""},
      {"idp.example:0", nullptr, "not a port: \"0\""},
      {"idp.example:65536", nullptr, "not a port: \"65536\""},
      {"idp.example:", nullptr, "not a port: \"\""},
  };
  for (const auto& c : cases) {
    RequestForm form = sampleForm();
    form.ApplianceHost = c.host;
    auto access = newVQAccess(form);
    if (c.base != nullptr) {
      ASSERT_TRUE(access) << c.host << ": " << access.error().text();
      EXPECT_EQ(access->transport().config().baseURL(), c.base) << c.host;
    } else {
      ASSERT_FALSE(access) << c.host;
      // A substring is enough, as several rows spell out just a part of the message.
      EXPECT_THAT(access.error().text(), HasSubstr(c.error));
    }
  }
}

// Port 1 in the field loses because the test transport's options are added after the form's. The
// http address is turned away before the client is built, so the count stays at the one request of
// the first call.
TEST_F(IdpOperationsTest, AnHttpsAddressInTheHostFieldReachesTheAppliance) {
  RequestForm form = sampleForm();
  form.ApplianceHost = "https://127.0.0.1:1/";  // the test transport's port wins
  ASSERT_TRUE(call("ValidateUser", form));
  EXPECT_EQ(details()["url"], fake.baseURL() + "/corp/api/v1/auth");
  form.ApplianceHost = "http://127.0.0.1";
  auto refused = call("ValidateUser", form);
  ASSERT_FALSE(refused);
  EXPECT_THAT(refused.error(), HasSubstr("HTTPS only"));
  EXPECT_EQ(fake.count(), 1u);
}

// The mask stands in fourth, seventh, eighth and ninth place, for the form's four secrets.
TEST(RenderMasked, TenValuesInOrderWithSecretsMasked) {
  EXPECT_EQ(renderMasked(sampleForm()),
            "{127.0.0.1 corp app-1 ******** 5 alice ******** ******** ******** f-1}");
}

}  // namespace
}  // namespace talvane
