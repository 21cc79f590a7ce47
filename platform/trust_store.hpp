// The certificates the system trusts as roots of TLS servers, for a TLS
// library that does not read the system's store itself.
#pragma once

#include <string>
#include <vector>

namespace talvane::platform {

// DER-encoded roots: on Windows those of the "ROOT" system store (the
// user's and the machine's, as the Windows certificate dialogs show them);
// on Linux none, as curl's CA bundle of the distribution holds them.
std::vector<std::string> systemRootCertificates();

}  // namespace talvane::platform
