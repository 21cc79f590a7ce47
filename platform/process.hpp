// What the program asks of the system for its own process.
#pragma once

namespace talvane::platform {

// Keeps the process's memory to itself: no core dump, and no other process
// of the user may attach to it or read its memory. It holds secrets and the
// key that unseals them, as an agent holding keys does.
void keepMemoryPrivate();

}  // namespace talvane::platform
