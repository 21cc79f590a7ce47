// The Windows platform code: DPAPI sealing, the preset file's durable replace
// and lock, single instance, where the preset file lives, and UTF-8 at the
// wide-API boundary.
// clang-format off
#include <winsock2.h>
#include <windows.h>
#include <shlobj.h>
// clang-format on

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <thread>

#include "common/testing/temp_dir.hpp"
#include "platform/config_location.hpp"
#include "platform/executable_path.hpp"
#include "platform/files.hpp"
#include "platform/single_instance.hpp"
#include "platform/windows/data_protection.hpp"
#include "platform/windows/single_instance.hpp"
#include "platform/windows/wide.hpp"

namespace talvane::platform {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using talvane::testing::TempDir;

std::vector<std::string> namesIn(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    names.push_back(windows::utf8Of(entry.path().filename()));
  }
  std::sort(names.begin(), names.end());
  return names;
}

TEST(DpapiProtector, SealsAndOpensForThisUser) {
  DpapiProtector protector;
  for (std::string plain : {std::string(), std::string("s"), std::string("päss wörd ✓ 日本"),
                            std::string(1000, 'x'), std::string("nul\0inside", 10)}) {
    auto sealed = protector.protect(plain);
    ASSERT_TRUE(sealed) << sealed.error().text();
    EXPECT_TRUE(sealed->starts_with(kDpapiMark)) << *sealed;
    EXPECT_TRUE(protector.isProtected(*sealed));
    if (plain.size() > 1) EXPECT_EQ(sealed->find(plain), std::string::npos);
    auto opened = protector.unprotect(*sealed);
    ASSERT_TRUE(opened) << opened.error().text();
    EXPECT_EQ(*opened, plain);
  }
  // Each seal is salted: the same secret never reads the same twice.
  EXPECT_NE(*protector.protect("secret"), *protector.protect("secret"));
}

TEST(DpapiProtector, RefusesWhatItCannotOpen) {
  DpapiProtector protector;
  std::string tampered = *protector.protect("shared-secret");
  // A changed octet near the end of the blob, in its ciphertext or MAC (the
  // header before them names the provider and is not checked by every one).
  const std::size_t late = tampered.size() - 6;
  tampered[late] = tampered[late] == 'A' ? 'B' : 'A';

  struct Case {
    std::string sealed;
    std::string error;
  };
  const Case cases[] = {
      {tampered, "data protection: the value cannot be opened by this user"},
      {"dpapi:v1:", "data protection: damaged protected value"},
      {"dpapi:v1:@@@@", "data protection: damaged protected value"},
      {"dpapi:v1:abc", "data protection: damaged protected value"},
      {"protected:v1:AAAA",
       "data protection: the value was sealed on Linux and opens only there: enter it again"},
      {"hunter2", "data protection: not a protected value"},
  };
  for (const Case& c : cases) {
    auto opened = protector.unprotect(c.sealed);
    ASSERT_FALSE(opened) << c.sealed;
    EXPECT_EQ(opened.error().text(), c.error) << c.sealed;
  }
}

TEST(DpapiProtector, TellsSealedValuesFromPlainOnes) {
  DpapiProtector protector;
  EXPECT_TRUE(protector.isProtected("dpapi:v1:AAAA"));
  // A file brought from Linux: its sealed values are never taken for secrets.
  EXPECT_TRUE(protector.isProtected("protected:v1:AAAA"));
  EXPECT_FALSE(protector.isProtected("dpapi:v2:AAAA"));
  EXPECT_FALSE(protector.isProtected("testing123"));
  EXPECT_FALSE(protector.isProtected(""));
}

TEST(Files, DurableReplaceWritesTheWholeFileAndLeavesNoTemporary) {
  TempDir dir;
  for (const char* name : {"configurations.json", "presets ü 日本.json"}) {
    const fs::path file = dir.path() / windows::pathFromUtf8(name);
    ASSERT_TRUE(replaceFileDurably(file, "first", FileAccess::Private));
    EXPECT_EQ(readFile(file).value(), "first");
    ASSERT_TRUE(replaceFileDurably(file, std::string(100000, 'z')));
    EXPECT_EQ(readFile(file).value(), std::string(100000, 'z'));
  }
  EXPECT_EQ(namesIn(dir.path()),
            (std::vector<std::string>{"configurations.json", "presets ü 日本.json"}));
}

TEST(Files, FailedReplaceLeavesWhatWasThere) {
  TempDir dir;
  // A folder where the file should be: the rename fails, the folder stays,
  // and the temporary file is gone.
  const fs::path folder = dir.path() / "configurations.json";
  fs::create_directory(folder);
  auto replaced = replaceFileDurably(folder, "new");
  ASSERT_FALSE(replaced);
  EXPECT_TRUE(replaced.error().text().starts_with("rename ")) << replaced.error().text();
  EXPECT_TRUE(fs::is_directory(folder));
  EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"configurations.json"});

  // A missing folder: nothing is created.
  auto missing = replaceFileDurably(dir.path() / "absent" / "file.json", "new");
  ASSERT_FALSE(missing);
  EXPECT_TRUE(missing.error().text().starts_with("open ")) << missing.error().text();
  EXPECT_FALSE(fs::exists(dir.path() / "absent"));
}

TEST(Files, ReadingAMissingFileGivesNothing) {
  TempDir dir;
  for (const fs::path& path : {dir.path() / "none.json", dir.path() / "none" / "none.json"}) {
    auto text = readFile(path);
    ASSERT_TRUE(text) << text.error().text();
    EXPECT_FALSE(*text) << path;
  }
}

TEST(FileLock, ASecondTakerWaitsUntilTheFirstLetsGo) {
  TempDir dir;
  const fs::path lockPath = dir.path() / "configurations.json.lock";
  auto acquired = FileLock::acquire(lockPath);
  ASSERT_TRUE(acquired) << acquired.error().text();
  std::optional<FileLock> first(std::move(*acquired));
  std::atomic<bool> released = false;
  std::atomic<bool> sawReleased = false;
  std::thread second([&] {
    auto lock = FileLock::acquire(lockPath);  // another handle: LockFileEx waits
    ASSERT_TRUE(lock) << lock.error().text();
    sawReleased = released.load();
  });
  std::this_thread::sleep_for(200ms);  // time for a broken lock to be taken early
  released = true;
  first.reset();
  second.join();
  EXPECT_TRUE(sawReleased) << "the second taker got the lock while the first held it";
}

TEST(SingleInstance, ALaterClaimOfTheSameUserIsHandedOver) {
  const std::string name = "talvane-test-" + std::to_string(GetCurrentProcessId());
  {
    auto first = InstanceClaim::claim(name);
    EXPECT_FALSE(first.handedOver());
    auto second = InstanceClaim::claim(name);
    EXPECT_TRUE(second.handedOver());
  }
  // Once the first instance ends, the next start runs on its own.
  EXPECT_FALSE(InstanceClaim::claim(name).handedOver());
  EXPECT_NE(windows::presentRequestMessage(name), 0u);
  EXPECT_NE(windows::presentRequestMessage(name), windows::presentRequestMessage(name + "x"));
}

// The running instance's window gets the present request of a later start.
TEST(SingleInstance, TheRunningWindowIsAskedToPresentItself) {
  const std::string name = "talvane-test-window-" + std::to_string(GetCurrentProcessId());
  static UINT presentMessage = windows::presentRequestMessage(name);
  static int presentRequests = 0;
  WNDCLASSW windowClass{};
  windowClass.lpfnWndProc = [](HWND window, UINT message, WPARAM w, LPARAM l) -> LRESULT {
    if (message == presentMessage) ++presentRequests;
    return DefWindowProcW(window, message, w, l);
  };
  windowClass.hInstance = GetModuleHandleW(nullptr);
  windowClass.lpszClassName = L"TalvaneInstanceTest";
  RegisterClassW(&windowClass);
  HWND window = CreateWindowExW(0, windowClass.lpszClassName, L"test", WS_OVERLAPPEDWINDOW, 0, 0,
                                100, 100, nullptr, nullptr, windowClass.hInstance, nullptr);
  if (window == nullptr) GTEST_SKIP() << "no window can be made here (wine without a display)";

  auto first = InstanceClaim::claim(name);
  ASSERT_FALSE(first.handedOver());
  ASSERT_TRUE(InstanceClaim::claim(name).handedOver());
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  MSG message;
  while (presentRequests == 0 && std::chrono::steady_clock::now() < deadline) {
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
    std::this_thread::sleep_for(10ms);
  }
  EXPECT_EQ(presentRequests, 1);
  DestroyWindow(window);
}

TEST(ConfigLocation, BesideAWritableExecutableElseInTheUsersAppData) {
  TempDir dir;
  EXPECT_EQ(configFilePath(dir.path() / "talvane.exe", "configurations.json"),
            dir.path() / "configurations.json");
  EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{}) << "the write probe is gone";

  wchar_t* appData = nullptr;
  ASSERT_EQ(SHGetKnownFolderPath(FOLDERID_RoamingAppData, 0, nullptr, &appData), S_OK);
  const fs::path perUser = fs::path(appData) / "Talvane" / "configurations.json";
  CoTaskMemFree(appData);
  wchar_t* programFiles = nullptr;
  ASSERT_EQ(SHGetKnownFolderPath(FOLDERID_ProgramFiles, 0, nullptr, &programFiles), S_OK);
  const fs::path installed = fs::path(programFiles) / "Talvane" / "talvane.exe";
  CoTaskMemFree(programFiles);

  struct Case {
    fs::path executable;
    fs::path expected;
  };
  const Case cases[] = {
      // Installed programs keep no presets beside them, even for an administrator.
      {installed, perUser},
      // A folder that cannot be written (a missing one stands in for one).
      {dir.path() / "missing" / "talvane.exe", perUser},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(configFilePath(c.executable, "configurations.json"), c.expected) << c.executable;
  }
  EXPECT_EQ(configFilePath(std::nullopt, "configurations.json"), fs::path("configurations.json"));

  // Beside the executable nothing is made, and the file is shared as its folder is.
  EXPECT_EQ(prepareConfigFolder(dir.path() / "configurations.json").value(), FileAccess::Shared);
  EXPECT_EQ(prepareConfigFolder(perUser.parent_path() / "other" / "f.json").value(),
            FileAccess::Shared);
}

TEST(ExecutablePath, IsThisTestProgram) {
  auto path = executablePath();
  ASSERT_TRUE(path);
  EXPECT_EQ(path->filename(), "platform_tests.exe");
  EXPECT_TRUE(fs::exists(*path));
}

TEST(Wide, Utf8CrossesTheBoundaryBothWays) {
  struct Case {
    std::string utf8;
    std::wstring wide;
  };
  const Case cases[] = {
      {"", L""},
      {"configurations.json", L"configurations.json"},
      {"Zürich", L"Z\u00fcrich"},
      {"日本", L"\u65e5\u672c"},
      {"\xf0\x9f\x94\x91", L"\xd83d\xdd11"},  // outside the BMP: a surrogate pair
  };
  for (const Case& c : cases) {
    EXPECT_EQ(windows::widen(c.utf8), c.wide) << c.utf8;
    EXPECT_EQ(windows::narrow(c.wide), c.utf8) << c.utf8;
  }
  // Broken sequences become U+FFFD rather than vanish or end the text.
  EXPECT_EQ(windows::widen("a\xff"
                           "b"),
            L"a\ufffd"
            L"b");
  EXPECT_EQ(windows::narrow(std::wstring(L"a\xd800"
                                         L"b")),
            "a\xef\xbf\xbd"
            "b");
}

TEST(Wide, SystemMessagesReadLikeTheLinuxOnes) {
  // "Access is denied.\r\n" reads "access is denied", as strerror's texts do.
  for (DWORD code :
       {DWORD{ERROR_ACCESS_DENIED}, DWORD{ERROR_FILE_NOT_FOUND}, DWORD{WSAECONNRESET}}) {
    const std::string text = windows::systemMessage(code);
    ASSERT_FALSE(text.empty()) << code;
    EXPECT_TRUE(std::islower(static_cast<unsigned char>(text.front()))) << text;
    EXPECT_EQ(text.find_first_of(".\r\n"), std::string::npos) << text;
  }
  EXPECT_EQ(windows::systemMessage(0x2fffffff), "error 805306367");
}

}  // namespace
}  // namespace talvane::platform
