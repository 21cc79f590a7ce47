// An access object pointed at a FakeAppliance: its host and port, the test
// CA trusted through the test-only option. Tests only.
#pragma once

#include <vector>

#include "idpsdk/testing/fake_appliance.hpp"
#include "idpsdk/vqaccess.hpp"

namespace talvane::testkit {

inline constexpr const char* kFakeAppID = "app-1";
inline constexpr const char* kFakeAppKey = "00112233445566778899aabbccddeeff";

inline std::vector<vqaccess::Option> optionsFor(const FakeAppliance& fake,
                                                std::vector<vqaccess::Option> more = {}) {
  std::vector<vqaccess::Option> options = {
      vqaccess::WithHost(fake.host()),
      vqaccess::WithPort(fake.port()),
      vqaccess::WithRealm("corp"),
      vqaccess::WithAppCredentials(kFakeAppID, kFakeAppKey),
      vqaccess::WithCAFileForTests(fake.caFile()),
  };
  options.insert(options.end(), more.begin(), more.end());
  return options;
}

}  // namespace talvane::testkit
