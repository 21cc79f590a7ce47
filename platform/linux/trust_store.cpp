/*
 * Gives an empty list of root certificates on Linux.
 */
#include "platform/trust_store.hpp"

namespace talvane::platform {

std::vector<std::string> systemRootCertificates() { return {}; }

}  // namespace talvane::platform
