#include "platform/config_location.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <array>

#include "platform/executable_path.hpp"
#include "platform/files.hpp"
#include "platform/user_folders.hpp"

namespace talvane::platform {
namespace fs = std::filesystem;

namespace {

// Folders that hold the system's programs: root may write them, but no one's
// presets belong there (they would outlive the package).
bool isSystemProgramFolder(const fs::path& folder) {
  constexpr std::array<std::string_view, 5> kFolders = {"/usr/bin", "/usr/local/bin", "/bin",
                                                        "/usr/games", "/usr/local/games"};
  fs::path normal = folder.lexically_normal();
  for (std::string_view system : kFolders) {
    if (normal == system) return true;
  }
  return false;
}

// Whether this process may create files in `folder` (its effective ids).
bool userMayWrite(const fs::path& folder) {
  return ::faccessat(AT_FDCWD, folder.c_str(), W_OK, AT_EACCESS) == 0;
}

fs::path userConfigFolder() {
  fs::path base = xdgBaseFolder("XDG_CONFIG_HOME", ".config");
  return base.empty() ? base : base / "talvane";
}

}  // namespace

fs::path configFilePath(std::string_view fileName) {
  return configFilePath(executablePath(), fileName);
}

fs::path configFilePath(const std::optional<fs::path>& executable, std::string_view fileName) {
  if (!executable) return fs::path(fileName);
  fs::path folder = executable->parent_path();
  if (userMayWrite(folder) && !isSystemProgramFolder(folder)) return folder / fileName;
  fs::path perUser = userConfigFolder();
  if (perUser.empty()) return folder / fileName;
  return perUser / fileName;
}

Result<FileAccess> prepareConfigFolder(const fs::path& file) {
  fs::path perUser = userConfigFolder();
  if (perUser.empty() || file.parent_path() != perUser) return FileAccess::Shared;
  if (auto made = makePrivateFolders(perUser); !made) return fail(made.error());
  return FileAccess::Private;
}

}  // namespace talvane::platform
