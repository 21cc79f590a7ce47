/*
 * Finds the running program's own path by reading the /proc/self/exe link, giving nullopt if that
 * fails.
 */
#include "platform/executable_path.hpp"

#include <system_error>

namespace talvane::platform {

std::optional<std::filesystem::path> executablePath() {
  std::error_code error;
  auto path = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error || path.empty()) return std::nullopt;
  return path;
}

}  // namespace talvane::platform
