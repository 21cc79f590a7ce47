// What sits at the preset file's place is not always a plain file: a folder,
// a named pipe, a device, a symbolic link, the leftovers of a write cut short.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <functional>

#include "backend/app.hpp"
#include "backend/presets/testing.hpp"

namespace talvane {
namespace {
namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using testing::LogCapture;
using testing::modeOf;
using testing::parse;
using testing::readText;
using testing::statusOf;
using testing::StoreTest;
using testing::TempDir;
using testing::temporaryLeftovers;
using testing::writeText;

// Every operation that reads or writes the preset file, by name.
std::vector<std::pair<std::string, std::function<Status(App&)>>> everyFileOperation() {
  return {
      {"loadConfigs", [](App& app) { return statusOf(app.configs.loadConfigs()); }},
      {"GetConfigs", [](App& app) { return statusOf(app.presets.GetConfigs()); }},
      {"SaveConfig",
       [](App& app) { return app.presets.SaveConfig("radius", "r", parse(R"({"host": "h"})")); }},
      {"DeleteConfig", [](App& app) { return app.presets.DeleteConfig("radius", "r"); }},
      {"ExportConfigs", [](App& app) { return statusOf(app.presets.ExportConfigs()); }},
      {"ImportConfigs",
       [](App& app) { return app.presets.ImportConfigs(R"({"idp": {"i": {"host": "h"}}})"); }},
      {"GetTheme", [](App& app) { return statusOf(app.presets.GetTheme()); }},
      {"SetTheme", [](App& app) { return app.presets.SetTheme("dark"); }},
      {"GetSidebarCollapsed", [](App& app) { return statusOf(app.presets.GetSidebarCollapsed()); }},
      {"SetSidebarCollapsed", [](App& app) { return app.presets.SetSidebarCollapsed(true); }},
      {"SetWindowSize", [](App& app) { return app.presets.SetWindowSize(1200, 900); }},
  };
}

void makeSocket(const fs::path& path) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(fd, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  ASSERT_LT(path.string().size(), sizeof address.sun_path);
  std::strcpy(address.sun_path, path.c_str());
  EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0) << path;
  ::close(fd);
}

// Opening a named pipe for reading waits for a writer, and the program reads
// the file before its window opens: none of these may wait or read on.
TEST(PresetFileThatIsNoFile, EveryOperationFailsAtOnceNamingThePath) {
  struct Case {
    std::string what;
    std::function<void(const fs::path&)> make;
    std::string text;  // after "<operation> <path>: "
  };
  const Case cases[] = {
      {"folder", [](const fs::path& p) { fs::create_directory(p); }, "is a directory"},
      {"named pipe", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); },
       "is a named pipe, not a regular file"},
      {"device", [](const fs::path& p) { fs::create_symlink("/dev/null", p); },
       "is a device, not a regular file"},
      {"socket", makeSocket, "is a socket, not a regular file"},
  };
  LogCapture quiet;
  for (const auto& c : cases) {
    TempDir dir;
    const fs::path file = dir.path() / "configurations.json";
    c.make(file);
    App app{file, std::make_shared<platform::KeyFileProtector>(dir.path() / "protection.key")};
    for (const auto& [name, operation] : everyFileOperation()) {
      Status done = operation(app);
      ASSERT_FALSE(done) << c.what << ": " << name;
      EXPECT_THAT(done.error().text(), HasSubstr(file.string() + ": " + c.text))
          << c.what << ": " << name;
    }
    EXPECT_TRUE(fs::exists(fs::symlink_status(file))) << c.what << " stays where it was";
  }
  EXPECT_TRUE(fs::is_character_file("/dev/null"));
}

// ---- symbolic links ----

class LinkedPresetFileTest : public StoreTest {
 protected:
  LogCapture quiet;
  void save(const std::string& name) {
    auto saved = app.presets.SaveConfig("radius", name, parse(R"({"host": "h"})"));
    ASSERT_TRUE(saved) << saved.error().text();
  }
};

// Presets kept elsewhere (a synced folder, a dotfiles repository) and linked
// into place: a save writes where the link leads and the link stays.
TEST_F(LinkedPresetFileTest, SaveWritesTheFileTheLinkLeadsToAndKeepsTheLink) {
  struct Case {
    std::string what;
    fs::path linkText;  // as the link holds it, from the link's folder
    bool targetExists;
  };
  const Case cases[] = {
      {"relative link", "elsewhere/presets.json", true},
      {"absolute link", "", true},  // the target's full path
      {"dangling link", "elsewhere/presets.json", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(dir.path() / "elsewhere");
    fs::remove(file);
    const fs::path target = dir.path() / "elsewhere" / "presets.json";
    fs::create_directory(target.parent_path());
    if (c.targetExists) {
      writeText(target, R"({"radius": {"before": {"host": "b"}}})");
      fs::permissions(target, fs::perms(0640));
    }
    fs::create_symlink(c.linkText.empty() ? target : c.linkText, file);

    save("after");
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(file)));
    EXPECT_THAT(readText(target), HasSubstr(R"("after")"));
    EXPECT_EQ(c.targetExists, readText(target).find(R"("before")") != std::string::npos);
    EXPECT_EQ(modeOf(target), c.targetExists ? 0640u : 0644u);
    EXPECT_THAT(temporaryLeftovers(target), IsEmpty());
    EXPECT_THAT(temporaryLeftovers(file), IsEmpty());
    ASSERT_TRUE(app.presets.GetConfigs());
    EXPECT_TRUE(app.presets.GetConfigs()->Radius.contains("after"));
  }
}

TEST_F(LinkedPresetFileTest, ChainOfLinksLeadsToTheLastFile) {
  const fs::path target = dir.path() / "b" / "presets.json";
  fs::create_directories(target.parent_path());
  fs::create_directory(dir.path() / "a");
  writeText(target, "{}");
  fs::create_symlink("../b/presets.json", dir.path() / "a" / "link.json");
  fs::create_symlink("a/link.json", file);

  save("r");
  EXPECT_TRUE(fs::is_symlink(fs::symlink_status(file)));
  EXPECT_TRUE(fs::is_symlink(fs::symlink_status(dir.path() / "a" / "link.json")));
  EXPECT_THAT(readText(target), HasSubstr(R"("r")"));
}

// A link another user made could aim the write at any of this user's files.
TEST_F(LinkedPresetFileTest, LinkOfAnotherUserIsRefusedAndNothingIsWritten) {
  if (::geteuid() != 0) GTEST_SKIP() << "giving the link to another user needs root";
  const fs::path target = dir.path() / "presets.json";
  writeText(target, "{}");
  fs::create_symlink(target, file);
  ASSERT_EQ(::lchown(file.c_str(), 65534, 65534), 0);

  Status saved = app.presets.SetTheme("dark");
  ASSERT_FALSE(saved);
  EXPECT_EQ(saved.error().text(), file.string() + " is a symbolic link of another user: remove it");
  EXPECT_EQ(readText(target), "{}");
  EXPECT_TRUE(fs::is_symlink(fs::symlink_status(file)));
}

// ---- writes cut short ----

TEST_F(LinkedPresetFileTest, TemporaryFilesOfAWriteCutShortGoAtTheNextWrite) {
  // Names as the write makes them, and neighbours that are not its leftovers.
  const std::string name = file.filename().string();
  const fs::path leftover = dir.path() / (name + ".tmp-Ab12Cd");
  const fs::path others[] = {
      dir.path() / (name + ".tmp-short"), dir.path() / (name + ".tmp-Ab12Cde"),
      dir.path() / "other.json.tmp-Ab12Cd", dir.path() / (name + ".lock.tmp-Ab12Cd")};
  writeText(leftover, R"({"radius": {"half": )");
  for (const auto& other : others) writeText(other, "kept");
  fs::create_directory(dir.path() / (name + ".tmp-Folder"));

  ASSERT_TRUE(app.presets.GetConfigs());
  EXPECT_TRUE(fs::exists(leftover)) << "a read changes nothing";
  ASSERT_TRUE(app.presets.SetTheme("dark"));
  EXPECT_FALSE(fs::exists(leftover));
  for (const auto& other : others) EXPECT_EQ(readText(other), "kept") << other;
  EXPECT_TRUE(fs::is_directory(dir.path() / (name + ".tmp-Folder")));

  // Beside the file a link leads to, where its writes go.
  const fs::path target = dir.path() / "elsewhere" / "presets.json";
  fs::create_directory(target.parent_path());
  fs::rename(file, target);
  fs::create_symlink(target, file);
  writeText(target.string() + ".tmp-Xy34Zw", "{");
  ASSERT_TRUE(app.presets.SetTheme("light"));
  EXPECT_THAT(temporaryLeftovers(target), IsEmpty());
}

}  // namespace
}  // namespace talvane
