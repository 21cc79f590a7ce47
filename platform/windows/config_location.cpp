// clang-format off
#include <windows.h>
#include <shlobj.h>
// clang-format on

#include <string>

#include "platform/config_location_hooks.hpp"
#include "platform/windows/wide.hpp"

namespace talvane::platform::config_location {
namespace fs = std::filesystem;

namespace {

fs::path knownFolder(REFKNOWNFOLDERID id) {
  wchar_t* path = nullptr;
  fs::path folder;
  if (SHGetKnownFolderPath(id, KF_FLAG_DEFAULT, nullptr, &path) == S_OK) folder = path;
  // The system's buffer has to be freed whether the call succeeds or not, and CoTaskMemFree
  // accepts null. A failed lookup leaves the path empty, which isWithin answers with false and
  // userConfigFolder passes on.
  CoTaskMemFree(path);
  return folder;
}

// Whether `folder` is `base` or lies inside it, ignoring case as Windows does.
bool isWithin(const fs::path& folder, const fs::path& base) {
  if (base.empty()) return false;
  // Normalising works on the text alone: it folds "." and ".." but reads no disk, so links stay
  // unresolved.
  std::wstring inner = folder.lexically_normal().wstring();
  std::wstring outer = base.lexically_normal().wstring();
  while (!outer.empty() && (outer.back() == L'\\' || outer.back() == L'/')) outer.pop_back();
  if (inner.size() < outer.size()) return false;
  if (CompareStringOrdinal(inner.c_str(), static_cast<int>(outer.size()), outer.c_str(),
                           static_cast<int>(outer.size()), TRUE) != CSTR_EQUAL) {
    return false;
  }
  // A shared prefix is not enough; it must end at a separator. With base "C:\Windows" (10
  // characters), "C:\Windows\System32" has a backslash at index 10 and passes, while "C:\Windows2"
  // has '2' there and fails.
  return inner.size() == outer.size() || inner[outer.size()] == L'\\' ||
         inner[outer.size()] == L'/';
}

}  // namespace

bool isSystemProgramFolder(const fs::path& folder) {
  for (REFKNOWNFOLDERID id : {FOLDERID_ProgramFiles, FOLDERID_ProgramFilesX86, FOLDERID_Windows}) {
    if (isWithin(folder, knownFolder(id))) return true;
  }
  return false;
}

// Access lists and read-only media are only told by trying.
bool userMayWrite(const fs::path& folder) {
  const fs::path probe = folder / L".talvane-write-probe";
  // CREATE_NEW never opens an existing file, so a probe already there counts as not writable.
  // Closing the handle deletes the new one.
  HANDLE file = CreateFileW(
      probe.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
      FILE_ATTRIBUTE_TEMPORARY | FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  CloseHandle(file);
  return true;
}

// %APPDATA%\Talvane: the user's roaming application data.
fs::path userConfigFolder() {
  fs::path base = knownFolder(FOLDERID_RoamingAppData);
  return base.empty() ? base : base / L"Talvane";
}

fs::path fileNamePath(std::string_view fileName) { return windows::pathFromUtf8(fileName); }

}  // namespace talvane::platform::config_location
