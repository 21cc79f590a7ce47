// JSON nested far deeper than any preset reaches the preset store from the
// page, from an imported file or from the preset file itself: each is refused
// with a clear error, nothing is written, and the program goes on answering.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "backend/app.hpp"
#include "backend/presets/testing.hpp"

namespace talvane {
namespace {
using ::testing::HasSubstr;
using testing::LogCapture;
using testing::readText;
using testing::StoreTest;
using testing::writeText;

// Kept in one place because the tests match it inside longer messages and once, behind the
// operation's name, exactly.
const std::string kTooDeep = "invalid JSON: nested deeper than 512 levels";

// A depth of 2 gives [[]].
std::string nestedArrays(size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); }

// A depth of 2 gives {"a":{"a":null}}; the null in the middle adds no level.
std::string nestedObjects(size_t depth) {
  std::string text;
  for (size_t i = 0; i < depth; ++i) text += R"({"a":)";
  return text + "null" + std::string(depth, '}');
}

// A preset file whose radius preset "r" carries `extra` in an unknown member.
std::string presetFileWith(std::string_view extra) {
  // The extra text goes in unquoted, as JSON, and already sits inside three objects: the file,
  // "radius" and "r".
  return R"({"radius": {"r": {"host": "h", "extra": )" + std::string(extra) + "}}}";
}

class DeepInputTest : public StoreTest {
 protected:
  LogCapture quiet;
};

TEST_F(DeepInputTest, DeepPresetFileFailsClearlyAndIsKept) {
  for (const auto& extra : {nestedArrays(100000), nestedObjects(100000)}) {
    const std::string deep = presetFileWith(extra);
    writeText(file, deep);
    auto configs = app.presets.GetConfigs();
    ASSERT_FALSE(configs);
    EXPECT_THAT(configs.error().text(), HasSubstr(kTooDeep));
    // The preset being saved is harmless. The save fails because it has to read the existing file
    // first, and a file it cannot read must not be overwritten.
    auto saved = app.presets.SaveConfig("radius", "n", *json::parse("{}"));
    ASSERT_FALSE(saved);
    EXPECT_THAT(saved.error().text(), HasSubstr(kTooDeep));
    EXPECT_EQ(readText(file), deep) << "the file is never replaced";
  }
}

TEST_F(DeepInputTest, NestingOfASaneDepthStillLoads) {
  // With the three enclosing objects this makes 503 levels, just under the limit of 512.
  writeText(file, presetFileWith(nestedArrays(500)));
  auto configs = app.presets.GetConfigs();
  ASSERT_TRUE(configs) << configs.error().text();
  EXPECT_EQ(configs->Radius.at("r").Host, "h");
}

TEST_F(DeepInputTest, DeepImportIsRefusedAndStoresNothing) {
  // Puts a file in place first, so that a refused import can be shown to leave its bytes
  // unchanged.
  ASSERT_TRUE(app.presets.SetTheme("dark"));
  const std::string before = readText(file);
  for (const auto& extra : {nestedArrays(100000), nestedObjects(100000)}) {
    auto imported = app.presets.ImportConfigs(presetFileWith(extra));
    ASSERT_FALSE(imported);
    EXPECT_THAT(imported.error().text(), HasSubstr(kTooDeep));
    EXPECT_EQ(readText(file), before);
  }
  // The same kind of import at 503 levels passes, so the refusals above come from depth and not
  // from the unknown member.
  ASSERT_TRUE(app.presets.ImportConfigs(presetFileWith(nestedObjects(500))));
  EXPECT_EQ(app.presets.GetConfigs()->Radius.at("r").Host, "h");
}

TEST_F(DeepInputTest, DeepArgumentFromThePageIsRefusedAndTheBridgeKeepsAnswering) {
  bridge::Bridge bridge;
  bindOperations(app, bridge);
  for (const auto& preset : {nestedArrays(100000), nestedObjects(100000)}) {
    // The deep value is the third element of the argument list, so the call is refused while its
    // arguments are parsed, before the store is reached.
    auto saved = bridge.callText("SaveConfig", R"(["radius", "deep", )" + preset + "]");
    ASSERT_FALSE(saved);
    EXPECT_EQ(saved.error(), "SaveConfig: " + kTooDeep);
  }
  // No file was there to begin with, so its absence shows that neither refused call saved
  // anything.
  EXPECT_FALSE(std::filesystem::exists(file));
  // Uses the same bridge object again, to show that the refusals left it able to save and read.
  auto saved = bridge.callText("SaveConfig", R"(["radius", "r", {"host": "h"}])");
  ASSERT_TRUE(saved) << saved.error();
  auto configs = bridge.callText("GetConfigs", "[]");
  ASSERT_TRUE(configs) << configs.error();
  EXPECT_EQ((*configs)["radius"]["r"]["host"], "h");
}

}  // namespace
}  // namespace talvane
