// File reading and durable writing: what the preset file and the key file
// need from the system. A Windows port swaps linux/files.cpp.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "common/error.hpp"

namespace talvane::platform {

// "open /path/file: permission denied": the system's text for `err`, naming the file.
Error systemError(std::string_view operation, const std::filesystem::path& path, int err);

// The whole file, or nothing when it (or its folder) does not exist.
// Anything but a regular file there (a folder, a named pipe, a device) fails
// at once, naming the path.
Result<std::optional<std::string>> readFile(const std::filesystem::path& path);

struct StreamCloser {
  void operator()(std::FILE* stream) const { std::fclose(stream); }
};
using FileStream = std::unique_ptr<std::FILE, StreamCloser>;

// `path` open for reading as a stdio stream, for a library that reads one.
// Anything but a regular file is refused ("not a regular file") without
// waiting on a named pipe in its place; other failures give the C library's
// words ("No such file or directory"). The text names no path.
Result<FileStream> openRegularFile(const std::filesystem::path& path);

// Writes `bytes` to a new private file (mode 0600) named from `pattern`
// ("...XXXXXX"), flushed to the disk; gives the file's name.
Result<std::filesystem::path> writeTemporarySynced(const std::filesystem::path& pattern,
                                                   std::string_view bytes);

// The file a write was not to replace exists already.
inline const ErrorKind kFileExists{"file exists"};

// Writes `bytes` into a new file at `path` for the user alone (mode 0600; on
// Windows the folder's access list), flushed to the disk, never through a
// symbolic link; an existing file is replaced only when `replace` is set,
// else the write fails with kFileExists.
Status writeNewFile(const std::filesystem::path& path, std::string_view bytes, bool replace);

// Who may read a file the program writes: the user alone (mode 0600 on
// Linux), or whoever its folder lets in (0644). On Windows a new file takes
// the access list of its folder either way.
enum class FileAccess { Private, Shared };

// Replaces `path` whole and durably: writes a temporary file of its own
// beside it (`path` + ".tmp-XXXXXX", with `access`), flushes it, renames it
// over `path` and flushes the folder, so a crash leaves the old file or the
// new one, and writers in other processes never share a temporary file. On
// failure the temporary file is removed and `path` is left as it was.
// When `path` is a symbolic link of the user's own, the file it leads to is
// replaced so, in its own folder and keeping its mode, and the link stays;
// another user's link is refused.
Status replaceFileDurably(const std::filesystem::path& path, std::string_view bytes,
                          FileAccess access = FileAccess::Shared);

// Removes the temporary files replaceFileDurably(path) left behind when a
// write was cut short (a crash, a kill). Call it under the lock that orders
// the writers of `path`, so that no write in progress loses its file.
void removeTemporaryLeftovers(const std::filesystem::path& path);

// An exclusive advisory lock on the file `path` (created when missing), held
// until the object is destroyed: processes that take it around their
// read-change-write of a file are serialised.
class FileLock {
 public:
  static Result<FileLock> acquire(const std::filesystem::path& path);
  FileLock(FileLock&& other) noexcept;
  FileLock& operator=(FileLock&&) = delete;
  ~FileLock();

 private:
  explicit FileLock(std::intptr_t handle) : handle_(handle) {}
  std::intptr_t handle_;  // the system's file descriptor or handle
};

// Creates `folder` and its missing parents, each readable by the user alone
// (0700); folders that exist are left as they are.
Status makePrivateFolders(const std::filesystem::path& folder);

// Flushes the folder's entries, so that a rename or link in it survives a crash.
// Best effort: the change itself has already happened.
void syncFolder(const std::filesystem::path& folder);

}  // namespace talvane::platform
