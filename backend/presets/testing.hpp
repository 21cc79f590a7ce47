// Test support for the preset store: a private folder per test with its own
// preset file and its own data-protection key.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#ifndef _WIN32
#include <sys/resource.h>
#endif

#include <csignal>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "backend/app.hpp"
#include "common/testing/log_capture.hpp"
#include "common/testing/temp_dir.hpp"
#ifdef _WIN32
#include "platform/windows/data_protection.hpp"
#else
#include "platform/linux/data_protection.hpp"
#endif

namespace talvane::testing {

inline std::string readText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

inline void writeText(const std::filesystem::path& path, std::string_view text) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// The JSON of a text the test knows to be valid.
inline json::Json parse(std::string_view text) { return *json::parse(text); }

// The outcome of an operation that gives a value, without the value.
template <class T>
Status statusOf(const Result<T>& result) {
  if (result) return {};
  return fail(result.error());
}

// Temporary files a save left beside `file` (a save removes its own).
inline std::vector<std::string> temporaryLeftovers(const std::filesystem::path& file) {
  std::vector<std::string> found;
  for (const auto& entry : std::filesystem::directory_iterator(file.parent_path())) {
    const std::string name = entry.path().filename().string();
    if (name.starts_with(file.filename().string() + ".tmp")) found.push_back(name);
  }
  return found;
}

#ifndef _WIN32
// Makes every write past `bytes` octets fail ("file too large") while it
// lives: a way to fail a save that works for root as well.
class WriteLimit {
 public:
  explicit WriteLimit(rlim_t bytes) {
    previousHandler_ = std::signal(SIGXFSZ, SIG_IGN);
    ::getrlimit(RLIMIT_FSIZE, &previous_);
    rlimit limit = previous_;
    limit.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~WriteLimit() {
    ::setrlimit(RLIMIT_FSIZE, &previous_);
    std::signal(SIGXFSZ, previousHandler_);
  }
  WriteLimit(const WriteLimit&) = delete;
  WriteLimit& operator=(const WriteLimit&) = delete;

 private:
  rlimit previous_{};
  void (*previousHandler_)(int) = nullptr;
};
#endif

class StoreTest : public ::testing::Test {
 protected:
  TempDir dir;
  std::filesystem::path file = dir.path() / "configurations.json";
#ifdef _WIN32
  // DPAPI keeps the key: the user's own, as in use.
  std::shared_ptr<platform::DpapiProtector> protector =
      std::make_shared<platform::DpapiProtector>();
#else
  std::shared_ptr<platform::KeyFileProtector> protector =
      std::make_shared<platform::KeyFileProtector>(dir.path() / "keys" / "protection.key");
#endif
  App app{file, protector};
};

}  // namespace talvane::testing
