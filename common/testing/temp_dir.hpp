// Test support: a private folder per test, removed with everything in it
// (also when a test took away its permissions), and the mode bits of a file.
#pragma once

#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <filesystem>
#include <random>
#include <string>
#include <system_error>

namespace talvane::testing {

// A new folder `prefix`-<random> in the system's temporary folder, readable by
// this user alone where the system has mode bits; empty when none could be made.
inline std::filesystem::path makeTemporaryFolder(std::string_view prefix) {
  std::random_device random;
  for (int tries = 0; tries < 100; ++tries) {
    const auto name =
        std::string(prefix) + "-" + std::to_string(random()) + std::to_string(random());
    const auto path = std::filesystem::temp_directory_path() / name;
    std::error_code error;
    if (std::filesystem::create_directory(path, error)) {
      std::filesystem::permissions(path, std::filesystem::perms::owner_all, error);
      return path;
    }
  }
  return {};
}

class TempDir {
 public:
  TempDir() : path_(makeTemporaryFolder("talvane-test")) {
    if (path_.empty()) ADD_FAILURE() << "no temporary folder could be made";
  }
  ~TempDir() {
    std::error_code ignored;
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(path_, ignored);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

#ifndef _WIN32
// The permission bits of `path` (07777), 0 with a failure when it is missing.
inline mode_t modeOf(const std::filesystem::path& path) {
  struct stat info {};
  EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
  return info.st_mode & 07777;
}
#endif

}  // namespace talvane::testing
