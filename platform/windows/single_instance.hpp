// Single instance on Windows: a named mutex per user claims the instance; a
// later start asks the running one to present its window by a registered
// window message broadcast to the desktop's top-level windows.
#pragma once

#include <string_view>

namespace talvane::platform::windows {

// The message a running instance of `name` handles by bringing its window
// forward. Its name carries the user's SID: only this user's instance acts.
unsigned presentRequestMessage(std::string_view name);

}  // namespace talvane::platform::windows
