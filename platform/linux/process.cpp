#include "platform/process.hpp"

#include <sys/prctl.h>

namespace talvane::platform {

// Not dumpable: no core file, no ptrace or /proc/<pid>/mem for the user's
// other processes. Processes the program starts from an executable get the
// default back.
void keepMemoryPrivate() { ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0); }

}  // namespace talvane::platform
