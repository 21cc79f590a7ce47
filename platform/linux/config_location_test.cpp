/*
 * Checks where the preset file goes and how its folder is readied, by comparing paths, modes and
 * error text with fixed expectations. The fixture gives each test a known HOME and no
 * XDG_CONFIG_HOME, so a test sets only what it is about. The executable's path is passed in, so
 * the results do not depend on where the test program lies. The one case that needs a folder the
 * user may not write asks its question in a forked child, because root passes any write check.
 */
#include "platform/config_location.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/testing/temp_dir.hpp"

namespace talvane::platform {
namespace {
namespace fs = std::filesystem;

constexpr const char* kFile = "configurations.json";
// Serves as both user and group id, so the child is neither owner nor group of folders that root
// made, and the permission bits for others apply to it.
constexpr uid_t kNobody = 65534;

using testing::modeOf;
using testing::TempDir;

// Each test sets HOME and XDG_CONFIG_HOME as it needs; they are put back after.
class ConfigLocationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : {"XDG_CONFIG_HOME", "HOME"}) {
      const char* value = std::getenv(name);
      // The value is copied, since the setenv calls below may invalidate getenv's pointer. nullopt
      // keeps an unset variable apart from an empty one, so that TearDown can restore either
      // state.
      saved_.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
    }
    ::setenv("HOME", "/home/someone", 1);
    ::unsetenv("XDG_CONFIG_HOME");
  }
  void TearDown() override {
    for (const auto& [name, value] : saved_) {
      if (value) {
        ::setenv(name.c_str(), value->c_str(), 1);
      } else {
        ::unsetenv(name.c_str());
      }
    }
  }

 private:
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

TEST_F(ConfigLocationTest, WritableFolderKeepsTheFileBesideTheExecutable) {
  TempDir dir;
  ::setenv("XDG_CONFIG_HOME", "/cfg", 1);
  // XDG_CONFIG_HOME is set as a decoy: a wrong choice would give /cfg/talvane/configurations.json.
  // The executable itself need not exist, as the rule looks only at its folder.
  EXPECT_EQ(configFilePath(dir.path() / "talvane", kFile), dir.path() / kFile);
}

TEST_F(ConfigLocationTest, UnknownExecutableKeepsTheBareName) {
  EXPECT_EQ(configFilePath(std::nullopt, kFile), fs::path(kFile));
}

TEST_F(ConfigLocationTest, SystemProgramFolderUsesTheUserConfigFolder) {
  // Even for root, who may write /usr/bin.
  for (const char* executable :
       {"/usr/bin/talvane", "/usr/local/bin/talvane", "/usr/bin/../bin/t"}) {
    // The third path has the parent /usr/bin/../bin, which matches only after it is normalised to
    // /usr/bin.
    EXPECT_EQ(configFilePath(fs::path(executable), kFile),
              fs::path("/home/someone/.config/talvane") / kFile)
        << executable;
  }
}

TEST_F(ConfigLocationTest, UserConfigFolderFollowsXdgConfigHome) {
  // An empty or relative value counts as unset, so three of the four cases end under HOME.
  struct Case {
    const char* xdg;  // nullptr: unset
    const char* expected;
  } cases[] = {
      {"/cfg/xdg", "/cfg/xdg/talvane/configurations.json"},
      {nullptr, "/home/someone/.config/talvane/configurations.json"},
      {"relative/ignored", "/home/someone/.config/talvane/configurations.json"},
      {"", "/home/someone/.config/talvane/configurations.json"},
  };
  for (const auto& c : cases) {
    if (c.xdg) {
      ::setenv("XDG_CONFIG_HOME", c.xdg, 1);
    } else {
      ::unsetenv("XDG_CONFIG_HOME");
    }
    EXPECT_EQ(configFilePath(fs::path("/usr/bin/talvane"), kFile), fs::path(c.expected))
        << (c.xdg ? c.xdg : "unset");
  }
}

// The rule as an unprivileged user sees it: root may write any folder, so a
// test run as root checks it in a child that became "nobody".
std::string configPathAsUnprivilegedUser(const fs::path& executable) {
  int fds[2];
  if (::pipe(fds) != 0) return "pipe failed";
  pid_t child = ::fork();
  if (child == 0) {
    ::close(fds[0]);
    // The group goes first: once the user id is nobody's, the process may no longer change its
    // group.
    if (::geteuid() == 0 && (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)) ::_exit(1);
    std::string path = configFilePath(executable, kFile).string();
    ssize_t written = ::write(fds[1], path.data(), path.size());
    ::_exit(written == static_cast<ssize_t>(path.size()) ? 0 : 1);
  }
  ::close(fds[1]);
  std::string path;
  char buffer[4096];
  // The read gives 0 only when no write end is open, which is why the parent closes its own copy
  // before this loop.
  for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) > 0;) path.append(buffer, n);
  ::close(fds[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  // The failure texts can never equal an expected path, so the caller's comparison fails and
  // prints them.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return "the child failed";
  return path;
}

TEST_F(ConfigLocationTest, ReadOnlyFolderUsesTheUserConfigFolder) {
  TempDir dir;
  fs::path bin = dir.path() / "bin";
  fs::create_directory(bin);
  // Others may pass through the temporary folder, but nobody may write bin.
  fs::permissions(dir.path(),
                  fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
  // Mode 0515: without a write bit even the owner is refused, so the test also holds when it is
  // not run as root.
  fs::permissions(bin, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_exec |
                           fs::perms::others_read | fs::perms::others_exec);
  ::setenv("XDG_CONFIG_HOME", "/cfg", 1);
  EXPECT_EQ(configPathAsUnprivilegedUser(bin / "talvane"), "/cfg/talvane/configurations.json");
}

TEST_F(ConfigLocationTest, PerUserFolderIsCreatedPrivateAndTheFileIsPrivate) {
  TempDir dir;
  fs::path xdg = dir.path() / "config";
  ::setenv("XDG_CONFIG_HOME", xdg.c_str(), 1);
  fs::path file = configFilePath(fs::path("/usr/bin/talvane"), kFile);
  ASSERT_EQ(file, xdg / "talvane" / kFile);

  // A umask of 022 would turn a careless 0777 into 0755, which the checks below catch; a umask of
  // 077 would hide it as 0700. The old one is put back before an assertion can leave the test.
  mode_t previous = ::umask(022);
  auto mode = prepareConfigFolder(file);
  ::umask(previous);
  ASSERT_TRUE(mode) << mode.error().text();
  EXPECT_EQ(*mode, FileAccess::Private);
  EXPECT_EQ(modeOf(xdg), 0700u);
  EXPECT_EQ(modeOf(xdg / "talvane"), 0700u);

  // A folder the user made already keeps its mode.
  fs::permissions(xdg / "talvane",
                  fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
  ASSERT_TRUE(prepareConfigFolder(file));
  EXPECT_EQ(modeOf(xdg / "talvane"), 0750u);
}

TEST_F(ConfigLocationTest, FileBesideTheExecutableKeepsItsModeAndCreatesNothing) {
  TempDir dir;
  fs::path xdg = dir.path() / "config";
  ::setenv("XDG_CONFIG_HOME", xdg.c_str(), 1);
  // The parents are the temporary folder, a missing folder and the empty path; none is the
  // per-user folder, so nothing may be created.
  for (const fs::path& file :
       {dir.path() / kFile, dir.path() / "missing" / kFile, fs::path(kFile)}) {
    auto mode = prepareConfigFolder(file);
    ASSERT_TRUE(mode) << file << ": " << mode.error().text();
    EXPECT_EQ(*mode, FileAccess::Shared) << file;
  }
  EXPECT_FALSE(fs::exists(xdg));
  EXPECT_FALSE(fs::exists(dir.path() / "missing"));
}

TEST_F(ConfigLocationTest, UncreatableFolderIsAnError) {
  TempDir dir;
  // A regular file stands where the configuration folder should be, so creating talvane below it
  // must fail, for root as well.
  fs::path blocker = dir.path() / "file";
  ::close(::creat(blocker.c_str(), 0600));
  ::setenv("XDG_CONFIG_HOME", blocker.c_str(), 1);
  auto mode = prepareConfigFolder(blocker / "talvane" / kFile);
  ASSERT_FALSE(mode);
  EXPECT_EQ(mode.error().text(), "mkdir " + (blocker / "talvane").string() + ": not a directory");
}

}  // namespace
}  // namespace talvane::platform
