// The desktop window shell: one window showing the embedded interface in a
// web view, carrying the page's calls to the bound operations.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "bridge/bridge.hpp"
#include "common/error.hpp"

namespace talvane::platform {

struct WindowOptions {
  std::string title;
  int64_t width = 0;
  int64_t height = 0;
  int64_t minWidth = 0;
  int64_t minHeight = 0;
  // The single-instance name: a later start with the same name hands over to
  // the running window and ends.
  std::string instance = "talvane-instance";
};

// The shell's own context, handed to the start-up callback; opaque to the app.
struct ShellContext;

// Opens the window and runs its message loop until the window closes. Fails
// when no window can be opened (no display).
// True when the environment asks for test automation (TALVANE_AUTOMATION=1):
// WebDriver may drive the window and test-only options may apply.
bool automationRequested();

Status runWindowShell(const WindowOptions& options, const bridge::Bridge& bridge,
                      const std::function<void(ShellContext*)>& startup);

}  // namespace talvane::platform
