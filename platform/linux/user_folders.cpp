/*
 * Finds the user's home folder and, built on it, a base folder that an absolute path in an
 * environment variable can override.
 */
#include "platform/user_folders.hpp"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

namespace talvane::platform {
namespace fs = std::filesystem;

fs::path userHomeFolder() {
  if (const char* home = std::getenv("HOME"); home && *home) return home;
  passwd entry{};
  passwd* found = nullptr;
  std::vector<char> buffer(16384);
  // getpwuid_r also returns 0 when there is no entry, so found is tested too. Its strings point
  // into buffer and must be copied before that goes.
  if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
      found->pw_dir) {
    return found->pw_dir;
  }
  return {};
}

fs::path xdgBaseFolder(const char* variable, const fs::path& underHome) {
  // The XDG rules ignore a relative path: it would depend on the working folder.
  if (const char* value = std::getenv(variable); value && fs::path(value).is_absolute()) {
    return value;
  }
  fs::path home = userHomeFolder();
  if (home.empty()) return {};
  return home / underHome;
}

}  // namespace talvane::platform
