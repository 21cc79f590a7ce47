#include <fcntl.h>
#include <unistd.h>

#include <array>

#include "platform/config_location_hooks.hpp"
#include "platform/user_folders.hpp"

namespace talvane::platform::config_location {
namespace fs = std::filesystem;

// Root may write these, but presets there would outlive the package.
bool isSystemProgramFolder(const fs::path& folder) {
  constexpr std::array<std::string_view, 5> kFolders = {"/usr/bin", "/usr/local/bin", "/bin",
                                                        "/usr/games", "/usr/local/games"};
  fs::path normal = folder.lexically_normal();
  for (std::string_view system : kFolders) {
    if (normal == system) return true;
  }
  return false;
}

// Asked with the process's effective ids.
bool userMayWrite(const fs::path& folder) {
  return ::faccessat(AT_FDCWD, folder.c_str(), W_OK, AT_EACCESS) == 0;
}

// $XDG_CONFIG_HOME/talvane.
fs::path userConfigFolder() {
  fs::path base = xdgBaseFolder("XDG_CONFIG_HOME", ".config");
  return base.empty() ? base : base / "talvane";
}

// File names are bytes here.
fs::path fileNamePath(std::string_view fileName) { return fs::path(fileName); }

}  // namespace talvane::platform::config_location
