#include "platform/files.hpp"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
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
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  if (::fsync(fd.get()) != 0) return fail(systemError("sync", path, errno));
  if (::close(fd.release()) != 0) return fail(systemError("close", path, errno));
  return {};
}

}  // namespace

Error systemError(std::string_view operation, const fs::path& path, int err) {
  std::string text = std::generic_category().message(err);
  if (!text.empty()) text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
  return Error(fmt::format("{} {}: {}", operation, path.string(), text));
}

Result<std::optional<std::string>> readFile(const fs::path& path) {
  FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) {
    if (errno == ENOENT) return std::optional<std::string>();
    return fail(systemError("open", path, errno));
  }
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

Result<fs::path> writeTemporarySynced(const fs::path& pattern, std::string_view bytes) {
  std::string name = pattern.string();
  FileDescriptor fd(::mkstemp(name.data()));  // mode 0600
  if (fd.get() < 0) return fail(systemError("open", name, errno));
  if (auto written = writeSyncClose(fd, bytes, name); !written) {
    ::unlink(name.c_str());
    return fail(written.error());
  }
  return fs::path(name);
}

Status replaceFileDurably(const fs::path& path, std::string_view bytes, FileAccess access) {
  const mode_t mode = access == FileAccess::Private ? 0600 : 0644;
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
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return fail(systemError("open", path, errno));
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
    if (auto made = makePrivateFolders(folder.parent_path()); !made) return made;
  }
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
    return fail(systemError("mkdir", folder, errno));
  }
  return {};
}

void syncFolder(const fs::path& folder) {
  FileDescriptor fd(
      ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd.get() >= 0) ::fsync(fd.get());
}

}  // namespace talvane::platform
