/*
 * Runs the key file protector on real files in a temporary folder: sealing and opening, creating
 * the key, refusing keys and folders that are not private, moving a key from its former place, and
 * several processes starting at once. A new protector holds no key yet, so tests build one for a
 * step that must go to the disk. Refusals are checked by their exact text where the user is told
 * what to do, and by what is left on the disk. The last tests set XDG_DATA_HOME and HOME to check
 * the default places and the protector that uses them.
 */
#include "platform/linux/data_protection.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <optional>
#include <string>

#include "common/testing/temp_dir.hpp"

namespace talvane::platform {
namespace {
namespace fs = std::filesystem;

using testing::modeOf;
using testing::TempDir;

class KeyFileProtectorTest : public ::testing::Test {
 protected:
  TempDir dir;
  // Neither folder exists at first, so the first seal has to create both. It must be declared
  // after dir, whose path it is built from.
  fs::path keyFile = dir.path() / "data" / "talvane" / "protection.key";
};

TEST_F(KeyFileProtectorTest, SealedValueOpensAgainAndHidesThePlainText) {
  KeyFileProtector protector(keyFile);
  // The long value spans many cipher blocks, and the last one holds a NUL: its length of 10 is
  // given (3 + 1 + 6), since a bare literal would end after "nul".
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
  // Plain text and key are the same, so only the nonce can make the two texts differ. AES-GCM
  // loses its protection when a nonce is used twice under one key.
  EXPECT_NE(*protector.protect("same"), *protector.protect("same"));
}

TEST_F(KeyFileProtectorTest, KeyFileIsPrivateAndCreatedOnFirstSeal) {
  KeyFileProtector protector(keyFile);
  // There is no key yet, so this can only fail; the point is what it leaves on the disk.
  auto unopened =
      protector.unprotect(std::string(kProtectedMark) + "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA");
  EXPECT_FALSE(unopened);
  EXPECT_FALSE(fs::exists(keyFile)) << "opening must not create a key";

  ASSERT_TRUE(protector.protect("v"));
  // The file holds the 32 raw octets of the key, with no header or text encoding.
  EXPECT_EQ(fs::file_size(keyFile), 32u);
  EXPECT_EQ(modeOf(keyFile), 0600u);
  EXPECT_EQ(modeOf(keyFile.parent_path()), 0700u);
  // The data folder was missing too, and whatever the protector creates is private, not just the
  // innermost folder.
  EXPECT_EQ(modeOf(keyFile.parent_path().parent_path()), 0700u);
  // No temporary key file is left beside it.
  EXPECT_EQ(std::distance(fs::directory_iterator(keyFile.parent_path()), {}), 1);
}

TEST_F(KeyFileProtectorTest, AnotherProtectorOnTheSameKeyFileOpensTheValue) {
  // This protector is gone at the end of the statement, so the next one can get the key only from
  // the file.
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
  // Another key file means another random key, so this text is well formed but sealed under a key
  // the first protector does not have.
  auto foreign = KeyFileProtector(dir.path() / "other.key").protect("secret value");
  ASSERT_TRUE(foreign);

  std::string flipped = *sealed;
  // An 'A' becomes 'B' and anything else becomes 'A', so the character does change and the text
  // stays valid Base64. The failure must then come from the authentication tag, not from the
  // decoder.
  flipped[kProtectedMark.size() + 20] = flipped[kProtectedMark.size() + 20] == 'A' ? 'B' : 'A';
  // Cutting four characters removes one whole Base64 group, so that case too gets past a check of
  // the text's length and has to fail later.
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
      // Error texts may end up in logs or on the screen, so they must not carry the plain value.
      EXPECT_EQ(opened.error().text().find("secret value"), std::string::npos) << c.what;
    }
  }
}

TEST_F(KeyFileProtectorTest, DamagedKeyFileIsNotReplaced) {
  fs::create_directories(keyFile.parent_path());
  std::ofstream(keyFile) << "short";
  // Mode 0600 gets the file past the check for private keys, so that its size is what is refused.
  fs::permissions(keyFile, fs::perms::owner_read | fs::perms::owner_write);
  auto sealed = KeyFileProtector(keyFile).protect("v");
  ASSERT_FALSE(sealed);
  EXPECT_NE(sealed.error().text().find(keyFile.string()), std::string::npos);
  // Still the 5 octets of "short". Writing a new key over a damaged one would make every value
  // sealed under the old key impossible to open.
  EXPECT_EQ(fs::file_size(keyFile), 5u);
}

// One octet either side of a key, and two keys end to end: none is a key,
// and the file stays as it is (a longer one may be a key of another tool).
TEST_F(KeyFileProtectorTest, KeyFileOfAnotherSizeIsRefusedAndLeftAsItIs) {
  fs::create_directories(keyFile.parent_path());
  for (const size_t size : {size_t{0}, size_t{31}, size_t{33}, size_t{64}}) {
    std::string bytes(size, '\0');
    // The octets run 1, 38, 75 and so on, so a file that was cut, padded or rewritten would show
    // in the comparison at the end of the round.
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(i * 37 + 1);
    // The temporary stream is closed at the end of the statement, so the octets are in the file
    // before the protector looks. trunc drops what the previous round left.
    std::ofstream(keyFile, std::ios::binary | std::ios::trunc) << bytes;
    fs::permissions(keyFile, fs::perms::owner_read | fs::perms::owner_write);

    KeyFileProtector protector(keyFile);
    auto sealed = protector.protect("v");
    ASSERT_FALSE(sealed) << size << " octets";
    EXPECT_EQ(sealed.error().text(), keyFile.string() + ": not a 256-bit key") << size;
    // Opening is tried on the same protector after the failed seal: the refused key must not have
    // been kept for later use.
    auto opened = protector.unprotect(std::string(kProtectedMark) + "AAAA");
    EXPECT_FALSE(opened) << size;

    std::ifstream in(keyFile, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), bytes) << size;
  }
}

TEST_F(KeyFileProtectorTest, KeyFolderIsTightenedWhenItExistsWithWiderBits) {
  // As the web view leaves the data folder: created first, readable by all.
  fs::create_directories(keyFile.parent_path());
  // chmod sets the bits exactly, whereas the mode of a newly created folder depends on the umask.
  ASSERT_EQ(::chmod(keyFile.parent_path().c_str(), 0755), 0);
  ASSERT_TRUE(KeyFileProtector(keyFile).protect("v"));
  EXPECT_EQ(modeOf(keyFile.parent_path()), 0700u);

  // Opening tightens it too.
  ASSERT_EQ(::chmod(keyFile.parent_path().c_str(), 0775), 0);
  auto sealed = KeyFileProtector(keyFile).protect("w");
  ASSERT_TRUE(sealed);
  // Widened once more after the seal, so that only the opening below can have brought the folder
  // back to 0700.
  ASSERT_EQ(::chmod(keyFile.parent_path().c_str(), 0711), 0);
  EXPECT_EQ(*KeyFileProtector(keyFile).unprotect(*sealed), "w");
  EXPECT_EQ(modeOf(keyFile.parent_path()), 0700u);
}

TEST_F(KeyFileProtectorTest, KeyFilesThatAreNotPrivateAreRefusedWithTheFix) {
  // A good key elsewhere to copy, link or point to.
  const fs::path good = dir.path() / "good" / "protection.key";
  // The value is sealed under the very key that the cases copy or link to. If a planted file were
  // accepted, opening would succeed, so a failure shows that the file's state was refused and not
  // its content.
  auto sealed = KeyFileProtector(good).protect("secret value");
  ASSERT_TRUE(sealed);
  const std::string path = keyFile.string();

  // plant puts the bad file at keyFile; error is the whole text expected, which names the path and
  // the remedy.
  struct Case {
    std::string what;
    std::function<void()> plant;
    std::string error;
  };
  // mode is captured by value because the parameter is gone by the time the returned function
  // runs. The chmod is needed since copy_file gives the copy the good key's own mode.
  const auto copyWithMode = [&](mode_t mode) {
    return [&, mode] {
      fs::copy_file(good, keyFile);
      ASSERT_EQ(::chmod(keyFile.c_str(), mode), 0);
    };
  };
  // The wording depends on the bits: 0640 and 0604 let others read, while 0620 lets them only
  // write and so reads "open to other users". The FIFO has no writer, so a plain blocking open for
  // reading would hang the test there.
  std::vector<Case> cases = {
      {"symbolic link", [&] { fs::create_symlink(good, keyFile); },
       "key file " + path + " is a symbolic link: remove it"},
      {"group-readable", copyWithMode(0640),
       "key file " + path + " is readable by other users: run chmod 600 " + path},
      {"world-readable", copyWithMode(0604),
       "key file " + path + " is readable by other users: run chmod 600 " + path},
      {"group-writable", copyWithMode(0620),
       "key file " + path + " is open to other users: run chmod 600 " + path},
      {"folder", [&] { fs::create_directory(keyFile); },
       "key file " + path + " is not a regular file: remove it"},
      {"FIFO", [&] { ASSERT_EQ(::mkfifo(keyFile.c_str(), 0600), 0); },
       "key file " + path + " is not a regular file: remove it"},
  };
  // Only root may give a file away, so this case is left out for other users.
  if (::geteuid() == 0) {
    cases.push_back({"another user's",
                     [&] {
                       copyWithMode(0600)();
                       ASSERT_EQ(::chown(keyFile.c_str(), 65534, 65534), 0);
                     },
                     "key file " + path + " is owned by another user: remove it"});
  }
  for (const auto& c : cases) {
    // Clears the previous case's file. remove_all deletes a symbolic link and not its target, so
    // the good key survives the first case.
    fs::remove_all(keyFile.parent_path());
    fs::create_directories(keyFile.parent_path());
    c.plant();
    KeyFileProtector protector(keyFile);
    auto opened = protector.unprotect(*sealed);
    ASSERT_FALSE(opened) << c.what;
    EXPECT_EQ(opened.error().text(), c.error) << c.what;
    // Sealing must refuse in the same words, and must not take the bad file as a reason to create
    // a new key.
    auto resealed = protector.protect("x");
    ASSERT_FALSE(resealed) << c.what;
    EXPECT_EQ(resealed.error().text(), c.error) << c.what;
    // The planted file is left for the user to look at.
    EXPECT_TRUE(fs::symlink_status(keyFile).type() != fs::file_type::not_found) << c.what;
  }
}

TEST_F(KeyFileProtectorTest, KeyFolderThatIsALinkIsRefused) {
  const fs::path elsewhere = dir.path() / "elsewhere";
  fs::create_directories(elsewhere);
  fs::create_directories(keyFile.parent_path().parent_path());
  // The link leads to a real, writable folder, so following it would work; only the check for a
  // link can stop the seal.
  fs::create_directory_symlink(elsewhere, keyFile.parent_path());
  auto sealed = KeyFileProtector(keyFile).protect("v");
  ASSERT_FALSE(sealed);
  EXPECT_EQ(sealed.error().text(),
            "key folder " + keyFile.parent_path().string() + " is a symbolic link: remove it");
  // Nothing, not even a temporary file, was written through the link before the refusal.
  EXPECT_TRUE(fs::is_empty(elsewhere));
}

TEST_F(KeyFileProtectorTest, KeyAtTheFormerPlaceMovesIntoTheKeyFolder) {
  const fs::path former = dir.path() / "data" / "talvane" / "former.key";
  // Sealing with the former path as the key file makes a genuine key there, just as a protector
  // without a former place would.
  auto sealed = KeyFileProtector(former).protect("kept secret");
  ASSERT_TRUE(sealed);
  fs::create_directories(keyFile.parent_path());
  // The key folder exists already, since the former key lies in it too, and is widened here so
  // that the move has to tighten it.
  ASSERT_EQ(::chmod(keyFile.parent_path().c_str(), 0755), 0);

  // Opening never creates a key, yet it does move one: without that, values sealed earlier could
  // not be read until something new was sealed.
  auto opened = KeyFileProtector(keyFile, former).unprotect(*sealed);
  ASSERT_TRUE(opened) << opened.error().text();
  EXPECT_EQ(*opened, "kept secret");
  EXPECT_FALSE(fs::exists(former));
  EXPECT_EQ(modeOf(keyFile), 0600u);
  EXPECT_EQ(modeOf(keyFile.parent_path()), 0700u);
  // From now on the key is found at its new place alone.
  EXPECT_EQ(*KeyFileProtector(keyFile).unprotect(*sealed), "kept secret");
  // A former path with nothing at it is no error, so callers may go on passing it after the move.
  EXPECT_EQ(*KeyFileProtector(keyFile, former).unprotect(*sealed), "kept secret");
}

TEST_F(KeyFileProtectorTest, KeyAtTheNewPlaceWinsAndTheFormerOneStays) {
  const fs::path former = dir.path() / "data" / "talvane" / "former.key";
  // Both keys are made separately, so each value opens under its own key alone.
  auto current = KeyFileProtector(keyFile).protect("current");
  auto old = KeyFileProtector(former).protect("old");
  ASSERT_TRUE(current && old);
  KeyFileProtector protector(keyFile, former);
  EXPECT_EQ(*protector.unprotect(*current), "current");
  // The former key is not tried as a second chance: once keyFile exists, it is the only key in
  // use.
  EXPECT_FALSE(protector.unprotect(*old));
  EXPECT_TRUE(fs::exists(former)) << "a key that differs is never deleted";
}

TEST_F(KeyFileProtectorTest, FormerKeyThatIsNotPrivateIsNotMoved) {
  const fs::path former = dir.path() / "data" / "talvane" / "former.key";
  auto sealed = KeyFileProtector(former).protect("v");
  ASSERT_TRUE(sealed);
  // The key is the right one and only its mode is wrong, so the failure below is down to the mode.
  ASSERT_EQ(::chmod(former.c_str(), 0644), 0);
  auto opened = KeyFileProtector(keyFile, former).unprotect(*sealed);
  ASSERT_FALSE(opened);
  // The text names the former file, not keyFile, so that the command it gives acts on the file
  // that is really there.
  EXPECT_EQ(opened.error().text(), "key file " + former.string() +
                                       " is readable by other users: run chmod 600 " +
                                       former.string());
  // A key others could read must not gain a private look by being moved.
  EXPECT_FALSE(fs::exists(keyFile));
}

TEST_F(KeyFileProtectorTest, ProcessesStartingAtOnceAgreeOnOneKey) {
  // Each child seals a value as soon as it can; every value must open with
  // the key that ended up in the file.
  constexpr int kChildren = 4;
  fs::path results = dir.path() / "sealed";
  fs::create_directories(results);
  // Each round uses a new key path, because the children can compete to create a key only while
  // none exists.
  for (int round = 0; round < 5; ++round) {
    fs::path file = dir.path() / ("round" + std::to_string(round)) / "protection.key";
    std::vector<pid_t> children;
    for (int i = 0; i < kChildren; ++i) {
      pid_t pid = ::fork();
      ASSERT_GE(pid, 0);
      if (pid == 0) {
        auto sealed = KeyFileProtector(file).protect("child");
        // The temporary stream is closed, and so flushed, at the end of the statement. That
        // matters because _Exit below flushes nothing.
        std::ofstream(results / std::to_string(i)) << (sealed ? *sealed : "");
        // _Exit skips the exit handlers and static destructors the child inherited from the test
        // program. The status tells the parent whether the seal succeeded.
        std::_Exit(sealed ? 0 : 1);
      }
      children.push_back(pid);
    }
    // All children are waited for before any result is read, so each file is complete by then.
    for (pid_t pid : children) {
      int status = 0;
      ASSERT_EQ(::waitpid(pid, &status, 0), pid);
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    // One key has to open all four values. Had two children sealed under different keys, at least
    // one value would fail here.
    KeyFileProtector reader(file);
    for (int i = 0; i < kChildren; ++i) {
      std::string sealed;
      // Reading a single word is enough: the mark and Base64 contain no white space. A failed
      // child leaves an empty file, which then fails to open.
      std::ifstream(results / std::to_string(i)) >> sealed;
      auto opened = reader.unprotect(sealed);
      ASSERT_TRUE(opened) << "round " << round << " child " << i << ": " << opened.error().text();
      EXPECT_EQ(*opened, "child");
    }
  }
}

// Saves both variables and restores them afterwards, but sets neither, so each test must set
// XDG_DATA_HOME itself before it asks for a path or a protector; otherwise it could reach the real
// user's key.
class UserKeyFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : {"XDG_DATA_HOME", "HOME"}) {
      const char* value = std::getenv(name);
      // An unset variable is kept as nullopt, so that TearDown removes it again and does not leave
      // it set to an empty text.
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
  EXPECT_EQ(userKeyFile(), fs::path("/data/xdg/talvane/keys/protection.key"));
  EXPECT_EQ(formerUserKeyFile(), fs::path("/data/xdg/talvane/protection.key"));

  ::setenv("XDG_DATA_HOME", "relative/ignored", 1);
  // A relative value is ignored, not resolved against the working folder, so the key's place
  // cannot change with where the program is started.
  EXPECT_EQ(userKeyFile(), fs::path("/home/someone/.local/share/talvane/keys/protection.key"));

  ::unsetenv("XDG_DATA_HOME");
  EXPECT_EQ(userKeyFile(), fs::path("/home/someone/.local/share/talvane/keys/protection.key"));
  EXPECT_EQ(formerUserKeyFile(), fs::path("/home/someone/.local/share/talvane/protection.key"));
}

TEST_F(UserKeyFileTest, UserProtectorKeepsItsKeyInTheDataFolder) {
  TempDir dir;
  ::setenv("XDG_DATA_HOME", dir.path().c_str(), 1);
  auto protector = userDataProtector();
  auto sealed = protector->protect("v");
  ASSERT_TRUE(sealed) << sealed.error().text();
  EXPECT_TRUE(fs::exists(dir.path() / "talvane" / "keys" / "protection.key"));
  EXPECT_EQ(modeOf(dir.path() / "talvane" / "keys"), 0700u);
  // The protector is asked for a second time, as a later part of the program would do, and must
  // come to the same key.
  EXPECT_EQ(*userDataProtector()->unprotect(*sealed), "v");
}

TEST_F(UserKeyFileTest, UserProtectorTakesOverTheKeyOfEarlierVersions) {
  TempDir dir;
  ::setenv("XDG_DATA_HOME", dir.path().c_str(), 1);
  // Plants the key directly in the talvane folder, the place formerUserKeyFile gives.
  auto sealed = KeyFileProtector(dir.path() / "talvane" / "protection.key").protect("old value");
  ASSERT_TRUE(sealed);
  // The former key's folder may be open to others, as the web view leaves it; the key file's own
  // mode is what counts for the move.
  ASSERT_EQ(::chmod((dir.path() / "talvane").c_str(), 0755), 0);

  auto opened = userDataProtector()->unprotect(*sealed);
  ASSERT_TRUE(opened) << opened.error().text();
  EXPECT_EQ(*opened, "old value");
  EXPECT_TRUE(fs::exists(dir.path() / "talvane" / "keys" / "protection.key"));
  // The key was moved, not copied, so no second copy stays behind in the shared folder.
  EXPECT_FALSE(fs::exists(dir.path() / "talvane" / "protection.key"));
}

}  // namespace
}  // namespace talvane::platform
