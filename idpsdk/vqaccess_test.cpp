/*
 * Pins down what New makes of a list of options: a ready access object or one error text. Options
 * are callables on a VQAccess applied in list order, so the cases feed them in different orders
 * and compare the result. Successful cases then look through transport() at the client
 * configuration built from the fields. client::New and itoa are also tested on their own.
 */
#include "idpsdk/vqaccess.hpp"

#include <gtest/gtest.h>

namespace talvane::vqaccess {
namespace {

using namespace std::chrono_literals;

// The caller's options go after the realm and credentials, so they can override them. No host is
// set, which leaves the default in place.
std::vector<Option> valid(std::vector<Option> more = {}) {
  std::vector<Option> options = {WithRealm("corp"), WithAppCredentials("app", "00ff")};
  options.insert(options.end(), more.begin(), more.end());
  return options;
}

// Problems are collected in a fixed order (ID, key, host, realm), whatever the order of the
// options: the second case sets the host before the credentials, yet the key is reported first.
TEST(VQAccessNew, ListsEveryConfigurationProblemInOrder) {
  struct Case {
    std::vector<Option> options;
    const char* text;
  };
  // An empty option list brings no complaint about the host, because it starts as "localhost"; an
  // explicit WithHost("") is what empties it.
  const Case cases[] = {
      {{},
       "vqaccess.New: invalid configuration:\n  - ApplicationID (appID) must not be empty\n  - "
       "ApplicationKey (appKey) must not be empty\n  - Realm must not be empty"},
      {{WithHost(""), WithAppCredentials("app", "")},
       "vqaccess.New: invalid configuration:\n  - ApplicationKey (appKey) must not be empty\n  - "
       "Appliance host must not be empty\n  - Realm must not be empty"},
      {{WithAppCredentials("app", "00"), WithRealm("r"), WithHost("")},
       "vqaccess.New: invalid configuration:\n  - Appliance host must not be empty"},
      // Blanks are not trimmed: " " is a realm.
      {{WithAppCredentials("", "00"), WithRealm(" ")},
       "vqaccess.New: invalid configuration:\n  - ApplicationID (appID) must not be empty"},
  };
  for (const auto& c : cases) {
    auto access = New(c.options);
    ASSERT_FALSE(access);
    EXPECT_EQ(access.error().text(), c.text);
  }
}

// valid() has already set the realm "corp", so "second" shows that the later option replaces it.
// The port is text in baseURL and a number in the client configuration.
TEST(VQAccessNew, DefaultsAndLaterOptionsWin) {
  auto access = New(valid({WithRealm("second")}));
  ASSERT_TRUE(access) << access.error().text();
  EXPECT_EQ(access->auth.Realm, "second");
  EXPECT_EQ(access->baseURL.Appliance, "localhost");
  EXPECT_EQ(access->baseURL.Port, "443");
  EXPECT_TRUE(access->baseURL.UseSSL);
  EXPECT_FALSE(access->baseURL.SelfSigned);
  EXPECT_FALSE(access->config.OldIdPSupport);
  EXPECT_EQ(access->requestID, "");
  const auto& cfg = access->transport().config();
  EXPECT_EQ(cfg.baseURL(), "https://localhost:443");
  EXPECT_EQ(cfg.AppID, "app");
  EXPECT_EQ(cfg.AppKey, "00ff");
  EXPECT_EQ(cfg.Realm, "second");
  EXPECT_EQ(cfg.Port, 443);
}

TEST(VQAccessNew, BaseAddressFollowsHostPortAndScheme) {
  struct Case {
    std::vector<Option> options;
    const char* base;
  };
  // The host is copied as written, so an IPv6 address brings its own brackets. The port is always
  // spelled out, and turning SSL off changes the scheme but leaves 443.
  const Case cases[] = {
      {valid({WithPort(8443)}), "https://localhost:8443"},
      {valid({WithSSL(false)}), "http://localhost:443"},
      {valid({WithHost("idp.example"), WithPort(0)}), "https://idp.example:0"},
      {valid({WithHost("[::1]"), WithPort(-1)}), "https://[::1]:-1"},
      {valid({WithHost("https://idp.example:8443")}), "https://https://idp.example:8443:443"},
  };
  for (const auto& c : cases) {
    auto access = New(c.options);
    ASSERT_TRUE(access) << access.error().text();
    EXPECT_EQ(access->transport().config().baseURL(), c.base);
  }
}

// One optional sign and then digits must fill the whole text and fit 64 signed bits. "+0443" gives
// 443, while one more than INT64_MAX is refused.
TEST(VQAccessNew, PortTextMustBeADecimalInteger) {
  struct Case {
    const char* port;
    std::optional<std::int64_t> parsed;
  };
  const Case cases[] = {
      {"443", 443},
      {"+0443", 443},
      {"-7", -7},
      {"99999", 99999},
      {"9223372036854775807", INT64_MAX},
      {"-9223372036854775808", INT64_MIN},
      {"9223372036854775808", std::nullopt},
      {"", std::nullopt},
      {"+", std::nullopt},
      {"44 3", std::nullopt},
      {"0x1BB", std::nullopt},
      {"+-1", std::nullopt},
      {" 443", std::nullopt},
  };
  for (const auto& c : cases) {
    const std::string text = c.port;
    // WithPort takes a number, so the lambda writes the text field directly.
    auto access = New(valid({[text](VQAccess& a) { a.baseURL.Port = text; }}));
    if (c.parsed) {
      ASSERT_TRUE(access) << c.port << ": " << access.error().text();
      EXPECT_EQ(access->transport().config().Port, *c.parsed);
    } else {
      ASSERT_FALSE(access) << c.port;
      EXPECT_EQ(access.error().text(), "vqaccess.New: invalid port: " + text);
    }
  }
}

TEST(VQAccessNew, TimeoutIsPassedAsGiven) {
  for (std::chrono::nanoseconds limit :
       {std::chrono::nanoseconds(0), std::chrono::nanoseconds(-5s), std::chrono::nanoseconds(5s)}) {
    auto access = New(valid({WithTimeout(limit)}));
    ASSERT_TRUE(access);
    EXPECT_EQ(access->transport().config().Timeout, limit);
  }
}

// Unlike vqaccess::New, this stops at the first gap: noID lacks all three fields but is told about
// AppID alone. Each later configuration fills in one more field.
TEST(ClientNew, ChecksItsOwnFieldsFirstFailureOnly) {
  struct Case {
    client::Config cfg;
    const char* text;
  };
  client::Config noID;
  client::Config noKey;
  noKey.AppID = "a";
  client::Config noHost = noKey;
  noHost.AppKey = "00";
  const Case cases[] = {
      {noID, "client.New: AppID must not be empty"},
      {noKey, "client.New: AppKey must not be empty"},
      {noHost, "client.New: Host must not be empty"},
  };
  for (const auto& c : cases) {
    auto transport = client::New(c.cfg);
    ASSERT_FALSE(transport);
    EXPECT_EQ(transport.error().text(), c.text);
  }
}

TEST(Itoa, DecimalText) {
  EXPECT_EQ(itoa(0), "0");
  EXPECT_EQ(itoa(-5), "-5");
  EXPECT_EQ(itoa(65535), "65535");
  // INT64_MIN has no positive counterpart in 64 bits, so a conversion that negates first would
  // overflow here.
  EXPECT_EQ(itoa(INT64_MIN), "-9223372036854775808");
}

}  // namespace
}  // namespace talvane::vqaccess
