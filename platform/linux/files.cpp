#include "platform/files.hpp"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <system_error>
#include <utility>

namespace talvane::platform {
namespace fs = std::filesystem;

namespace {

class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  ~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  int get() const { return fd_; }
  // Leaves -1 behind, so the destructor no longer closes the descriptor.
  int release() { return std::exchange(fd_, -1); }

 private:
  int fd_;
};

// Writes everything, flushes it to the disk and closes the file.
Status writeSyncClose(FileDescriptor& fd, std::string_view bytes, const fs::path& path) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd.get(), bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(systemError("write", path, errno));
    }
    // write may accept only part of the data: if it takes 4096 of 10000 bytes, the next round
    // sends the remaining 5904.
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  if (::fsync(fd.get()) != 0) return fail(systemError("sync", path, errno));
  // Ownership is given up before the close, because a second close by the destructor could hit a
  // reused descriptor number.
  if (::close(fd.release()) != 0) return fail(systemError("close", path, errno));
  return {};
}

// Fails unless `mode` is a regular file's, naming what the path holds instead.
Status checkRegular(std::string_view operation, const fs::path& path, mode_t mode) {
  if (S_ISREG(mode)) return {};
  if (S_ISDIR(mode)) return fail(systemError(operation, path, EISDIR));
  const char* what = S_ISFIFO(mode)                   ? "a named pipe"
                     : S_ISSOCK(mode)                 ? "a socket"
                     : S_ISCHR(mode) || S_ISBLK(mode) ? "a device"
                                                      : "not a file";
  return fail(fmt::format("{} {}: is {}, not a regular file", operation, path.string(), what));
}

// Where a write of `path` lands, and whether it came through a symbolic link.
struct WriteTarget {
  fs::path file;
  bool linked = false;
};

// `path` itself, or the file its chain of symbolic links leads to (which
// need not exist yet): replacing the link by a file would leave the
// presets the link points to behind. Links are followed only when they are
// the user's own, as a link another user planted could aim the write at
// any file of this user.
Result<WriteTarget> writeTarget(const fs::path& path) {
  WriteTarget target{path};
  for (int hops = 0;; ++hops) {
    struct stat info {};
    if (::lstat(target.file.c_str(), &info) != 0) {
      if (errno == ENOENT) return target;
      return fail(systemError("stat", target.file, errno));
    }
    if (!S_ISLNK(info.st_mode)) {
      // A rename would put the file in place of a device or a pipe (a folder refuses it).
      if (S_ISDIR(info.st_mode)) return target;
      if (auto regular = checkRegular("write", target.file, info.st_mode); !regular) {
        return fail(regular.error());
      }
      return target;
    }
    if (hops == 40) return fail(systemError("open", path, ELOOP));
    if (info.st_uid != ::geteuid()) {
      return fail(
          fmt::format("{} is a symbolic link of another user: remove it", target.file.string()));
    }
    std::error_code error;
    const fs::path next = fs::read_symlink(target.file, error);
    if (error) return fail(systemError("readlink", target.file, error.value()));
    target.file = target.file.parent_path() / next;  // an absolute `next` replaces the folder
    target.linked = true;
  }
}

// `name` is "<file>.tmp-XXXXXX" as mkstemp makes it from `file`'s name.
bool isTemporaryOf(std::string_view name, std::string_view file) {
  constexpr std::string_view kSuffix = ".tmp-";
  if (name.size() != file.size() + kSuffix.size() + 6 || !name.starts_with(file)) return false;
  name.remove_prefix(file.size());
  if (!name.starts_with(kSuffix)) return false;
  name.remove_prefix(kSuffix.size());
  return std::ranges::all_of(name,
                             [](char c) { return std::isalnum(static_cast<unsigned char>(c)); });
}

}  // namespace

Error systemError(std::string_view operation, const fs::path& path, int err) {
  std::string text = std::generic_category().message(err);
  if (!text.empty()) text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
  return Error(fmt::format("{} {}: {}", operation, path.string(), text));
}

Result<std::optional<std::string>> readFile(const fs::path& path) {
  // Anything but a regular file is refused before it is opened: opening a
  // FIFO waits for a writer, and opening a device may act on it.
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) {
    if (errno == ENOENT) return std::optional<std::string>();
    return fail(systemError("stat", path, errno));
  }
  if (auto regular = checkRegular("read", path, info.st_mode); !regular)
    return fail(regular.error());
  // O_NONBLOCK: what was put there since the check must not hang the read either.
  FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (fd.get() < 0) {
    if (errno == ENOENT) return std::optional<std::string>();
    return fail(systemError("open", path, errno));
  }
  if (::fstat(fd.get(), &info) != 0) return fail(systemError("stat", path, errno));
  if (auto regular = checkRegular("read", path, info.st_mode); !regular)
    return fail(regular.error());
  std::string text;
  char buffer[16384];
  for (;;) {
    ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(systemError("read", path, errno));
    }
    if (n == 0) break;
    text.append(buffer, static_cast<size_t>(n));
  }
  return std::optional<std::string>(std::move(text));
}

Result<FileStream> openRegularFile(const fs::path& path) {
  // Not blocking: a named pipe in the file's place must not hang the call.
  FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  if (fd.get() < 0) return fail(std::strerror(errno));
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode)) return fail("not a regular file");
  FileStream stream(::fdopen(fd.get(), "rb"));
  if (!stream) return fail(std::strerror(errno));
  fd.release();
  return stream;
}

Result<fs::path> writeTemporarySynced(const fs::path& pattern, std::string_view bytes) {
  std::string name = pattern.string();
  // mkstemp overwrites the six X characters that must end the pattern, so name holds the real path
  // from here on.
  FileDescriptor fd(::mkstemp(name.data()));  // mode 0600
  if (fd.get() < 0) return fail(systemError("open", name, errno));
  if (auto written = writeSyncClose(fd, bytes, name); !written) {
    ::unlink(name.c_str());
    return fail(written.error());
  }
  return fs::path(name);
}

Status replaceFileDurably(const fs::path& link, std::string_view bytes, FileAccess access) {
  mode_t mode = access == FileAccess::Private ? 0600 : 0644;
  auto target = writeTarget(link);
  if (!target) return fail(target.error());
  const fs::path& path = target->file;
  if (struct stat info{}; target->linked && ::stat(path.c_str(), &info) == 0) {
    mode = info.st_mode & 07777;  // the file the link leads to keeps its mode
  }
  std::string temporary = path.string() + ".tmp-XXXXXX";
  FileDescriptor fd(::mkstemp(temporary.data()));
  if (fd.get() < 0) return fail(systemError("open", temporary, errno));
  Status replaced{};
  if (::fchmod(fd.get(), mode) != 0) replaced = fail(systemError("chmod", temporary, errno));
  if (replaced) replaced = writeSyncClose(fd, bytes, temporary);
  if (replaced && std::rename(temporary.c_str(), path.c_str()) != 0) {
    replaced = fail(systemError("rename", temporary + " " + path.string(), errno));
  }
  if (!replaced) {
    ::unlink(temporary.c_str());
    return replaced;
  }
  syncFolder(path.parent_path());
  return {};
}

Result<FileLock> FileLock::acquire(const fs::path& path) {
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
  if (fd < 0) return fail(systemError("open", path, errno));
  struct stat info {};
  Status regular = ::fstat(fd, &info) == 0 ? checkRegular("lock", path, info.st_mode)
                                           : fail(systemError("stat", path, errno));
  if (!regular) {
    ::close(fd);
    return fail(regular.error());
  }
  while (::flock(fd, LOCK_EX) != 0) {
    if (errno == EINTR) continue;
    const int err = errno;
    ::close(fd);
    return fail(systemError("lock", path, err));
  }
  return FileLock(fd);
}

FileLock::FileLock(FileLock&& other) noexcept : handle_(std::exchange(other.handle_, -1)) {}

FileLock::~FileLock() {
  if (handle_ >= 0) ::close(static_cast<int>(handle_));  // closing releases the lock
}

Status makePrivateFolders(const fs::path& folder) {
  if (folder.empty()) return {};
  struct stat info {};
  if (::stat(folder.c_str(), &info) == 0) return {};
  if (folder.has_parent_path() && folder.parent_path() != folder) {
    // Parents come first: for a/b/c with only a present, the recursion stops at a, then makes b
    // and c.
    if (auto made = makePrivateFolders(folder.parent_path()); !made) return made;
  }
  // EEXIST is accepted because another process may create the folder after the stat above.
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
    return fail(systemError("mkdir", folder, errno));
  }
  return {};
}

void removeTemporaryLeftovers(const fs::path& path) {
  auto target = writeTarget(path);
  if (!target) return;
  const fs::path folder = target->file.parent_path();
  const std::string file = target->file.filename().string();
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(folder.empty() ? "." : folder, error)) {
    struct stat info {};
    if (isTemporaryOf(entry.path().filename().string(), file) &&
        ::lstat(entry.path().c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
        info.st_uid == ::geteuid()) {
      ::unlink(entry.path().c_str());
    }
  }
}

void syncFolder(const fs::path& folder) {
  // A bare file name has an empty parent path, which means the current folder.
  FileDescriptor fd(
      ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd.get() >= 0) ::fsync(fd.get());
}

Status writeNewFile(const fs::path& path, std::string_view bytes, bool replace) {
  const int flags = O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW | (replace ? O_TRUNC : O_EXCL);
  FileDescriptor fd(::open(path.c_str(), flags, 0600));
  if (fd.get() < 0) {
    const int err = errno;
    return fail(
        Error(systemError("create", path, err).text(), err == EEXIST ? &kFileExists : nullptr));
  }
  return writeSyncClose(fd, bytes, path);
}

}  // namespace talvane::platform
