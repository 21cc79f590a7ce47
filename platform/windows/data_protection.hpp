// Windows data protection: DPAPI (CryptProtectData) for the current user.
// The system holds the key, derived from the user's logon credentials: a
// value sealed by one user opens only for that user (on that machine, or in
// that domain with roaming credentials).
#pragma once

#include <string_view>

#include "platform/data_protection.hpp"

namespace talvane::platform {

// Marks a sealed value: the mark, then base64 of the DPAPI blob.
inline constexpr std::string_view kDpapiMark = "dpapi:v1:";

class DpapiProtector final : public DataProtector {
 public:
  Result<std::string> protect(std::string_view plain) override;
  // Refuses a value sealed by the Linux build ("protected:v1:") with a text
  // that says so: its key stays on the machine that sealed it.
  Result<std::string> unprotect(std::string_view sealed) override;
  bool isProtected(std::string_view text) const override;
};

}  // namespace talvane::platform
