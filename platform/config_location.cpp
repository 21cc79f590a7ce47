// The preset file's place, the same rule on every system; the system's own
// answers come from config_location_hooks.hpp.
#include "platform/config_location.hpp"

#include "platform/config_location_hooks.hpp"
#include "platform/executable_path.hpp"
#include "platform/files.hpp"

namespace talvane::platform {
namespace fs = std::filesystem;
using namespace config_location;

fs::path configFilePath(std::string_view fileName) {
  return configFilePath(executablePath(), fileName);
}

fs::path configFilePath(const std::optional<fs::path>& executable, std::string_view fileName) {
  const fs::path name = fileNamePath(fileName);
  if (!executable) return name;
  fs::path folder = executable->parent_path();
  // The system's folders first: on Windows the write test leaves a probe file
  // there for a moment.
  if (!isSystemProgramFolder(folder) && userMayWrite(folder)) return folder / name;
  fs::path perUser = userConfigFolder();
  if (perUser.empty()) return folder / name;
  return perUser / name;
}

Result<FileAccess> prepareConfigFolder(const fs::path& file) {
  fs::path perUser = userConfigFolder();
  if (perUser.empty() || file.parent_path() != perUser) return FileAccess::Shared;
  if (auto made = makePrivateFolders(perUser); !made) return fail(made.error());
  return FileAccess::Private;
}

}  // namespace talvane::platform
