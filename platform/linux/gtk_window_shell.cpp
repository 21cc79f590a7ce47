#include "platform/window_shell.hpp"

namespace talvane::platform {

Status runWindowShell(const WindowOptions&, const bridge::Bridge&,
                      const std::function<void(ShellContext*)>&) {
  return fail("window shell not built");
}

}  // namespace talvane::platform
