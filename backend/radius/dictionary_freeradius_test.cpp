// The built-in dictionary against FreeRADIUS, which reads attributes as the
// RFCs define them: what the program sends, the server names back in its
// Reply-Message and echoes as attributes, which the program decodes again.
#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "backend/radius/radius_operations.hpp"
#include "backend/radius/testing/forms.hpp"
#include "backend/radius/testing/freeradius.hpp"
#include "common/testing/wine.hpp"

namespace talvane {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

constexpr const char* kSecret = "dictionary-judge-secret";
constexpr const char* kTunnelPassword = "tunnel-pa55word";

// Accepts anyone with "judge-password" and answers with `reply`, the lines
// of an "update reply" section.
std::string judgePolicy(std::string_view reply) {
  return fmt::format(R"(
authorize {{
  update control {{
    &Cleartext-Password := "judge-password"
  }}
  update reply {{
{}
  }}
  pap
}}
authenticate {{
  Auth-Type PAP {{
    pap
  }}
}}
post-auth {{
}}
)",
                     reply);
}

// Names what it read and echoes it.
const std::string kEchoPolicy = judgePolicy(R"(
    &Reply-Message := "service=[%{Login-Service}] lat=[%{Login-LAT-Port}] eod=[%{WISPr-Session-Terminate-End-Of-Day}]"
    &Login-Service := &request:Login-Service
    &Login-LAT-Port := &request:Login-LAT-Port
    &WISPr-Session-Terminate-End-Of-Day := &request:WISPr-Session-Terminate-End-Of-Day
    &Tunnel-Password := "tunnel-pa55word")");

// RFC 2865 §5.15 (TCP-Clear-Quiet is 8), §5.36 (Login-LAT-Port is text) and
// the WISPr end of day, which is text too; Tunnel-Password in the answer is
// salt-encrypted (RFC 2868 §3.5) and shown only by its length.
TEST(DictionaryAgainstFreeRadius, ServerReadsAndEchoesWhatWasSent) {
  if (talvane::testing::runningUnderWine()) {
    GTEST_SKIP() << "its own FreeRADIUS policy: the servers beside wine have the lab policy only";
  }
  auto server = testing::FreeRadiusServer::start(kSecret, kEchoPolicy);
  ASSERT_TRUE(server) << server.error().text();
  RadiusOperations operations;
  AuthRequestForm f =
      testing::authForm((*server)->ports().auth, kSecret, "judge", "judge-password");
  f.Attributes = {{"Login-Service", "TCP-Clear-Quiet"},
                  {"Login-LAT-Port", "lat-port-7"},
                  {"WISPr-Session-Terminate-End-Of-Day", "23:59"}};
  auto answer = operations.Auth(f);
  ASSERT_TRUE(answer) << answer.error().text() << "\n" << (*server)->log();
  EXPECT_EQ(answer->Response, "Access-Accept");
  EXPECT_EQ(answer->ReplyMessage, "service=[TCP-Clear-Quiet] lat=[lat-port-7] eod=[23:59]");
  EXPECT_TRUE(answer->LeftOut.empty());

  const auto exchange = operations.GetRadiusExchange();
  ASSERT_TRUE(exchange && exchange->Response);
  std::map<std::string, std::string> echoed;
  for (const auto& attribute : exchange->Response->Attributes) {
    echoed[attribute.Name] = attribute.Value;
  }
  EXPECT_EQ(echoed["Login-Service"], "TCP-Clear-Quiet");
  EXPECT_EQ(echoed["Login-LAT-Port"], "lat-port-7");
  EXPECT_EQ(echoed["WISPr-Session-Terminate-End-Of-Day"], "23:59");
  // A tag, two octets of salt and one 16-octet block.
  EXPECT_EQ(echoed["Tunnel-Password"], "hidden, 19 octets");
  EXPECT_THAT(exchange->Response->Attributes.back().Value, Not(HasSubstr(kTunnelPassword)));
}

}  // namespace
}  // namespace talvane

namespace talvane {
namespace {

// Echoes the vendor attributes it was sent.
const std::string kVendorEchoPolicy = judgePolicy(R"(
    &Reply-Message := "avpair=[%{Cisco-AVPair}] domain=[%{MS-CHAP-Domain}]"
    &Cisco-AVPair := &request:Cisco-AVPair
    &MS-CHAP-Domain := &request:MS-CHAP-Domain
    &MS-MPPE-Encryption-Policy := &request:MS-MPPE-Encryption-Policy)");

// The server's own dictionary tree: a Cisco-AVPair and Microsoft's attributes
// go out as Vendor-Specific, the server reads them by name and echoes them,
// and the answer reads by name again.
TEST(DictionaryFileAgainstFreeRadius, VendorAttributesRoundTripByName) {
  if (talvane::testing::runningUnderWine()) {
    GTEST_SKIP() << "its own FreeRADIUS policy: the servers beside wine have the lab policy only";
  }
  auto server = testing::FreeRadiusServer::start(kSecret, kVendorEchoPolicy);
  ASSERT_TRUE(server) << server.error().text();
  RadiusOperations operations;
  auto state = operations.SetRadiusDictionary(kDebianDictionary);
  ASSERT_TRUE(state);
  ASSERT_EQ(state->Error, "");
  AuthRequestForm f =
      testing::authForm((*server)->ports().auth, kSecret, "judge", "judge-password");
  f.Attributes = {{"Cisco-AVPair", "shell:priv-lvl=15"},
                  {"MS-CHAP-Domain", "LAB"},
                  {"MS-MPPE-Encryption-Policy", "Encryption-Required"}};
  auto answer = operations.Auth(f);
  ASSERT_TRUE(answer) << answer.error().text() << "\n" << (*server)->log();
  EXPECT_EQ(answer->Response, "Access-Accept");
  EXPECT_TRUE(answer->LeftOut.empty());
  EXPECT_EQ(answer->ReplyMessage, "avpair=[shell:priv-lvl=15] domain=[LAB]");

  std::map<std::string, RadiusExchangeAttribute> echoed;
  for (const auto& attribute : answer->Attributes) echoed[attribute.Name] = attribute;
  EXPECT_EQ(echoed["Cisco-AVPair"].Value, "shell:priv-lvl=15");
  EXPECT_EQ(echoed["Cisco-AVPair"].Vendor, "Cisco");
  EXPECT_EQ(echoed["MS-CHAP-Domain"].Value, "LAB");
  EXPECT_EQ(echoed["MS-CHAP-Domain"].Vendor, "Microsoft");
  EXPECT_EQ(echoed["MS-MPPE-Encryption-Policy"].Value, "Encryption-Required");

  const auto exchange = operations.GetRadiusExchange();
  ASSERT_TRUE(exchange);
  std::vector<std::string> sent;
  for (const auto& attribute : exchange->Request.Attributes) sent.push_back(attribute.Name);
  EXPECT_THAT(sent, ::testing::IsSupersetOf(
                        {"Cisco-AVPair", "MS-CHAP-Domain", "MS-MPPE-Encryption-Policy"}));
}

}  // namespace
}  // namespace talvane

namespace talvane {
namespace {

// Names what the server read of each construct, and echoes it.
const std::string kFramingEchoPolicy = judgePolicy(R"(
    &Reply-Message := "release=[%{WiMAX-Release}] tunnel=[%{Tunnel-Password}] type=[%{Tunnel-Type:1}] port=[%{IP-Port-Type}] keys=[%{MS-CHAP-MPPE-Keys}] mac=[%{Fortinet-WirelessController-Device-MAC}] prefix=[%{Framed-IPv6-Prefix}] time=[%{Event-Timestamp}]"
    &WiMAX-Release := &request:WiMAX-Release
    &WiMAX-Accounting-Capabilities := &request:WiMAX-Accounting-Capabilities
    &WiMAX-AAA-Session-Id := &request:WiMAX-AAA-Session-Id
    &Tunnel-Type:1 := &request:Tunnel-Type:1
    &Tunnel-Medium-Type:2 := IEEE-802
    &IP-Port-Type := &request:IP-Port-Type
    &Fortinet-WirelessController-Device-MAC := &request:Fortinet-WirelessController-Device-MAC
    &Framed-IPv6-Prefix := &request:Framed-IPv6-Prefix
    &Event-Timestamp := &request:Event-Timestamp
    &Lucent-Send-Secret := "answer-secret")");

// The constructs beyond plain attributes, through the server's own
// dictionary tree: WiMAX's TLVs and continuation (format=1,1,c), tags,
// Tunnel-Password and MS-CHAP-MPPE-Keys hidden in the request, a TLV inside
// an RFC 6929 extended attribute, Lucent's format=2,1 with Ascend's hiding,
// and the MAC, prefix and date types. The server names what it read, and
// its answer reads back by name.
TEST(DictionaryFileAgainstFreeRadius, TlvsTagsAndHiddenValuesRoundTripByName) {
  if (talvane::testing::runningUnderWine()) {
    GTEST_SKIP() << "its own FreeRADIUS policy: the servers beside wine have the lab policy only";
  }
  auto server = testing::FreeRadiusServer::start(kSecret, kFramingEchoPolicy);
  ASSERT_TRUE(server) << server.error().text();
  RadiusOperations operations;
  auto state = operations.SetRadiusDictionary(kDebianDictionary);
  ASSERT_TRUE(state);
  ASSERT_EQ(state->Error, "");
  // Longer than one Vendor-Specific holds: it goes on in a second one.
  std::string session = "0x";
  for (int i = 0; i < 300; ++i) session += fmt::format("{:02x}", i % 256);
  const std::string keys = "0x000102030405060708090a0b0c0d0e0f1011121314151617";
  AuthRequestForm f =
      testing::authForm((*server)->ports().auth, kSecret, "judge", "judge-password");
  f.Attributes = {{"WiMAX-Release", "5.0"},
                  {"WiMAX-Accounting-Capabilities", "IP-Session-Based"},
                  {"WiMAX-AAA-Session-Id", session},
                  {"Tunnel-Password", kTunnelPassword},
                  {"Tunnel-Type:1", "VLAN"},
                  {"IP-Port-Type", "7"},
                  {"MS-CHAP-MPPE-Keys", keys},
                  {"Fortinet-WirelessController-Device-MAC", "00:11:22:33:44:55"},
                  {"Framed-IPv6-Prefix", "2001:db8::/32"},
                  {"Event-Timestamp", "Jan  2 2027 05:29:38 UTC"}};
  auto answer = operations.Auth(f);
  ASSERT_TRUE(answer) << answer.error().text() << "\n" << (*server)->log();
  EXPECT_EQ(answer->Response, "Access-Accept");
  EXPECT_TRUE(answer->LeftOut.empty());
  EXPECT_EQ(answer->ReplyMessage,
            fmt::format("release=[5.0] tunnel=[{}] type=[VLAN] port=[7] keys=[{}] "
                        "mac=[00:11:22:33:44:55] prefix=[2001:db8::/32] "
                        "time=[Jan  2 2027 05:29:38 UTC]",
                        kTunnelPassword, keys));

  std::map<std::string, RadiusExchangeAttribute> echoed;
  for (const auto& attribute : answer->Attributes) echoed[attribute.Name] = attribute;
  const std::pair<const char*, std::string> expected[] = {
      {"WiMAX-Release", "5.0"},
      {"WiMAX-Accounting-Capabilities", "IP-Session-Based"},
      {"WiMAX-AAA-Session-Id", session},
      {"Tunnel-Type:1", "VLAN"},
      {"Tunnel-Medium-Type:2", "IEEE-802"},
      {"IP-Port-Type", "7"},
      {"Fortinet-WirelessController-Device-MAC", "00:11:22:33:44:55"},
      {"Framed-IPv6-Prefix", "2001:db8::/32"},
      {"Event-Timestamp", "Jan  2 2027 05:29:38 UTC"},
      {"Lucent-Send-Secret", "hidden, 16 octets"},
  };
  for (const auto& [name, value] : expected) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(echoed.contains(name));
    EXPECT_EQ(echoed[name].Value, value);
  }
  EXPECT_EQ(echoed["WiMAX-Release"].Vendor, "WiMAX");
  EXPECT_EQ(echoed["Lucent-Send-Secret"].Vendor, "Lucent");

  // What went out shows hidden values by their length only.
  const auto exchange = operations.GetRadiusExchange();
  ASSERT_TRUE(exchange);
  std::map<std::string, std::string> sent;
  for (const auto& attribute : exchange->Request.Attributes) sent[attribute.Name] = attribute.Value;
  EXPECT_EQ(sent["Tunnel-Password"], "hidden, 19 octets");
  EXPECT_EQ(sent["MS-CHAP-MPPE-Keys"], "hidden, 32 octets");
  EXPECT_EQ(sent["WiMAX-AAA-Session-Id"], session);
  EXPECT_THAT(
      exchange->Request.Hex,
      Not(HasSubstr(radius::hexOctets(radius::Octets(kTunnelPassword, kTunnelPassword + 15)))));
}

}  // namespace
}  // namespace talvane
