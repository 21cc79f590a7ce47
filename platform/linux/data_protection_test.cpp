#include "platform/linux/data_protection.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>

namespace talvane::platform {
namespace {
namespace fs = std::filesystem;

class TempDir {
 public:
  TempDir() {
    std::string pattern = (fs::temp_directory_path() / "talvane-dp-XXXXXX").string();
    path_ = ::mkdtemp(pattern.data());
  }
  ~TempDir() { fs::remove_all(path_); }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

mode_t modeOf(const fs::path& path) {
  struct stat info {};
  EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
  return info.st_mode & 07777;
}

class KeyFileProtectorTest : public ::testing::Test {
 protected:
  TempDir dir;
  fs::path keyFile = dir.path() / "data" / "talvane" / "protection.key";
};

TEST_F(KeyFileProtectorTest, SealedValueOpensAgainAndHidesThePlainText) {
  KeyFileProtector protector(keyFile);
  const std::string plains[] = {"s3cret", "x", std::string(1000, 'k'), "äöü <&> \"q\"\n",
                                std::string("nul\0inside", 10)};
  for (const auto& plain : plains) {
    auto sealed = protector.protect(plain);
    ASSERT_TRUE(sealed) << sealed.error().text();
    EXPECT_TRUE(sealed->starts_with(kProtectedMark));
    EXPECT_TRUE(protector.isProtected(*sealed));
    // A one-letter secret turns up in random Base64 by chance; longer ones must not.
    if (plain.size() >= 6) EXPECT_EQ(sealed->find(plain), std::string::npos);
    auto opened = protector.unprotect(*sealed);
    ASSERT_TRUE(opened) << opened.error().text();
    EXPECT_EQ(*opened, plain);
  }
}

TEST_F(KeyFileProtectorTest, EachSealUsesAFreshNonce) {
  KeyFileProtector protector(keyFile);
  EXPECT_NE(*protector.protect("same"), *protector.protect("same"));
}

TEST_F(KeyFileProtectorTest, KeyFileIsPrivateAndCreatedOnFirstSeal) {
  KeyFileProtector protector(keyFile);
  auto unopened =
      protector.unprotect(std::string(kProtectedMark) + "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA");
  EXPECT_FALSE(unopened);
  EXPECT_FALSE(fs::exists(keyFile)) << "opening must not create a key";

  ASSERT_TRUE(protector.protect("v"));
  EXPECT_EQ(fs::file_size(keyFile), 32u);
  EXPECT_EQ(modeOf(keyFile), 0600u);
  EXPECT_EQ(modeOf(keyFile.parent_path()), 0700u);
  EXPECT_EQ(modeOf(keyFile.parent_path().parent_path()), 0700u);
  // No temporary key file is left beside it.
  EXPECT_EQ(std::distance(fs::directory_iterator(keyFile.parent_path()), {}), 1);
}

TEST_F(KeyFileProtectorTest, AnotherProtectorOnTheSameKeyFileOpensTheValue) {
  auto sealed = KeyFileProtector(keyFile).protect("shared");
  ASSERT_TRUE(sealed);
  auto opened = KeyFileProtector(keyFile).unprotect(*sealed);
  ASSERT_TRUE(opened) << opened.error().text();
  EXPECT_EQ(*opened, "shared");
}

TEST_F(KeyFileProtectorTest, ValuesThisKeyCannotOpenFail) {
  KeyFileProtector protector(keyFile);
  auto sealed = protector.protect("secret value");
  ASSERT_TRUE(sealed);
  auto foreign = KeyFileProtector(dir.path() / "other.key").protect("secret value");
  ASSERT_TRUE(foreign);

  std::string flipped = *sealed;
  flipped[kProtectedMark.size() + 20] = flipped[kProtectedMark.size() + 20] == 'A' ? 'B' : 'A';
  struct Case {
    const char* what;
    std::string text;
  } cases[] = {
      {"another user's key", *foreign},
      {"a changed byte", flipped},
      {"cut short", sealed->substr(0, sealed->size() - 4)},
      {"not base64", std::string(kProtectedMark) + "!!!!"},
      {"empty body", std::string(kProtectedMark)},
      {"no mark", "plain"},
  };
  for (const auto& c : cases) {
    auto opened = protector.unprotect(c.text);
    EXPECT_FALSE(opened) << c.what;
    if (!opened) {
      EXPECT_EQ(opened.error().text().find("secret value"), std::string::npos) << c.what;
    }
  }
}

TEST_F(KeyFileProtectorTest, DamagedKeyFileIsNotReplaced) {
  fs::create_directories(keyFile.parent_path());
  std::ofstream(keyFile) << "short";
  auto sealed = KeyFileProtector(keyFile).protect("v");
  ASSERT_FALSE(sealed);
  EXPECT_NE(sealed.error().text().find(keyFile.string()), std::string::npos);
  EXPECT_EQ(fs::file_size(keyFile), 5u);
}

TEST_F(KeyFileProtectorTest, ProcessesStartingAtOnceAgreeOnOneKey) {
  // Each child seals a value as soon as it can; every value must open with
  // the key that ended up in the file.
  constexpr int kChildren = 4;
  fs::path results = dir.path() / "sealed";
  fs::create_directories(results);
  for (int round = 0; round < 5; ++round) {
    fs::path file = dir.path() / ("round" + std::to_string(round)) / "protection.key";
    std::vector<pid_t> children;
    for (int i = 0; i < kChildren; ++i) {
      pid_t pid = ::fork();
      ASSERT_GE(pid, 0);
      if (pid == 0) {
        auto sealed = KeyFileProtector(file).protect("child");
        std::ofstream(results / std::to_string(i)) << (sealed ? *sealed : "");
        std::_Exit(sealed ? 0 : 1);
      }
      children.push_back(pid);
    }
    for (pid_t pid : children) {
      int status = 0;
      ASSERT_EQ(::waitpid(pid, &status, 0), pid);
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    KeyFileProtector reader(file);
    for (int i = 0; i < kChildren; ++i) {
      std::string sealed;
      std::ifstream(results / std::to_string(i)) >> sealed;
      auto opened = reader.unprotect(sealed);
      ASSERT_TRUE(opened) << "round " << round << " child " << i << ": " << opened.error().text();
      EXPECT_EQ(*opened, "child");
    }
  }
}

class UserKeyFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : {"XDG_DATA_HOME", "HOME"}) {
      const char* value = std::getenv(name);
      saved.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
    }
  }
  void TearDown() override {
    for (const auto& [name, value] : saved) {
      if (value) {
        ::setenv(name.c_str(), value->c_str(), 1);
      } else {
        ::unsetenv(name.c_str());
      }
    }
  }
  std::vector<std::pair<std::string, std::optional<std::string>>> saved;
};

TEST_F(UserKeyFileTest, FollowsTheXdgDataFolder) {
  ::setenv("HOME", "/home/someone", 1);
  ::setenv("XDG_DATA_HOME", "/data/xdg", 1);
  EXPECT_EQ(userKeyFile(), fs::path("/data/xdg/talvane/protection.key"));

  ::setenv("XDG_DATA_HOME", "relative/ignored", 1);
  EXPECT_EQ(userKeyFile(), fs::path("/home/someone/.local/share/talvane/protection.key"));

  ::unsetenv("XDG_DATA_HOME");
  EXPECT_EQ(userKeyFile(), fs::path("/home/someone/.local/share/talvane/protection.key"));
}

TEST_F(UserKeyFileTest, UserProtectorKeepsItsKeyInTheDataFolder) {
  TempDir dir;
  ::setenv("XDG_DATA_HOME", dir.path().c_str(), 1);
  auto protector = userDataProtector();
  auto sealed = protector->protect("v");
  ASSERT_TRUE(sealed) << sealed.error().text();
  EXPECT_TRUE(fs::exists(dir.path() / "talvane" / "protection.key"));
  EXPECT_EQ(*userDataProtector()->unprotect(*sealed), "v");
}

}  // namespace
}  // namespace talvane::platform
