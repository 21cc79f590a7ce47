// Where the running executable lives (the preset file sits beside it).
#pragma once

#include <filesystem>
#include <optional>

namespace talvane::platform {

// Full path of the running executable, or nothing when it cannot be told.
std::optional<std::filesystem::path> executablePath();

}  // namespace talvane::platform
