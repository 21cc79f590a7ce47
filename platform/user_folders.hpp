// The user's own folders, after the XDG Base Directory rules.
#pragma once

#include <filesystem>

namespace talvane::platform {

// The user's home: $HOME when set, else the password database's entry; empty
// when neither tells.
std::filesystem::path userHomeFolder();

// The base folder named by the environment variable `variable` (such as
// XDG_CONFIG_HOME) when it holds an absolute path, else `underHome` inside the
// user's home (".config"); empty when no home is known.
std::filesystem::path xdgBaseFolder(const char* variable, const std::filesystem::path& underHome);

}  // namespace talvane::platform
