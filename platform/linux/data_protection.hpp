// Linux data protection: AES-256-GCM under a random 256-bit key kept in a
// file that only the user can read, in a private folder of the user's data
// folder.
#pragma once

#include <array>
#include <filesystem>
#include <mutex>
#include <optional>

#include "platform/data_protection.hpp"

namespace talvane::platform {

// Marks a sealed value: the mark, then base64(nonce || ciphertext || tag).
inline constexpr std::string_view kProtectedMark = "protected:v1:";

class KeyFileProtector final : public DataProtector {
 public:
  // `keyFile` is created (mode 0600, its folder 0700) the first time a value
  // is sealed; opening never creates it. Its folder is for keys alone and is
  // kept at 0700. A key file that is a symbolic link, not the user's own, or
  // open to other users is refused, with the fix in the error. A key found at
  // `formerKeyFile` (where earlier versions kept it) is moved to `keyFile`.
  explicit KeyFileProtector(std::filesystem::path keyFile,
                            std::filesystem::path formerKeyFile = {});

  Result<std::string> protect(std::string_view plain) override;
  Result<std::string> unprotect(std::string_view sealed) override;
  bool isProtected(std::string_view text) const override;

  const std::filesystem::path& keyFile() const { return keyFile_; }

  using Key = std::array<unsigned char, 32>;

 private:
  Result<Key> key(bool create);

  std::filesystem::path keyFile_;
  std::filesystem::path formerKeyFile_;
  std::mutex keyMu_;
  std::optional<Key> key_;
};

// $XDG_DATA_HOME/talvane/keys/protection.key, with ~/.local/share standing in
// when XDG_DATA_HOME is unset or not absolute. The web view shares
// $XDG_DATA_HOME/talvane and creates it readable by all, hence a folder of
// the key's own.
std::filesystem::path userKeyFile();

// $XDG_DATA_HOME/talvane/protection.key: where earlier versions kept the key.
std::filesystem::path formerUserKeyFile();

}  // namespace talvane::platform
