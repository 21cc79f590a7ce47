/*
 * Exercises the preset store against real files: a ConfigFile record goes in through saveConfigs,
 * the text left on disk is compared or searched, and loadConfigs brings the record back. The
 * fixture supplies one store with its file path, folder and key protector, and several tests build
 * further stores over those to stand for another folder, another key or a key that cannot be made.
 * The later tests provoke failures on purpose, by a limited write, a rename over a folder, a
 * concurrent reader and a killed process, and check that the previous or the new file is there
 * whole.
 */
#include "backend/presets/config_store.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <optional>
#include <random>
#include <thread>

#include "backend/presets/testing.hpp"
#include "platform/executable_path.hpp"

namespace talvane {
namespace {
namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::MatchesRegex;
using ::testing::Not;
using testing::readText;
using testing::StoreTest;
using testing::TempDir;
using testing::temporaryLeftovers;
using testing::WriteLimit;
using testing::writeText;

// No test of this binary may create a key in the real user's data folder.
class PrivateUserData : public ::testing::Environment {
 public:
  // The last argument replaces a value already set in the environment, so the real data folder is
  // out of reach even where the variable is defined.
  void SetUp() override { ::setenv("XDG_DATA_HOME", dir_.path().c_str(), 1); }

 private:
  // Lives as long as the environment object, which GoogleTest owns and keeps until all tests have
  // run, so the variable points at an existing folder throughout.
  TempDir dir_;
};
// Registered during static initialization because an environment has to be known before
// RUN_ALL_TESTS starts. GoogleTest takes ownership of the raw pointer, so nothing here deletes it.
[[maybe_unused]] const auto* const kPrivateUserData =
    ::testing::AddGlobalTestEnvironment(new PrivateUserData);

TEST(ConfigPath, IsBesideTheExecutable) {
  auto executable = platform::executablePath();
  ASSERT_TRUE(executable);
  EXPECT_EQ(configPath(), executable->parent_path() / "configurations.json");
}

class ConfigStoreTest : public StoreTest {
 protected:
  // A reference to the store inside the fixture's app, not a second one. The base class is
  // constructed first, so app exists when this is bound.
  ConfigStore& store = app.configs;
};

TEST_F(ConfigStoreTest, WritesTheFileLayout) {
  ConfigFile file;
  // Inserted ahead of "a" on purpose: the std::map orders by key, so "a" must come first in the
  // file whatever the order of insertion.
  file.Idp["b"] = {.Host = "idp.example", .Realm = "r", .AppId = "id", .Timeout = "5"};
  file.Idp["a"] = {};
  file.Radius["<&>"] = {.Host = "127.0.0.1", .Port = 1812, .Retries = "3", .MessageAuth = true};
  file.Theme = "dark";
  // Only an empty value is left out, and for a number that is 0. So -1 is written, while
  // windowWidth, sidebarCollapsed and dictionaryFile, still at their defaults, are missing from
  // the expected text.
  file.WindowHeight = -1;

  ASSERT_TRUE(store.saveConfigs(file));
  EXPECT_EQ(readText(this->file), R"({
  "idp": {
    "a": {
      "host": "",
      "realm": "",
      "appId": "",
      "appKey": "",
      "timeout": ""
    },
    "b": {
      "host": "idp.example",
      "realm": "r",
      "appId": "id",
      "appKey": "",
      "timeout": "5"
    }
  },
  "radius": {
    "\u003c\u0026\u003e": {
      "host": "127.0.0.1",
      "port": 1812,
      "secret": "",
      "timeout": "",
      "retries": "3",
      "messageAuth": true
    }
  },
  "ciam": {},
  "theme": "dark",
  "windowHeight": -1
})");
  // Holds only because no secret is set in this record: formatConfigs leaves secrets plain, while
  // saveConfigs seals them.
  EXPECT_EQ(readText(this->file), formatConfigs(file));
  EXPECT_THAT(temporaryLeftovers(this->file), IsEmpty());

  auto loaded = store.loadConfigs();
  ASSERT_TRUE(loaded) << loaded.error().text();
  // The records define no equality operator, so they are compared through their formatted text.
  EXPECT_EQ(formatConfigs(*loaded), formatConfigs(file));
  EXPECT_TRUE(loaded->Radius.contains("<&>"));
}

TEST_F(ConfigStoreTest, APrivateCaFileIsWrittenOnlyWhenNamed) {
  ConfigFile file;
  file.Idp["lab"] = {.Host = "idp.lab", .CaFile = "/etc/lab/ca.pem"};
  file.Ciam["lab"] = {.Host = "ciam.lab", .Port = 443, .CaFile = "/etc/lab/ca.pem"};
  file.Ciam["plain"] = {.Host = "ciam.example", .Port = 443};
  ASSERT_TRUE(store.saveConfigs(file));
  const std::string text = readText(this->file);
  // The pattern includes the member before caFile and a line end with no comma after it, which
  // pins caFile as the last member of the preset.
  EXPECT_THAT(text, HasSubstr("\"timeout\": \"\",\n      \"caFile\": \"/etc/lab/ca.pem\"\n"));
  EXPECT_THAT(text, HasSubstr("\"clientSecret\": \"\",\n      \"caFile\": \"/etc/lab/ca.pem\"\n"));
  // Spans the whole preset down to its closing brace, so an empty caFile written anywhere in it
  // would break the match.
  EXPECT_THAT(text,
              HasSubstr("\"plain\": {\n      \"host\": \"ciam.example\",\n      \"port\": 443,\n"
                        "      \"tenant\": \"\",\n      \"workspace\": \"\",\n"
                        "      \"clientId\": \"\",\n      \"clientSecret\": \"\"\n    }"));
  auto loaded = store.loadConfigs();
  ASSERT_TRUE(loaded) << loaded.error().text();
  EXPECT_EQ(loaded->Idp.at("lab").CaFile, "/etc/lab/ca.pem");
  EXPECT_EQ(loaded->Ciam.at("lab").CaFile, "/etc/lab/ca.pem");
  EXPECT_EQ(loaded->Ciam.at("plain").CaFile, "");
}

// The RADIUS preset as the program read it before it had an accounting port.
struct RadiusConfigWithoutAccounting {
  std::string Host;
  int64_t Port = 0;
  std::string Secret, Timeout, Retries;
  bool MessageAuth = false;
};

// Repeats the keys of RadiusConfig in models.hpp without acctPort. The secret carries no
// json::Secret mark here, which does not matter as the test leaves it empty.
template <class Fields>
void describe(RadiusConfigWithoutAccounting& r, Fields& f) {
  f("host", r.Host);
  f("port", r.Port);
  f("secret", r.Secret);
  f("timeout", r.Timeout);
  f("retries", r.Retries);
  f("messageAuth", r.MessageAuth);
}

TEST_F(ConfigStoreTest, TheAccountingPortIsWrittenOnlyWhenSetAndReadEitherWay) {
  // Has to match the writer's output byte for byte, with its indentation, member order and no
  // final line break, because the saved file is compared with it below.
  const std::string older = R"({
  "idp": {},
  "radius": {
    "lab": {
      "host": "10.0.0.1",
      "port": 1812,
      "secret": "",
      "timeout": "5",
      "retries": "3",
      "messageAuth": true
    }
  },
  "ciam": {}
})";
  writeText(file, older);
  auto loaded = store.loadConfigs();
  ASSERT_TRUE(loaded) << loaded.error().text();
  EXPECT_EQ(loaded->Radius.at("lab").AcctPort, 0) << "absent: the default port";
  ASSERT_TRUE(store.saveConfigs(*loaded));
  EXPECT_EQ(readText(file), older) << "a file without the port is written back as it was";

  loaded->Radius.at("lab").AcctPort = 11813;
  ASSERT_TRUE(store.saveConfigs(*loaded));
  const std::string newer = readText(file);
  EXPECT_THAT(newer, HasSubstr("\"messageAuth\": true,\n      \"acctPort\": 11813\n"));
  auto reread = store.loadConfigs();
  ASSERT_TRUE(reread) << reread.error().text();
  EXPECT_EQ(reread->Radius.at("lab").AcctPort, 11813);

  // A reader of the older record takes the newer file's preset whole.
  auto presets = json::parse(newer);
  ASSERT_TRUE(presets);
  // The one preset is turned back into text and parsed as the older record, to which acctPort is
  // an unknown member that must not fail the read.
  auto old = json::parseAs<RadiusConfigWithoutAccounting>(json::dump((*presets)["radius"]["lab"]));
  ASSERT_TRUE(old) << old.error().text();
  EXPECT_EQ(old->Host, "10.0.0.1");
  EXPECT_EQ(old->Port, 1812);
  EXPECT_EQ(old->Retries, "3");
  EXPECT_TRUE(old->MessageAuth);
}

TEST_F(ConfigStoreTest, NewFileIsReadableByOthersButNotWritable) {
  // Pins the umask so that the expected mode does not depend on who runs the test: 022 leaves 0644
  // of 0666.
  mode_t previous = ::umask(022);
  ASSERT_TRUE(store.saveConfigs({}));
  ::umask(previous);
  struct stat info {};
  ASSERT_EQ(::stat(file.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0644u);
}

// An installed program's file in the user's configuration folder: the first
// save creates the folder for the user alone and the file private to them.
TEST_F(ConfigStoreTest, FileInTheUserConfigFolderIsPrivate) {
  const char* saved = std::getenv("XDG_CONFIG_HOME");
  // Copied because the pointer from getenv may no longer hold the old value after setenv. The
  // optional tells an unset variable from an empty one, so the restore below can unset it again.
  std::optional<std::string> previousXdg = saved ? std::optional<std::string>(saved) : std::nullopt;
  fs::path xdg = dir.path() / "config";
  ::setenv("XDG_CONFIG_HOME", xdg.c_str(), 1);
  fs::path perUser = xdg / "talvane" / "configurations.json";
  // Built after the variable is set, and the variable is put back only after the save, so the
  // store sees the test's folder whenever it looks.
  ConfigStore installed(perUser, protector);

  mode_t previous = ::umask(022);
  // The result is kept and asserted only after the umask and the variable are restored, since a
  // failed ASSERT returns at once and would leak both into later tests.
  Status done = installed.saveConfigs({.Radius = {{"r", {.Secret = "per-user-secret"}}}});
  ::umask(previous);
  if (previousXdg) {
    ::setenv("XDG_CONFIG_HOME", previousXdg->c_str(), 1);
  } else {
    ::unsetenv("XDG_CONFIG_HOME");
  }
  ASSERT_TRUE(done) << done.error().text();
  struct stat info {};
  ASSERT_EQ(::stat(perUser.c_str(), &info), 0);
  // Under the same umask the previous test expects 0644, so 0600 shows that the location decides
  // the mode, not the umask. The folder's 0700 is likewise tighter than the 0755 that 022 would
  // allow.
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  ASSERT_EQ(::stat(perUser.parent_path().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);
  EXPECT_THAT(readText(perUser), Not(HasSubstr("per-user-secret")));
}

TEST_F(ConfigStoreTest, ReadsWhatTheFileHolds) {
  // Each row gives a text, the number of presets expected of each kind and two preferences. A null
  // or absent member keeps its default, but a null preset still counts as an entry: {"r": null}
  // gives one radius preset.
  struct Case {
    const char* what;
    const char* text;
    size_t idp, radius, ciam;
    const char* theme;
    int64_t width;
  } cases[] = {
      {"null maps", R"({"idp": null, "radius": null, "ciam": null})", 0, 0, 0, "", 0},
      {"members left out", R"({"theme": "light"})", 0, 0, 0, "light", 0},
      {"unknown members", R"({"other": [1, 2], "idp": {"x": {"host": "h", "extra": 1}}})", 1, 0, 0,
       "", 0},
      {"null preset", R"({"radius": {"r": null}, "windowWidth": 1600})", 0, 1, 0, "", 1600},
      {"the JSON null", "null", 0, 0, 0, "", 0},
  };
  for (const auto& c : cases) {
    writeText(file, c.text);
    auto loaded = store.loadConfigs();
    // Has to be an ASSERT, since the lines below dereference the result.
    ASSERT_TRUE(loaded) << c.what << ": " << loaded.error().text();
    EXPECT_EQ(loaded->Idp.size(), c.idp) << c.what;
    EXPECT_EQ(loaded->Radius.size(), c.radius) << c.what;
    EXPECT_EQ(loaded->Ciam.size(), c.ciam) << c.what;
    EXPECT_EQ(loaded->Theme, c.theme) << c.what;
    EXPECT_EQ(loaded->WindowWidth, c.width) << c.what;
  }
}

TEST_F(ConfigStoreTest, MissingFileOrFolderIsAnEmptyStore) {
  // Neither the file nor, in the second case, its folders exist. Both must load as a default
  // record, not as an error, because a first start finds no file.
  for (const fs::path& path : {file, dir.path() / "no" / "such" / "configurations.json"}) {
    ConfigStore missing(path, protector);
    auto loaded = missing.loadConfigs();
    ASSERT_TRUE(loaded) << loaded.error().text();
    EXPECT_EQ(formatConfigs(*loaded), formatConfigs({}));
  }
}

TEST_F(ConfigStoreTest, DamagedFileIsAnError) {
  struct Case {
    const char* what;
    const char* text;
    // Matched as a substring, so any detail around this text may change. The "text port" row shows
    // that the string "1812" is not converted to a number.
    const char* error;
  } cases[] = {
      {"not JSON", "{\"idp\": ", "invalid JSON: "},
      {"empty file", "", "invalid JSON: "},
      {"a list", "[]", "json: cannot unmarshal array"},
      {"text port", R"({"radius": {"r": {"port": "1812"}}})", "json: cannot unmarshal string"},
      {"numeric theme", R"({"theme": 1})", "json: cannot unmarshal number"},
  };
  for (const auto& c : cases) {
    writeText(file, c.text);
    auto loaded = store.loadConfigs();
    ASSERT_FALSE(loaded) << c.what;
    EXPECT_THAT(loaded.error().text(), HasSubstr(c.error)) << c.what;
  }
}

TEST_F(ConfigStoreTest, MemberOfTheWrongTypeLeavesTheOthersReadable) {
  writeText(file,
            R"({"radius": {"r": {"port": "1812"}}, "windowWidth": "wide", "windowHeight": 900})");
  // Filled through the pointer even though the call returns an error. Here windowHeight is still
  // read after two members of the wrong type, and windowWidth keeps its 0.
  ConfigFile readable;
  EXPECT_FALSE(store.loadConfigs(&readable));
  EXPECT_EQ(readable.WindowWidth, 0);
  EXPECT_EQ(readable.WindowHeight, 900);

  // The sizes come before the point where the text breaks off, yet neither may be taken: what is
  // not JSON as a whole yields no member.
  writeText(file, R"({"windowWidth": 1600, "windowHeight": 900, "idp": )");
  // Clears the 900 from the first part, so that the second starts from defaults.
  readable = {};
  EXPECT_FALSE(store.loadConfigs(&readable));
  EXPECT_EQ(readable.WindowWidth, 0) << "a text that is not JSON gives nothing";
}

TEST_F(ConfigStoreTest, UnreadableFileIsAnErrorNamingIt) {
  // A folder at the path must not be mistaken for a missing file, which would load as an empty
  // store.
  fs::create_directory(file);
  auto loaded = store.loadConfigs();
  ASSERT_FALSE(loaded);
  EXPECT_EQ(loaded.error().text(), "read " + file.string() + ": is a directory");
}

TEST_F(ConfigStoreTest, FailedWriteLeavesThePreviousFile) {
  ConfigFile before;
  before.Theme = "dark";
  ASSERT_TRUE(store.saveConfigs(before));
  std::string previous = readText(file);
  ConfigFile after;
  after.Theme = "light";

  {
    // The limit ends with this block, so the saves further down fail for their own reasons and not
    // for this one.
    WriteLimit full(4);
    auto saved = store.saveConfigs(after);
    ASSERT_FALSE(saved);
    // The temporary file's suffix differs from write to write, six letters or digits, so the
    // message can only be matched by a pattern.
    EXPECT_THAT(saved.error().text(),
                MatchesRegex("write " + file.string() + "\\.tmp-[A-Za-z0-9]{6}: file too large"));
  }
  EXPECT_EQ(readText(file), previous);
  EXPECT_THAT(temporaryLeftovers(file), IsEmpty()) << "a failed write removes its temporary file";

  ConfigStore intoFolder(dir.path(), protector);  // a rename over a folder fails
  auto saved = intoFolder.saveConfigs(after);
  ASSERT_FALSE(saved);
  EXPECT_THAT(saved.error().text(), HasSubstr("rename " + dir.path().string() + ".tmp-"));
  EXPECT_THAT(temporaryLeftovers(dir.path()), IsEmpty());

  // Outside the user's configuration folder a save does not create missing folders, unlike in
  // FileInTheUserConfigFolderIsPrivate.
  ConfigStore inMissingFolder(dir.path() / "missing" / "configurations.json", protector);
  saved = inMissingFolder.saveConfigs(after);
  ASSERT_FALSE(saved);
  EXPECT_THAT(saved.error().text(), HasSubstr(": no such file or directory"));
}

// ---- secrets at rest ----

ConfigFile withSecrets() {
  ConfigFile file;
  // One secret for each kind, plus a ciam preset further down without any, which shows that an
  // empty secret is written as empty text and not sealed.
  file.Idp["i"] = {.Host = "idp", .AppKey = "app-key-ABC"};
  file.Radius["r"] = {.Host = "127.0.0.1", .Port = 1812, .Secret = "shared-secret-DEF"};
  file.Ciam["c"] = {.Host = "ciam", .ClientID = "client", .ClientSecret = "client-secret-GHI"};
  file.Ciam["empty"] = {.Host = "ciam"};
  return file;
}

// Must repeat the texts set in withSecrets. If they drifted apart, the checks that a secret is
// absent from the file would pass without testing anything.
constexpr const char* kSecrets[] = {"app-key-ABC", "shared-secret-DEF", "client-secret-GHI"};

TEST_F(ConfigStoreTest, SecretsAreSealedInTheFileOnly) {
  ConfigFile original = withSecrets();
  ASSERT_TRUE(store.saveConfigs(original));
  EXPECT_EQ(original.Radius["r"].Secret, "shared-secret-DEF") << "the caller's record is unchanged";

  std::string text = readText(file);
  for (const char* secret : kSecrets) EXPECT_THAT(text, Not(HasSubstr(secret)));
  EXPECT_THAT(text, HasSubstr(R"("secret": "protected:v1:)"));
  EXPECT_THAT(text, HasSubstr(R"("clientSecret": "")")) << "empty secrets stay empty";

  auto loaded = store.loadConfigs();
  ASSERT_TRUE(loaded) << loaded.error().text();
  // formatConfigs writes secrets in plain text, so equality here also proves that each sealed
  // value was opened to its original.
  EXPECT_EQ(formatConfigs(*loaded), formatConfigs(original));
}

TEST_F(ConfigStoreTest, PlainSecretsLoadAndAreSealedAtTheNextWrite) {
  // Bypasses saveConfigs to put unsealed secrets on disk. A load accepts them as they are, and
  // only the save that follows seals them.
  writeText(file, formatConfigs(withSecrets()));
  auto loaded = store.loadConfigs();
  ASSERT_TRUE(loaded);
  EXPECT_EQ(loaded->Radius["r"].Secret, "shared-secret-DEF");

  ASSERT_TRUE(store.saveConfigs(*loaded));
  for (const char* secret : kSecrets) EXPECT_THAT(readText(file), Not(HasSubstr(secret)));
  EXPECT_EQ(store.loadConfigs()->Ciam["c"].ClientSecret, "client-secret-GHI");
}

TEST_F(ConfigStoreTest, SecretAnotherKeySealedReadsAsEmpty) {
  // A second key file beside the fixture's own: the values below are sealed properly, but the
  // fixture's store cannot open them.
  auto stranger = std::make_shared<platform::KeyFileProtector>(dir.path() / "stranger.key");
  ASSERT_TRUE(ConfigStore(file, stranger).saveConfigs(withSecrets()));
  // One more value that is damaged rather than foreign.
  std::string text = readText(file);
  // The 11 characters replaced are exactly "appId": "" with its quotes. There is one idp preset,
  // so one match, and if it were missing replace would throw rather than change the wrong place.
  text.replace(text.find("\"appId\": \"\""), 11, R"("appId": "protected:v1:AAAA")");
  writeText(file, text);

  auto loaded = store.loadConfigs();
  ASSERT_TRUE(loaded) << loaded.error().text();
  // An unopenable secret reads as empty and does not fail the load, so the host, client id and
  // other plain members stay usable.
  EXPECT_EQ(loaded->Idp["i"].AppKey, "");
  EXPECT_EQ(loaded->Radius["r"].Secret, "");
  EXPECT_EQ(loaded->Ciam["c"].ClientSecret, "");
  EXPECT_EQ(loaded->Radius["r"].Host, "127.0.0.1");
  EXPECT_EQ(loaded->Ciam["c"].ClientID, "client");
  EXPECT_EQ(loaded->Idp["i"].AppId, "protected:v1:AAAA") << "only secret members are sealed";
}

TEST_F(ConfigStoreTest, SecretThatCannotBeSealedIsNeverWritten) {
  ASSERT_TRUE(store.saveConfigs({}));
  std::string previous = readText(file);
  writeText(dir.path() / "plain-file", "x");
  // The key's path runs through a regular file as if it were a folder, so the key can be neither
  // read nor created, even by root.
  auto broken = std::make_shared<platform::KeyFileProtector>(dir.path() / "plain-file" / "key");

  auto saved = ConfigStore(file, broken).saveConfigs(withSecrets());
  ASSERT_FALSE(saved);
  EXPECT_THAT(saved.error().text(), HasSubstr("cannot protect a secret: "));
  // The error may be shown or logged, so it must not carry the secret it failed to seal.
  for (const char* secret : kSecrets) EXPECT_THAT(saved.error().text(), Not(HasSubstr(secret)));
  EXPECT_EQ(readText(file), previous);
  EXPECT_THAT(temporaryLeftovers(file), IsEmpty());
}

// ---- crash safety ----

TEST_F(ConfigStoreTest, ReaderNeverSeesAHalfWrittenFile) {
  // Another process may read the file at any time (nothing locks it across
  // processes): each save must replace it whole.
  ConfigFile file = withSecrets();
  // The extra presets make the file larger, so each write takes longer and a reader is likelier to
  // meet one in progress.
  for (int i = 0; i < 200; ++i) file.Radius["preset-" + std::to_string(i)] = {.Host = "h"};
  // The first save comes before the reader starts, so that it finds a complete file from its first
  // read.
  ASSERT_TRUE(store.saveConfigs(file));

  std::atomic<bool> done = false;
  std::atomic<int> torn = 0;
  std::thread reader([&] {
    while (!done) {
      // A text cut short does not parse, so any read that falls between two states of the file is
      // counted.
      if (!json::parse(readText(this->file))) ++torn;
    }
  });
  for (int i = 0; i < 60; ++i) {
    file.Theme = std::to_string(i);
    ASSERT_TRUE(store.saveConfigs(file));
  }
  // Set before the join, because the reader loops until it sees this flag and the join would
  // otherwise wait for ever.
  done = true;
  reader.join();
  EXPECT_EQ(torn, 0);
}

TEST_F(ConfigStoreTest, ProcessKilledWhileSavingLeavesAFileThatParses) {
  ConfigFile big = withSecrets();
  for (int i = 0; i < 200; ++i) big.Radius["preset-" + std::to_string(i)] = {.Host = "h"};
  ASSERT_TRUE(store.saveConfigs(big));

  std::mt19937 random(std::random_device{}());
  for (int round = 0; round < 20; ++round) {
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child saves in an endless loop and leaves it only when killed, so it never returns into
    // the test framework's copy.
    if (child == 0) {
      ::prctl(PR_SET_PDEATHSIG, SIGKILL);  // never outlive the test
      ConfigFile next = big;
      for (int i = 0;; ++i) {
        next.Theme = "round-" + std::to_string(i);
        (void)store.saveConfigs(next);
      }
    }
    // Waits 1 to 40 ms, as random() % 40 gives 0 to 39, so the kill falls at a different stage of
    // a save from round to round.
    std::this_thread::sleep_for(std::chrono::milliseconds(1 + random() % 40));
    ::kill(child, SIGKILL);
    int status = 0;
    // Reaps the child before the load, so no save is still running while the file is checked.
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));

    auto loaded = store.loadConfigs();
    ASSERT_TRUE(loaded) << "round " << round << ": " << loaded.error().text();
    // The theme is not compared, since it depends on which save finished last. The 201 radius
    // presets are the same in each save, so a lower count would mean lost data.
    EXPECT_EQ(loaded->Radius.size(), big.Radius.size());
    EXPECT_EQ(loaded->Radius["r"].Secret, "shared-secret-DEF");
  }
}

}  // namespace
}  // namespace talvane
