// The preset and preference operations of App, as the interface calls them.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <thread>

#include "backend/app.hpp"
#include "backend/presets/testing.hpp"

namespace talvane {
namespace {
namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using testing::LogCapture;
using ::testing::MatchesRegex;
using ::testing::Not;
using testing::parse;
using testing::readText;
using ::testing::StartsWith;
using testing::statusOf;
using testing::StoreTest;
using testing::writeText;

// StoreTest supplies `app`, `file` and `dir`. A test that checks log lines declares its own
// LogCapture after the set-up, so that it holds just the lines logged from there on.
class StoreOpsTest : public StoreTest {
 protected:
  LogCapture quiet;  // progress lines of the set-up steps
  void save(const std::string& kind, const std::string& name, std::string_view preset) {
    // A failed ASSERT in a helper ends the helper, not the test that called it; the failure is
    // still recorded against the test.
    auto saved = app.presets.SaveConfig(kind, name, parse(preset));
    ASSERT_TRUE(saved) << saved.error().text();
  }
};

TEST_F(StoreOpsTest, WithoutAFileTheStoreIsEmpty) {
  auto configs = app.presets.GetConfigs();
  ASSERT_TRUE(configs);
  // Preferences at their defaults and an empty list of unreadable secrets are left out of the
  // JSON, so only the three maps remain.
  EXPECT_EQ(json::dump(json::toJson(*configs)), R"({"idp":{},"radius":{},"ciam":{}})");
  EXPECT_EQ(*app.presets.GetTheme(), "system");
  EXPECT_EQ(*app.presets.GetSidebarCollapsed(), false);
  EXPECT_EQ(*app.presets.ExportConfigs(),
            "{\n  \"idp\": {},\n  \"radius\": {},\n  \"ciam\": {}\n}");
  EXPECT_FALSE(fs::exists(file)) << "reading creates nothing";

  // The first change creates the file.
  save("ciam", "c", R"({"host": "h"})");
  EXPECT_TRUE(fs::exists(file));
}

TEST_F(StoreOpsTest, SaveConfigStoresAFreshRecordUnderTheName) {
  save("radius", "r", R"({"host": "10.0.0.1", "port": 1812, "secret": "s", "timeout": "5",
                          "retries": "3", "messageAuth": true})");
  save("radius", "r", R"({"host": "only-host"})");  // replaces the old one whole
  // A JSON null is accepted and gives a record of defaults.
  save("idp", "i", "null");
  // The member "unknown" is ignored, not refused.
  save("ciam", "c", R"({"clientId": "id", "unknown": 1})");
  save("idp", "r", R"({"timeout": "any text"})");  // the same name in another kind

  auto configs = app.presets.GetConfigs();
  ASSERT_TRUE(configs);
  // The second save carried only the host, so port 1812, the secret, both texts and messageAuth
  // must be back at their defaults.
  EXPECT_EQ(
      json::dump(json::toJson(configs->Radius["r"])),
      R"({"host":"only-host","port":0,"secret":"","timeout":"","retries":"","messageAuth":false})");
  EXPECT_EQ(json::dump(json::toJson(configs->Idp["i"])),
            R"({"host":"","realm":"","appId":"","appKey":"","timeout":""})");
  EXPECT_EQ(configs->Ciam["c"].ClientID, "id");
  EXPECT_EQ(configs->Idp["r"].Timeout, "any text");
}

TEST_F(StoreOpsTest, SaveConfigFailuresLeaveTheFileAsItWas) {
  // Gives the file some content, so that a failed save which changed or emptied it would show.
  save("radius", "kept", R"({"host": "h"})");
  const std::string before = readText(file);

  // The arguments of one call, the error it must return and the exact log lines in order. The
  // first line comes before any check, so it appears even for an empty name or an unknown kind.
  struct Case {
    std::string kind, name, preset, error;
    std::vector<std::string> logs;
  } cases[] = {
      {"radius",
       "",
       R"({"host": "x"})",
       "name is required",
       {"[SaveConfig] type=radius name=", "[SaveConfig] error: name is empty"}},
      {"IDP",
       "n",
       R"({"host": "x"})",
       "type must be 'idp', 'radius', or 'ciam'",
       {"[SaveConfig] type=IDP name=n", "[SaveConfig] error: unknown type \"IDP\""}},
      {"radius",
       "n",
       R"({"port": "1812"})",
       R"(json: cannot unmarshal string into value for field "port" of type int64)",
       {"[SaveConfig] type=radius name=n",
        R"([SaveConfig] error unmarshalling radius config: json: cannot unmarshal string into value for field "port" of type int64)"}},
      {"ciam",
       "n",
       R"("a text")",
       "json: cannot unmarshal string into value of type object",
       {"[SaveConfig] type=ciam name=n",
        "[SaveConfig] error unmarshalling ciam config: json: cannot unmarshal string into value "
        "of type object"}},
      {"idp",
       "n",
       R"({"appKey": 7})",
       R"(json: cannot unmarshal number into value for field "appKey" of type string)",
       {"[SaveConfig] type=idp name=n",
        R"([SaveConfig] error unmarshalling idp config: json: cannot unmarshal number into value for field "appKey" of type string)"}},
  };
  for (const auto& c : cases) {
    // A fresh capture for each case, so that the lines of the cases before do not count.
    LogCapture logs;
    auto saved = app.presets.SaveConfig(c.kind, c.name, parse(c.preset));
    ASSERT_FALSE(saved) << c.kind << "/" << c.name;
    EXPECT_EQ(saved.error().text(), c.error);
    EXPECT_EQ(logs.messages(), c.logs);
    // The wrong types are found inside the update, after the file was loaded, so this also checks
    // that an error from the callback changes nothing on disk.
    EXPECT_EQ(readText(file), before);
  }
}

TEST_F(StoreOpsTest, SaveConfigLogsItsProgressWithoutContent) {
  LogCapture logs;
  save("ciam", "prod", R"({"host": "h", "clientSecret": "cs-123"})");
  // ElementsAre wants exactly these two lines: a further one, or one that quotes the host or the
  // secret, fails the test.
  EXPECT_THAT(logs.messages(),
              ElementsAre("[SaveConfig] type=ciam name=prod", "[SaveConfig] success: ciam/prod"));
}

TEST_F(StoreOpsTest, SaveConfigFailingToWriteLogsAndFails) {
  LogCapture logs;
  Status saved;
  {
    // Makes the write fail with "file too large". The block ends the limit before the checks run,
    // so that it covers the save alone.
    testing::WriteLimit full(4);
    saved = app.presets.SaveConfig("idp", "i", parse("{}"));
  }
  ASSERT_FALSE(saved);
  const std::string error = saved.error().text();
  // The new content goes to a temporary file beside the preset file first. Its name ends in six
  // varying characters, hence a pattern and not a fixed text.
  EXPECT_THAT(error,
              MatchesRegex("write " + file.string() + "\\.tmp-[A-Za-z0-9]{6}: file too large"));
  EXPECT_THAT(logs.messages(), ElementsAre("[SaveConfig] type=idp name=i",
                                           "[SaveConfig] error saving to disk: " + error));
}

TEST_F(StoreOpsTest, DeleteConfigRemovesOnePreset) {
  save("radius", "a", R"({"host": "a"})");
  save("radius", "b", R"({"host": "b"})");
  // The same name under another kind, which the deletion below must leave alone.
  save("ciam", "a", R"({"host": "a"})");
  LogCapture logs;

  ASSERT_TRUE(app.presets.DeleteConfig("radius", "a"));
  auto configs = app.presets.GetConfigs();
  EXPECT_FALSE(configs->Radius.contains("a"));
  EXPECT_TRUE(configs->Radius.contains("b"));
  EXPECT_TRUE(configs->Ciam.contains("a"));

  // A name that is not stored: the file is written again with the same content.
  std::string before = readText(file);
  fs::remove(file);
  writeText(file, before);
  auto written = fs::last_write_time(file);
  // Without a pause the rewrite could get the same time stamp as the write above, and the
  // comparison of times below would fail by chance.
  std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_TRUE(app.presets.DeleteConfig("idp", "missing"));
  EXPECT_EQ(readText(file), before);
  // Same content but a new time: deleting an absent name still goes through the whole read and
  // write.
  EXPECT_NE(fs::last_write_time(file), written);

  // The capital R makes this an unknown kind, as the spelling must match exactly. The error has to
  // come back without "b" being removed.
  auto unknown = app.presets.DeleteConfig("Radius", "b");
  ASSERT_FALSE(unknown);
  EXPECT_EQ(unknown.error().text(), "type must be 'idp', 'radius', or 'ciam'");
  EXPECT_TRUE(app.presets.GetConfigs()->Radius.contains("b"));
  // Unlike SaveConfig, DeleteConfig logs nothing, whether it succeeds or fails.
  EXPECT_TRUE(logs.messages().empty());
}

TEST_F(StoreOpsTest, DeleteConfigReachesOnlyTheNamedKind) {
  for (const char* kind : {"idp", "radius", "ciam"}) save(kind, "x", "{}");
  // Tells from a fresh read whether "x" is present in idp, radius and ciam, in that order. Each
  // deletion below must turn exactly one of the three flags to false.
  auto names = [this] {
    auto configs = app.presets.GetConfigs();
    return std::vector<bool>{configs->Idp.contains("x"), configs->Radius.contains("x"),
                             configs->Ciam.contains("x")};
  };
  ASSERT_TRUE(app.presets.DeleteConfig("ciam", "x"));
  EXPECT_EQ(names(), (std::vector<bool>{true, true, false}));
  ASSERT_TRUE(app.presets.DeleteConfig("idp", "x"));
  EXPECT_EQ(names(), (std::vector<bool>{false, true, false}));
  ASSERT_TRUE(app.presets.DeleteConfig("radius", "x"));
  EXPECT_EQ(names(), (std::vector<bool>{false, false, false}));
}

TEST_F(StoreOpsTest, ExportGivesTheFileLayoutWithPlainSecrets) {
  save("radius", "r<1>", R"({"host": "h", "port": 1812, "secret": "s&cret"})");
  ASSERT_TRUE(app.presets.SetTheme("dark"));
  auto exported = app.presets.ExportConfigs();
  ASSERT_TRUE(exported);
  // Only the theme was set, so the sidebar state and the window size do not appear.
  EXPECT_EQ(*exported, R"({
  "idp": {},
  "radius": {
    "r\u003c1\u003e": {
      "host": "h",
      "port": 1812,
      "secret": "s\u0026cret",
      "timeout": "",
      "retries": "",
      "messageAuth": false
    }
  },
  "ciam": {},
  "theme": "dark"
})");
  // The export holds the plain secret but the file must not. The search uses the escaped form,
  // since that is how the secret would stand in the file.
  EXPECT_THAT(readText(file), Not(HasSubstr("s\\u0026cret")));
}

TEST_F(StoreOpsTest, ImportMergesPresetsByName) {
  save("radius", "replaced", R"({"host": "old", "port": 1, "secret": "old-secret"})");
  save("radius", "kept", R"({"host": "kept"})");
  // The stored preferences differ from those in the imported text below, so a value taken over by
  // mistake would show.
  ASSERT_TRUE(app.presets.SetTheme("light"));
  ASSERT_TRUE(app.presets.SetWindowSize(1600, 900));

  // A null in place of a kind's map counts as no presets, not as an error.
  ASSERT_TRUE(app.presets.ImportConfigs(R"({
    "radius": {"replaced": {"host": "new"}, "added": {"host": "added", "secret": "x"}},
    "idp": null,
    "theme": "dark", "sidebarCollapsed": true, "windowWidth": 1, "windowHeight": 2})"));

  auto configs = app.presets.GetConfigs();
  ASSERT_TRUE(configs);
  EXPECT_EQ(configs->Radius["replaced"].Host, "new");
  // An import replaces a preset whole, as a save does: port 1 and "old-secret" do not live on
  // under the new host. The old secret could be opened, so the empty one clears it.
  EXPECT_EQ(configs->Radius["replaced"].Port, 0);
  EXPECT_EQ(configs->Radius["replaced"].Secret, "");
  EXPECT_EQ(configs->Radius["kept"].Host, "kept");
  EXPECT_EQ(configs->Radius["added"].Secret, "x");
  EXPECT_EQ(configs->Theme, "light");
  EXPECT_FALSE(configs->SidebarCollapsed);
  EXPECT_EQ(configs->WindowWidth, 1600);
  EXPECT_EQ(configs->WindowHeight, 900);
}

TEST_F(StoreOpsTest, ImportOfAnEmptyObjectOnlyRewritesTheLayout) {
  // Written by hand: on one line, without the "idp" and "ciam" maps and with a member the record
  // does not know.
  writeText(file, R"({"theme":"dark","radius":{"r":{"host":"h","extra":1}}})");
  ASSERT_TRUE(app.presets.ImportConfigs("{}"));
  // The file is rebuilt from the parsed record, so "extra" is gone, the missing maps and members
  // appear with their defaults, and the theme stays.
  EXPECT_EQ(readText(file), R"({
  "idp": {},
  "radius": {
    "r": {
      "host": "h",
      "port": 0,
      "secret": "",
      "timeout": "",
      "retries": "",
      "messageAuth": false
    }
  },
  "ciam": {},
  "theme": "dark"
})");
}

TEST_F(StoreOpsTest, ImportOfABadTextFailsWithoutReadingTheFile) {
  writeText(file, "damaged");  // would fail the load, were it read
  auto imported = app.presets.ImportConfigs("not json");
  ASSERT_FALSE(imported);
  EXPECT_THAT(imported.error().text(), StartsWith("invalid config file: invalid JSON: "));

  // This text is valid JSON and fails a step later, where the port must be a number. Both steps
  // come before the update, so the damaged file does not matter.
  imported = app.presets.ImportConfigs(R"({"ciam": {"c": {"port": "443"}}})");
  ASSERT_FALSE(imported);
  EXPECT_THAT(imported.error().text(), StartsWith("invalid config file: json: cannot unmarshal"));
  EXPECT_EQ(readText(file), "damaged");
}

TEST_F(StoreOpsTest, ImportOfThePresetFileItselfOpensItsSecrets) {
  save("idp", "i", R"({"host": "h", "appKey": "k-123"})");
  // The raw file text, in which the application key is sealed.
  std::string copy = readText(file);
  // Removes the stored preset, so that the key found at the end can only come from the import.
  ASSERT_TRUE(app.presets.DeleteConfig("idp", "i"));

  ASSERT_TRUE(app.presets.ImportConfigs(copy));
  // Had the import taken the sealed text for a plain secret, that text would come back here in
  // place of "k-123".
  EXPECT_EQ(app.presets.GetConfigs()->Idp["i"].AppKey, "k-123");
}

TEST_F(StoreOpsTest, PreferencesAreStoredAsGiven) {
  ASSERT_TRUE(app.presets.SetTheme("<dark>"));
  ASSERT_TRUE(app.presets.SetSidebarCollapsed(true));
  // Sizes are not checked for range, so the negative width must come back as -5.
  ASSERT_TRUE(app.presets.SetWindowSize(-5, 900));
  EXPECT_EQ(*app.presets.GetTheme(), "<dark>");
  EXPECT_TRUE(*app.presets.GetSidebarCollapsed());
  EXPECT_THAT(readText(file), HasSubstr(R"("theme": "\u003cdark\u003e")"));
  EXPECT_EQ(app.presets.GetConfigs()->WindowWidth, -5);

  // "", false and 0 are the defaults, which the file leaves out: setting all of them brings it
  // back to three empty maps.
  ASSERT_TRUE(app.presets.SetTheme(""));
  ASSERT_TRUE(app.presets.SetSidebarCollapsed(false));
  ASSERT_TRUE(app.presets.SetWindowSize(0, 0));
  EXPECT_EQ(*app.presets.GetTheme(), "system");
  EXPECT_FALSE(*app.presets.GetSidebarCollapsed());
  EXPECT_EQ(readText(file), "{\n  \"idp\": {},\n  \"radius\": {},\n  \"ciam\": {}\n}");
}

TEST_F(StoreOpsTest, CiamPresetIsLookedUpByName) {
  save("ciam", "prod", R"({"host": "ciam.example", "port": 443, "clientSecret": "cs"})");
  LogCapture logs;
  auto preset = app.presets.ciamPreset("prod");
  ASSERT_TRUE(preset);
  EXPECT_EQ(preset->Host, "ciam.example");
  EXPECT_EQ(preset->ClientSecret, "cs");

  // The quote inside the name shows that the error text escapes it: pr"od is printed as "pr\"od".
  auto missing = app.presets.ciamPreset("pr\"od");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().text(), R"(ciam preset "pr\"od" not found)");
  EXPECT_TRUE(logs.messages().empty());
}

TEST_F(StoreOpsTest, DamagedFileFailsEveryOperationAndIsNeverReplaced) {
  // The text breaks off inside the secret, so the place where the reader stops, and which its
  // error may quote, is the secret itself.
  const std::string damaged = R"({"radius": {"r": {"host": "h", "secret": "plain-secret)";
  writeText(file, damaged);
  // Taken from a direct load; every operation below must pass on this same text unchanged.
  std::string loadError = app.configs.loadConfigs().error().text();
  EXPECT_THAT(loadError, StartsWith("preset file " + file.string() + ": invalid JSON: "));

  // statusOf reduces a Result to its Status, so that readers and writers fit in one list.
  // ImportConfigs gets a valid text here, so that it reaches the damaged file.
  std::vector<std::pair<const char*, std::function<Status()>>> operations = {
      {"GetConfigs", [&] { return statusOf(app.presets.GetConfigs()); }},
      {"SaveConfig", [&] { return app.presets.SaveConfig("radius", "n", parse("{}")); }},
      {"DeleteConfig", [&] { return app.presets.DeleteConfig("radius", "r"); }},
      {"ExportConfigs", [&] { return statusOf(app.presets.ExportConfigs()); }},
      {"ImportConfigs", [&] { return app.presets.ImportConfigs("{}"); }},
      {"GetTheme", [&] { return statusOf(app.presets.GetTheme()); }},
      {"SetTheme", [&] { return app.presets.SetTheme("dark"); }},
      {"GetSidebarCollapsed", [&] { return statusOf(app.presets.GetSidebarCollapsed()); }},
      {"SetSidebarCollapsed", [&] { return app.presets.SetSidebarCollapsed(true); }},
      {"SetWindowSize", [&] { return app.presets.SetWindowSize(1, 1); }},
      {"ciamPreset", [&] { return statusOf(app.presets.ciamPreset("c")); }},
  };
  LogCapture logs;
  for (const auto& [name, operation] : operations) {
    auto status = operation();
    ASSERT_FALSE(status) << name;
    EXPECT_EQ(status.error().text(), loadError) << name;
    // Checked after each operation: a writer that took the unreadable file for an empty one would
    // replace it and lose the presets in it.
    EXPECT_EQ(readText(file), damaged) << name;
  }
  // Of all the operations in the list only SaveConfig logs. Its second line is matched by its
  // start alone, because the quoted input is cut from the logged text.
  EXPECT_THAT(logs.messages(), ElementsAre("[SaveConfig] type=radius name=n",
                                           StartsWith("[SaveConfig] error loading configs: ")));
  for (const auto& line : logs.messages()) EXPECT_THAT(line, Not(HasSubstr("plain-secret")));
}

TEST_F(StoreOpsTest, ConcurrentSavesLoseNothing) {
  constexpr int kThreads = 8;
  constexpr int kSavesEach = 15;
  LogCapture logs;
  std::vector<std::thread> threads;
  // One counter for each thread, so that no two threads write to the same element and no lock is
  // needed.
  std::vector<int> failures(kThreads);
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kSavesEach; ++i) {
        std::string name = std::to_string(t) + "-" + std::to_string(i);
        // Spreads the names over the kinds by i % 3. For example 13 % 3 is 1, so "7-13" goes to
        // radius, where the last check looks for it.
        const char* kind = (i % 3 == 0) ? "idp" : (i % 3 == 1) ? "radius" : "ciam";
        if (!app.presets.SaveConfig(kind, name, parse(R"({"host": ")" + name + R"("})")))
          ++failures[t];
      }
    });
  }
  for (auto& thread : threads) thread.join();
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(failures[t], 0) << "thread " << t;

  auto configs = app.presets.GetConfigs();
  ASSERT_TRUE(configs);
  // Every name is unique, so 8 threads with 15 saves each must leave 120 presets. A smaller sum
  // means that one writer put back a file read before another's save.
  EXPECT_EQ(configs->Idp.size() + configs->Radius.size() + configs->Ciam.size(),
            size_t(kThreads * kSavesEach));
  EXPECT_EQ(configs->Radius["7-13"].Host, "7-13");
}

// Every writer reads and writes under the one lock: a writer that let go of it
// between its read and its write would put back a file without the presets
// saved meanwhile.
TEST_F(StoreOpsTest, WritersRacingSaveConfigLoseNoPreset) {
  constexpr int kSaves = 40;
  constexpr int kOtherWrites = 40;
  // Only the first DeleteConfig call finds this preset; the later ones change nothing but still
  // rewrite the file, which keeps them in the race.
  save("radius", "doomed", R"({"host": "x"})");
  std::vector<std::function<Status(int)>> writers = {
      [this](int i) { return app.presets.SetTheme(i % 2 ? "dark" : "light"); },
      [this](int i) { return app.presets.SetSidebarCollapsed(i % 2 == 0); },
      [this](int i) { return app.presets.SetWindowSize(800 + i, 600 + i); },
      [this](int) { return app.presets.DeleteConfig("radius", "doomed"); },
      [this](int i) {
        // Gives "imported-0" to "imported-39", so each round adds one idp preset and a lost import
        // shows in the count.
        return app.presets.ImportConfigs(R"({"idp": {"imported-)" + std::to_string(i) +
                                         R"(": {"host": "h"}}})");
      },
  };
  // Shared by all the threads, hence atomic.
  std::atomic<int> failures = 0;
  std::vector<std::thread> threads;
  for (int t = 0; t < 2; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kSaves; ++i) {
        const std::string name = std::to_string(t) + "-" + std::to_string(i);
        if (!app.presets.SaveConfig("ciam", name, parse(R"({"host": "h"})"))) ++failures;
      }
    });
  }
  for (auto& writer : writers) {
    // Captured by reference, `writer` names the element in `writers` itself, so the vector must
    // stay as it is until the threads are joined.
    threads.emplace_back([&] {
      for (int i = 0; i < kOtherWrites; ++i) {
        if (!writer(i)) ++failures;
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(failures, 0);

  auto configs = app.presets.GetConfigs();
  ASSERT_TRUE(configs);
  // Two threads with 40 saves each give 80 ciam presets; the single import thread gives 40 idp
  // presets.
  EXPECT_EQ(configs->Ciam.size(), size_t(2 * kSaves));
  EXPECT_EQ(configs->Idp.size(), size_t(kOtherWrites));
  EXPECT_FALSE(configs->Radius.contains("doomed"));
  // Only one writer sets the theme and one the window size, so an empty theme or a zero width
  // would mean that an older state of the file was put back.
  EXPECT_FALSE(configs->Theme.empty());
  EXPECT_GT(configs->WindowWidth, 0);
}

// Two programs on one preset file (two windows, or a window and a test
// bridge): each read-change-write waits for the other's.
TEST_F(StoreOpsTest, TwoProcessesSavingToOneFileLoseNothing) {
  constexpr int kSavesEach = 150;
  // The children must use the same key as `app`, or the secrets they save could not be opened in
  // the checks at the end.
  const fs::path keyFile = dir.path() / "keys" / "protection.key";
  save("radius", "seed", R"({"secret": "s"})");  // creates the key before the children start
  std::vector<pid_t> children;
  for (int child = 0; child < 2; ++child) {
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      // Built after the fork, so each child has a store of its own and only the files on disk tie
      // the processes together.
      App own(file, std::make_shared<platform::KeyFileProtector>(keyFile));
      // A failed check in a child would not reach the parent's test result, so failures are
      // counted and passed on as the exit status. _exit leaves without running the destructors and
      // exit handlers inherited from the parent.
      int failures = 0;
      for (int i = 0; i < kSavesEach; ++i) {
        const std::string name = std::to_string(child) + "-" + std::to_string(i);
        if (!own.presets.SaveConfig("radius", name, parse(R"({"secret": "x"})"))) ++failures;
      }
      ::_exit(failures == 0 ? 0 : 1);
    }
    children.push_back(pid);
  }
  // Reads while the children write: each load must find a complete file, either the old or the new
  // one, never a half-written one.
  int unparsable = 0;
  for (int i = 0; i < 200; ++i) {
    if (!app.configs.loadConfigs()) ++unparsable;
  }
  for (pid_t pid : children) {
    int status = 0;
    ::waitpid(pid, &status, 0);
    // The status must be that of a normal exit with 0; a child ended by a signal fails here too.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "every save was acknowledged";
  }
  EXPECT_EQ(unparsable, 0);
  auto configs = app.presets.GetConfigs();
  ASSERT_TRUE(configs) << configs.error().text();
  // 150 saves from each of two children and the seed make 301 presets.
  EXPECT_EQ(configs->Radius.size(), size_t(2 * kSavesEach + 1));
  // The last preset of the second child; its secret must open with the parent's key.
  EXPECT_EQ(configs->Radius["1-149"].Secret, "x");
  // Each write goes through a temporary file, and none may be left behind.
  EXPECT_THAT(testing::temporaryLeftovers(file), ::testing::IsEmpty());
}

TEST_F(StoreOpsTest, NoLogLineCarriesASecretOrPresetContent) {
  LogCapture logs;
  // The values carry different numbers, so a failing check tells which preset or call leaked.
  save("idp", "i", R"({"host": "idp-host-1", "appKey": "app-key-2"})");
  save("radius", "r", R"({"host": "radius-host-3", "secret": "shared-4"})");
  save("ciam", "c", R"({"host": "ciam-host-5", "clientId": "id-6", "clientSecret": "cs-7"})");
  (void)app.presets.SaveConfig("radius", "bad", parse(R"({"secret": "shared-8", "port": "x"})"));
  (void)app.presets.SaveConfig("other", "bad", parse(R"({"secret": "shared-9"})"));
  (void)app.presets.ImportConfigs(R"({"radius": {"x": {"secret": "shared-10"}}})");
  (void)app.presets.ExportConfigs();
  (void)app.presets.ciamPreset("c");
  // Breaks off inside a secret, so that the load error of the next SaveConfig arises right at that
  // text.
  writeText(file, R"({"radius": {"r": {"secret": "shared-11)");
  (void)app.presets.SaveConfig("radius", "after-damage", parse("{}"));

  // Without this the loop below would pass on an empty log.
  ASSERT_FALSE(logs.messages().empty());
  for (const auto& line : logs.messages()) {
    for (const char* content :
         {"idp-host-1", "app-key-2", "radius-host-3", "shared-4", "ciam-host-5", "id-6", "cs-7",
          "shared-8", "shared-9", "shared-10", "shared-11"}) {
      EXPECT_THAT(line, Not(HasSubstr(content)));
    }
  }
}

}  // namespace
}  // namespace talvane

namespace talvane {
namespace {

// ---- sealed secrets this user's key cannot open ----

class LostKeyTest : public StoreOpsTest {
 protected:
  // The key file that `app` seals with. Tests delete or overwrite it and then build a second App,
  // which can no longer open what `app` sealed.
  fs::path keyFile = dir.path() / "keys" / "protection.key";

  // Stores one preset with a secret for each kind, and "other" without one, which a test can
  // delete without touching a sealed value.
  void SetUp() override {
    save("idp", "i", R"({"host": "idp", "appKey": "app-key-1"})");
    save("radius", "r", R"({"host": "radius", "secret": "shared-2"})");
    save("ciam", "c", R"({"host": "ciam", "clientSecret": "client-3"})");
    save("radius", "other", R"({"host": "x"})");
  }

  // The sealed texts as the file holds them.
  std::vector<std::string> sealedValues() {
    // Read straight from the file, since the store would open the values. The order is idp,
    // radius, ciam, so index 1 is the radius secret.
    auto text = json::parse(readText(file));
    return {(*text)["idp"]["i"]["appKey"], (*text)["radius"]["r"]["secret"],
            (*text)["ciam"]["c"]["clientSecret"]};
  }
};

TEST_F(LostKeyTest, SealedValuesSurviveEveryWriteWhenTheKeyCannotOpenThem) {
  const std::vector<std::string> before = sealedValues();
  // Three ways to lose the key: no file, a file with other bytes, and one that is too short.
  const std::pair<const char*, std::function<void()>> damages[] = {
      {"deleted", [&] { fs::remove(keyFile); }},
      {"random bytes", [&] { writeText(keyFile, std::string(32, '\x5a')); }},
      {"truncated", [&] { writeText(keyFile, "abc"); }},
  };
  // The rounds share one preset file. "other" is gone after the first, and deleting it again still
  // succeeds, so the later rounds make the same writes.
  for (const auto& [what, damage] : damages) {
    SCOPED_TRACE(what);
    damage();
    // A fresh start: nothing of the old key is left in memory.
    App restarted(file, std::make_shared<platform::KeyFileProtector>(keyFile));
    ASSERT_TRUE(restarted.presets.SetTheme("dark"));
    ASSERT_TRUE(restarted.presets.DeleteConfig("radius", "other"));
    ASSERT_TRUE(restarted.presets.SaveConfig("idp", "new", parse(R"({"host": "n"})")));
    ASSERT_TRUE(restarted.presets.SetWindowSize(900, 700));
    // Compared with the texts from before the first damage, so a write that emptied or sealed anew
    // what it could not open fails in any round.
    EXPECT_EQ(sealedValues(), before);

    auto view = restarted.presets.GetConfigs();
    ASSERT_TRUE(view) << view.error().text();
    // An unreadable secret is shown empty, which alone looks like a preset without one; the list
    // checked next tells the two apart.
    EXPECT_EQ(view->Radius["r"].Secret, "");
    EXPECT_EQ(view->UnreadableSecrets, (std::map<std::string, std::vector<std::string>>{
                                           {"ciam", {"c"}}, {"idp", {"i"}}, {"radius", {"r"}}}));
    // A lookup by name refuses such a preset, although GetConfigs still shows it with an empty
    // secret.
    auto ciam = restarted.presets.ciamPreset("c");
    ASSERT_FALSE(ciam) << "a test must not run with an empty secret";
    EXPECT_EQ(
        ciam.error().text(),
        R"(the client secret of ciam preset "c" cannot be read (secret unreadable: enter it again))");
  }
}

TEST_F(LostKeyTest, ANewSecretReplacesAnUnreadableOne) {
  fs::remove(keyFile);
  App restarted(file, std::make_shared<platform::KeyFileProtector>(keyFile));
  // The old key is gone, so the new secret has to be sealed with another one and must open again
  // in the read below.
  ASSERT_TRUE(restarted.presets.SaveConfig("radius", "r", parse(R"({"secret": "typed-again"})")));
  auto view = restarted.presets.GetConfigs();
  ASSERT_TRUE(view);
  EXPECT_EQ(view->Radius["r"].Secret, "typed-again");
  // The preset leaves the list once its secret can be opened again.
  EXPECT_FALSE(view->UnreadableSecrets.contains("radius"));
  EXPECT_EQ(json::dump(json::toJson(*view)).find("unreadableSecrets\":{\"radius"),
            std::string::npos);
}

TEST_F(LostKeyTest, ImportOfAnotherKeysSealedValueIsRefusedForThatPresetOnly) {
  // Has its own key file, so what it seals carries the sealed mark but cannot be opened with the
  // key of `app`.
  auto stranger = std::make_shared<platform::KeyFileProtector>(dir.path() / "stranger.key");
  const std::string foreign = *stranger->protect("their-secret");
  // "r" also exists in the store and brings the foreign secret along with a new host; "fresh" has
  // no secret, so nothing stands in the way of importing it.
  auto imported = app.presets.ImportConfigs(R"({"radius": {"r": {"host": "theirs", "secret": ")" +
                                            foreign + R"("}, "fresh": {"host": "f"}}})");
  // The import counts as failed because one preset was refused, although "fresh" has been written.
  ASSERT_FALSE(imported);
  EXPECT_EQ(imported.error().text(),
            "not imported, their secret was sealed by another user's key or machine: "
            R"(radius "r"; the other presets were imported)");
  auto view = app.presets.GetConfigs();
  ASSERT_TRUE(view);
  EXPECT_EQ(view->Radius["r"].Host, "radius") << "the stored preset stays";
  // Refusing drops the whole imported preset: neither its host nor an empty secret may reach the
  // stored one.
  EXPECT_EQ(view->Radius["r"].Secret, "shared-2");
  EXPECT_EQ(view->Radius["fresh"].Host, "f");
}

TEST_F(LostKeyTest, AnEmptySecretKeepsOnlyAnUnreadableStoredOne) {
  const std::vector<std::string> before = sealedValues();
  fs::remove(keyFile);
  App restarted(file, std::make_shared<platform::KeyFileProtector>(keyFile));
  // The page shows the unreadable secret empty; saving the preset's other
  // members must not erase it.
  ASSERT_TRUE(restarted.presets.SaveConfig("radius", "r", parse(R"({"host": "moved"})")));
  // Index 1 is the radius secret. It must be the same sealed text as before, while the host next
  // to it has changed.
  EXPECT_EQ(sealedValues()[1], before[1]);
  EXPECT_EQ(restarted.presets.GetConfigs()->Radius["r"].Host, "moved");

  // A secret this key opens is the user's to clear.
  ASSERT_TRUE(app.presets.SaveConfig("radius", "fresh", parse(R"({"secret": "s"})")));
  ASSERT_TRUE(app.presets.SaveConfig("radius", "fresh", parse(R"({"secret": ""})")));
  EXPECT_EQ(app.presets.GetConfigs()->Radius["fresh"].Secret, "");
  // Looks at the raw file: a cleared secret is stored as an empty text, not as a sealed one.
  EXPECT_EQ((*json::parse(readText(file)))["radius"]["fresh"]["secret"], "");
}

// Counts the values opened, to show which operations decrypt secrets.
class CountingProtector : public platform::DataProtector {
 public:
  explicit CountingProtector(std::filesystem::path key) : inner_(std::move(key)) {}
  Result<std::string> protect(std::string_view plain) override { return inner_.protect(plain); }
  Result<std::string> unprotect(std::string_view sealed) override {
    // Counted before the call, so an attempt that fails counts as well.
    ++opened;
    return inner_.unprotect(sealed);
  }
  bool isProtected(std::string_view text) const override { return inner_.isProtected(text); }
  // A plain int, as the test uses it from a single thread; it is set back to 0 before each case.
  int opened = 0;

 private:
  platform::KeyFileProtector inner_;
};

TEST_F(StoreOpsTest, SecretsAreOpenedOnlyWhereAPlainValueIsNeeded) {
  auto counting = std::make_shared<CountingProtector>(dir.path() / "keys" / "protection.key");
  App counted(file, counting);
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(counted.presets.SaveConfig("ciam", fmt::format("c{}", i),
                                           parse(R"({"host": "h", "clientSecret": "cs"})")));
  }
  ASSERT_TRUE(counted.presets.SaveConfig("radius", "r", parse(R"({"secret": "s"})")));
  const std::string sealedFile = readText(file);
  // Four presets with secrets have been saved by now. Sealing them must not require opening any.
  EXPECT_EQ(counting->opened, 0);

  struct Case {
    const char* what;
    std::function<bool()> run;
    int opened;
  };
  // The file holds four secrets, three under ciam and one under radius. The SaveConfig case adds a
  // preset without a secret, so the full reads after it still open four, and ciamPreset opens only
  // its own.
  const Case cases[] = {
      {"start-up read",
       [&] { return counted.configs.loadConfigs(nullptr, Secrets::Sealed).has_value(); }, 0},
      {"GetTheme", [&] { return counted.presets.GetTheme().has_value(); }, 0},
      {"GetSidebarCollapsed", [&] { return counted.presets.GetSidebarCollapsed().has_value(); }, 0},
      {"SetWindowSize", [&] { return bool(counted.presets.SetWindowSize(1, 2)); }, 0},
      {"DeleteConfig", [&] { return bool(counted.presets.DeleteConfig("idp", "none")); }, 0},
      {"SaveConfig", [&] { return bool(counted.presets.SaveConfig("idp", "i", parse("{}"))); }, 0},
      {"ciamPreset", [&] { return counted.presets.ciamPreset("c1").has_value(); }, 1},
      {"GetConfigs", [&] { return counted.presets.GetConfigs().has_value(); }, 4},
      {"ExportConfigs", [&] { return counted.presets.ExportConfigs().has_value(); }, 4},
  };
  for (const auto& c : cases) {
    counting->opened = 0;
    EXPECT_TRUE(c.run()) << c.what;
    EXPECT_EQ(counting->opened, c.opened) << c.what;
  }
  // Writes leave the stored secrets' sealed texts as they were.
  auto before = *json::parse(sealedFile);
  auto after = *json::parse(readText(file));
  // SetWindowSize, DeleteConfig and SaveConfig have rewritten the file since the first copy was
  // taken. "idp" is not compared, because the SaveConfig case added a preset there.
  EXPECT_EQ(after["ciam"], before["ciam"]);
  EXPECT_EQ(after["radius"], before["radius"]);
}

TEST_F(StoreOpsTest, EveryNewSecretIsSealedWhateverItLooksLike) {
  // A plain value carrying the sealed mark must not pass for sealed.
  const std::string lookalike = "protected:v1:not-really";
  // Were the mark enough to pass for sealed, this text would be stored as it stands and could not
  // be opened later.
  save("radius", "typed", R"({"secret": ")" + lookalike + R"("})");
  ASSERT_TRUE(app.presets.ImportConfigs(R"({"idp": {"i": {"appKey": "imported-key"}}})"));
  // A file written by hand may hold plain secrets: the next write seals them.
  std::string text = readText(file);
  auto edited = *json::parse(text);
  // Put into the JSON directly, past the store, so the secret stands in the file as plain text
  // until the next write.
  edited["ciam"]["hand"] = {{"clientSecret", "hand-written"}};
  writeText(file, edited.dump());
  // Changes a preference only, yet the write that follows must seal the plain secret too.
  ASSERT_TRUE(app.presets.SetTheme("dark"));

  text = readText(file);
  // Looks for "not-really" without the mark before it, because the mark also stands in the file as
  // part of properly sealed values.
  for (const char* plain : {"not-really", "imported-key", "hand-written"}) {
    EXPECT_THAT(text, Not(HasSubstr(plain))) << plain;
  }
  auto view = app.presets.GetConfigs();
  ASSERT_TRUE(view);
  // The look-alike must come back whole, mark included: it was sealed as an ordinary secret and
  // opened once.
  EXPECT_EQ(view->Radius["typed"].Secret, lookalike);
  EXPECT_EQ(view->Idp["i"].AppKey, "imported-key");
  EXPECT_EQ(view->Ciam["hand"].ClientSecret, "hand-written");
  EXPECT_TRUE(view->UnreadableSecrets.empty());
}

TEST_F(StoreOpsTest, GetConfigsReportsNoUnreadableSecretsWhenAllOpen) {
  save("radius", "r", R"({"secret": "s"})");
  auto view = app.presets.GetConfigs();
  ASSERT_TRUE(view);
  EXPECT_TRUE(view->UnreadableSecrets.empty());
  // An empty list is left out of the JSON altogether, not written as an empty object.
  EXPECT_FALSE(json::toJson(*view).contains("unreadableSecrets"));
}

}  // namespace
}  // namespace talvane
