/*
 * Turns three raw settings into an optional transport override, ending in nothing to apply, a port
 * with its CA file, or an error quoting the refused text.
 */
#include "backend/idp/automation_transport.hpp"

#include "common/port.hpp"

namespace talvane {

Result<std::optional<IdpOperations::TestTransport>> automationIdpTransport(bool automation,
                                                                           const char* port,
                                                                           const char* caFile) {
  if (!automation || port == nullptr || caFile == nullptr) return std::nullopt;
  const std::optional<std::uint16_t> number = parsePort(port);
  // Zero parses as a number but cannot be connected to.
  if (!number || *number == 0)
    return fail(std::string("TALVANE_TEST_IDP_PORT: not a port: ") + port);
  return IdpOperations::TestTransport{.port = *number, .caFile = caFile};
}

}  // namespace talvane
