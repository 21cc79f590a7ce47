#include "platform/process.hpp"

#include <windows.h>

// From werapi.h of the Windows SDK (kernel32.dll); mingw's header does not
// compile on its own.
extern "C" HRESULT WINAPI WerSetFlags(DWORD flags);
constexpr DWORD kWerFaultReportingNoHeap = 1;  // WER_FAULT_REPORTING_FLAG_NOHEAP

namespace talvane::platform {

// Error reports of a crash carry no heap, where secrets and the sealed
// values' plain forms live. Other processes of the user are kept out by the
// system's integrity rules only: a tighter access list on the process could
// keep the WebView2 runtime from watching it.
void keepMemoryPrivate() { WerSetFlags(kWerFaultReportingNoHeap); }

}  // namespace talvane::platform
