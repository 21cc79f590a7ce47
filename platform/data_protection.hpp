// The platform's per-user data protection: secrets at rest are sealed with a
// key only this user can read (DPAPI on Windows, a private key file on Linux).
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "common/error.hpp"

namespace talvane::platform {

class DataProtector {
 public:
  virtual ~DataProtector() = default;
  // Sealed form of `plain`, as printable text carrying a mark that tells it
  // from a plain value.
  virtual Result<std::string> protect(std::string_view plain) = 0;
  // The plain value back; fails when this user's key cannot open it.
  virtual Result<std::string> unprotect(std::string_view sealed) = 0;
  // Whether `text` carries the mark of a sealed value.
  virtual bool isProtected(std::string_view text) const = 0;
};

// The current user's protector.
std::shared_ptr<DataProtector> userDataProtector();

}  // namespace talvane::platform
