// Test support: whether the test runs under wine, which differs from Windows
// where a test says so (it reports no ICMP port unreachable, for one).
#pragma once

#ifdef _WIN32
#include <windows.h>
#endif

namespace talvane::testing {

inline bool runningUnderWine() {
#ifdef _WIN32
  HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
#else
  return false;
#endif
}

}  // namespace talvane::testing
