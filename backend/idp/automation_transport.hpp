// The window tests drive the real window against a loopback fake appliance:
// only under test automation may the IdP operations go to its port and trust
// its test CA (TALVANE_TEST_IDP_PORT, TALVANE_TEST_IDP_CA).
#pragma once

#include <optional>

#include "backend/idp/idp_operations.hpp"
#include "common/error.hpp"

namespace talvane {

// The transport the variables' values ask for (null when unset): none
// without automation or without both values; an error naming the variable
// when the port is not one from 1 to 65535, which the caller reports and
// otherwise ignores.
Result<std::optional<IdpOperations::TestTransport>> automationIdpTransport(bool automation,
                                                                           const char* port,
                                                                           const char* caFile);

}  // namespace talvane
