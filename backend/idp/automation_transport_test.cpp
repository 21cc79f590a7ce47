/*
 * Runs a table of switch, port and CA file values through automationIdpTransport and checks which
 * of its three outcomes each row gives: an error, a success holding nothing, or a success holding
 * a transport. The last two differ only in the inner optional, so each is checked separately.
 */
#include "backend/idp/automation_transport.hpp"

#include <gtest/gtest.h>

#include <string>

namespace talvane {
namespace {

TEST(AutomationIdpTransport, OnlyAutomationWithBothValuesRedirects) {
  struct Case {
    const char* name;
    bool automation;
    const char* port;
    const char* caFile;
    std::optional<std::int64_t> portUsed;  // none: ignored
    const char* error;                     // the line reported, or null
  };
  // The row with automation off and port "x" expects no error, which pins the order of checks: the
  // port is parsed only after the switch and both values are found present.
  const Case cases[] = {
      {"automation off", false, "8443", "/tmp/ca.pem", std::nullopt, nullptr},
      {"automation off, bad port", false, "x", "/tmp/ca.pem", std::nullopt, nullptr},
      {"no port", true, nullptr, "/tmp/ca.pem", std::nullopt, nullptr},
      {"no CA", true, "8443", nullptr, std::nullopt, nullptr},
      {"good port", true, "8443", "/tmp/ca.pem", 8443, nullptr},
      {"highest port", true, "65535", "/tmp/ca.pem", 65535, nullptr},
      {"port 0", true, "0", "/tmp/ca.pem", std::nullopt, "TALVANE_TEST_IDP_PORT: not a port: 0"},
      {"too large", true, "65536", "/tmp/ca.pem", std::nullopt,
       "TALVANE_TEST_IDP_PORT: not a port: 65536"},
      {"negative", true, "-443", "/tmp/ca.pem", std::nullopt,
       "TALVANE_TEST_IDP_PORT: not a port: -443"},
      {"trailing text", true, "443 ", "/tmp/ca.pem", std::nullopt,
       "TALVANE_TEST_IDP_PORT: not a port: 443 "},
      {"empty", true, "", "/tmp/ca.pem", std::nullopt, "TALVANE_TEST_IDP_PORT: not a port: "},
  };
  for (const Case& c : cases) {
    auto transport = automationIdpTransport(c.automation, c.port, c.caFile);
    // Rows with an error stop here, because the result then has no value to look into.
    if (c.error != nullptr) {
      ASSERT_FALSE(transport) << c.name;
      EXPECT_EQ(transport.error().text(), c.error) << c.name;
      continue;
    }
    ASSERT_TRUE(transport) << c.name << ": " << transport.error().text();
    // The call succeeded, yet the optional inside is empty.
    if (!c.portUsed) {
      EXPECT_FALSE(transport->has_value()) << c.name;
      continue;
    }
    ASSERT_TRUE(transport->has_value()) << c.name;
    EXPECT_EQ((*transport)->port, *c.portUsed) << c.name;
    EXPECT_EQ((*transport)->caFile, c.caFile) << c.name;
  }
}

}  // namespace
}  // namespace talvane
