#include "platform/files.hpp"

#include <fmt/format.h>
#include <windows.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <random>
#include <utility>

#include "platform/windows/wide.hpp"

namespace talvane::platform {
namespace fs = std::filesystem;

namespace {

class Handle {
 public:
  explicit Handle(HANDLE handle) : handle_(handle) {}
  ~Handle() {
    if (valid()) CloseHandle(handle_);
  }
  Handle(Handle&& other) noexcept : handle_(other.release()) {}
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  HANDLE get() const { return handle_; }
  bool valid() const { return handle_ != INVALID_HANDLE_VALUE && handle_ != nullptr; }
  HANDLE release() { return std::exchange(handle_, INVALID_HANDLE_VALUE); }

 private:
  HANDLE handle_;
};

Error lastError(std::string_view operation, const fs::path& path) {
  return systemError(operation, path, static_cast<int>(GetLastError()));
}

// Writes everything, flushes it to the disk and closes the file.
Status writeFlushClose(Handle& file, std::string_view bytes, const fs::path& path) {
  while (!bytes.empty()) {
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
    DWORD written = 0;
    if (!WriteFile(file.get(), bytes.data(), chunk, &written, nullptr)) {
      return fail(lastError("write", path));
    }
    bytes.remove_prefix(written);
  }
  if (!FlushFileBuffers(file.get())) return fail(lastError("sync", path));
  if (!CloseHandle(file.release())) return fail(lastError("close", path));
  return {};
}

// `pattern` with its trailing "XXXXXX" replaced by random letters and digits.
std::wstring fillPattern(const fs::path& pattern) {
  static constexpr std::wstring_view kLetters =
      L"abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  std::wstring name = pattern.wstring();
  thread_local std::mt19937 random{std::random_device{}()};
  std::uniform_int_distribution<std::size_t> pick(0, kLetters.size() - 1);
  for (std::size_t i = name.size(); i > 0 && name[i - 1] == L'X'; --i) {
    name[i - 1] = kLetters[pick(random)];
  }
  return name;
}

// A new file named from `pattern`, opened for writing; never an existing one.
Result<std::pair<Handle, fs::path>> createUnique(const fs::path& pattern) {
  for (int tries = 0; tries < 100; ++tries) {
    fs::path name = fillPattern(pattern);
    Handle file(CreateFileW(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                            FILE_ATTRIBUTE_NORMAL, nullptr));
    if (file.valid()) return std::pair<Handle, fs::path>(std::move(file), std::move(name));
    if (GetLastError() != ERROR_FILE_EXISTS) return fail(lastError("open", name));
  }
  return fail(systemError("open", pattern, ERROR_FILE_EXISTS));
}

// A temporary file of replaceFileDurably(file): file + ".tmp-" + six letters or digits.
bool isTemporaryOf(std::wstring_view name, std::wstring_view file) {
  constexpr std::wstring_view kSuffix = L".tmp-";
  if (name.size() != file.size() + kSuffix.size() + 6 || !name.starts_with(file)) return false;
  name.remove_prefix(file.size());
  if (!name.starts_with(kSuffix)) return false;
  name.remove_prefix(kSuffix.size());
  return std::ranges::all_of(name, [](wchar_t c) { return c < 0x80 && std::isalnum(c); });
}

}  // namespace

Error systemError(std::string_view operation, const fs::path& path, int err) {
  return Error(fmt::format("{} {}: {}", operation, windows::utf8Of(path),
                           windows::systemMessage(static_cast<unsigned long>(err))));
}

Result<std::optional<std::string>> readFile(const fs::path& path) {
  Handle file(CreateFileW(path.c_str(), GENERIC_READ,
                          FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                          OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.valid()) {
    const DWORD error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) {
      return std::optional<std::string>();
    }
    return fail(systemError("open", path, static_cast<int>(error)));
  }
  std::string text;
  char buffer[16384];
  for (;;) {
    DWORD read = 0;
    if (!ReadFile(file.get(), buffer, sizeof buffer, &read, nullptr)) {
      return fail(lastError("read", path));
    }
    if (read == 0) break;
    text.append(buffer, read);
  }
  return std::optional<std::string>(std::move(text));
}

Result<FileStream> openRegularFile(const fs::path& path) {
  // No named pipes to fear in the file system: the check stops folders and
  // devices.
  std::error_code error;
  if (fs::exists(path, error) && !fs::is_regular_file(path, error)) {
    return fail("not a regular file");
  }
  FileStream stream(_wfopen(path.c_str(), L"rb"));
  if (!stream) return fail(std::strerror(errno));
  return stream;
}

Result<fs::path> writeTemporarySynced(const fs::path& pattern, std::string_view bytes) {
  auto created = createUnique(pattern);
  if (!created) return fail(created.error());
  auto& [file, name] = *created;
  if (auto written = writeFlushClose(file, bytes, name); !written) {
    DeleteFileW(name.c_str());
    return fail(written.error());
  }
  return name;
}

Status replaceFileDurably(const fs::path& path, std::string_view bytes, FileAccess) {
  // The new file takes its folder's access list: the per-user folder is the
  // user's alone, the executable's folder is whatever its owner made it.
  fs::path pattern = path;
  pattern += ".tmp-XXXXXX";
  auto created = createUnique(pattern);
  if (!created) return fail(created.error());
  auto& [file, temporary] = *created;
  Status replaced = writeFlushClose(file, bytes, temporary);
  // A rename within the folder replaces the file in one step; write-through
  // returns once the change is on the disk.
  if (replaced && !MoveFileExW(temporary.c_str(), path.c_str(),
                               MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    replaced = fail(systemError("rename", windows::utf8Of(temporary) + " " + windows::utf8Of(path),
                                static_cast<int>(GetLastError())));
  }
  if (!replaced) DeleteFileW(temporary.c_str());
  return replaced;
}

Result<FileLock> FileLock::acquire(const fs::path& path) {
  // A reparse point (a symbolic link) is opened as itself, never followed.
  HANDLE file =
      CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE,
                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                  FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (file == INVALID_HANDLE_VALUE) return fail(lastError("open", path));
  OVERLAPPED whole{};
  if (!LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK, 0, MAXDWORD, MAXDWORD, &whole)) {
    Error error = lastError("lock", path);
    CloseHandle(file);
    return fail(std::move(error));
  }
  return FileLock(reinterpret_cast<std::intptr_t>(file));
}

FileLock::FileLock(FileLock&& other) noexcept : handle_(std::exchange(other.handle_, 0)) {}

FileLock::~FileLock() {
  if (handle_ == 0) return;
  HANDLE file = reinterpret_cast<HANDLE>(handle_);
  OVERLAPPED whole{};
  UnlockFileEx(file, 0, MAXDWORD, MAXDWORD, &whole);
  CloseHandle(file);
}

Status makePrivateFolders(const fs::path& folder) {
  // New folders inherit the access list of their parent: under the user's
  // profile (%APPDATA%) that is the user's alone.
  if (folder.empty()) return {};
  const DWORD attributes = GetFileAttributesW(folder.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES) return {};
  if (folder.has_parent_path() && folder.parent_path() != folder) {
    if (auto made = makePrivateFolders(folder.parent_path()); !made) return made;
  }
  if (!CreateDirectoryW(folder.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) {
    return fail(lastError("mkdir", folder));
  }
  return {};
}

void removeTemporaryLeftovers(const fs::path& path) {
  const fs::path folder = path.parent_path();
  const std::wstring file = path.filename().wstring();
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(folder.empty() ? L"." : folder, error)) {
    // Regular files only: never a link or a folder of the same name.
    const DWORD attributes = GetFileAttributesW(entry.path().c_str());
    if (isTemporaryOf(entry.path().filename().wstring(), file) &&
        attributes != INVALID_FILE_ATTRIBUTES &&
        (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == 0) {
      DeleteFileW(entry.path().c_str());
    }
  }
}

void syncFolder(const fs::path&) {
  // Nothing to do: renames are written through (MOVEFILE_WRITE_THROUGH).
}

Status writeNewFile(const fs::path& path, std::string_view bytes, bool replace) {
  // FILE_FLAG_OPEN_REPARSE_POINT: a symbolic link there is not followed.
  Handle file(CreateFileW(path.wstring().c_str(), GENERIC_WRITE, 0, nullptr,
                          replace ? CREATE_ALWAYS : CREATE_NEW,
                          FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (!file.valid()) {
    const DWORD code = GetLastError();
    return fail(Error(systemError("create", path, static_cast<int>(code)).text(),
                      code == ERROR_FILE_EXISTS ? &kFileExists : nullptr));
  }
  return writeFlushClose(file, bytes, path);
}

}  // namespace talvane::platform
