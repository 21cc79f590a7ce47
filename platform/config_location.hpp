// Where the preset file lives. A program run from a folder its user may write
// (the build tree, a portable copy) keeps the file beside itself; an installed
// program, whose folder belongs to the system, keeps one file per user in the
// user's configuration folder.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

#include "common/error.hpp"
#include "platform/files.hpp"

namespace talvane::platform {

// `fileName` beside the running executable when the user may write its folder
// and that folder is not one of the system's program folders (/usr/bin...);
// else $XDG_CONFIG_HOME/talvane/`fileName` (~/.config/talvane when the variable
// is unset or relative). The bare name (the working folder) when the
// executable's path cannot be told; beside the executable when no home is known.
std::filesystem::path configFilePath(std::string_view fileName);

// The same rule for the executable at `executable`.
std::filesystem::path configFilePath(const std::optional<std::filesystem::path>& executable,
                                     std::string_view fileName);

// Readies the folder of the preset file `file` for a write and gives the access
// a new file takes there. In the user's configuration folder the missing
// folders are created readable by the user alone (0700 on Linux) and the file
// is private; anywhere else nothing is created and the file is shared.
Result<FileAccess> prepareConfigFolder(const std::filesystem::path& file);

}  // namespace talvane::platform
