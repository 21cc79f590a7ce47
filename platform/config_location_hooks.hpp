// What config_location.cpp asks of each system: linux/ and windows/ answer.
#pragma once

#include <filesystem>
#include <string_view>

namespace talvane::platform::config_location {

// Whether `folder` holds the system's installed programs: an administrator
// may write it, but no one's presets belong there.
bool isSystemProgramFolder(const std::filesystem::path& folder);

// Whether this process may create files in `folder`.
bool userMayWrite(const std::filesystem::path& folder);

// The folder of the user's own preset file; empty when no home is known.
std::filesystem::path userConfigFolder();

// The file name `fileName` (UTF-8) as a path of this system.
std::filesystem::path fileNamePath(std::string_view fileName);

}  // namespace talvane::platform::config_location
