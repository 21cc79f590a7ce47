#include "platform/process.hpp"

// clang-format off
#include <windows.h>
#include <werapi.h>
// clang-format on

namespace talvane::platform {

// Error reports of a crash carry no heap, where secrets and the sealed
// values' plain forms live. Other processes of the user are kept out by the
// system's integrity rules only: a tighter access list on the process could
// keep the WebView2 runtime from watching it.
void keepMemoryPrivate() { WerSetFlags(WER_FAULT_REPORTING_FLAG_NOHEAP); }

}  // namespace talvane::platform
