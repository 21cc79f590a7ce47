// libFuzzer target for the preset file's JSON: any text at the file's place
// either reads or fails with an error text; what reads is written again in
// the file layout and reads back to the same record; an import of the text
// merges it or fails with a text, and leaves a file that reads.
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string_view>

#include "backend/presets/config_store.hpp"
#include "backend/presets/preset_operations.hpp"

using namespace talvane;

namespace {

// Seals by a mark before the text, and cannot open a value that holds
// "locked": the paths of a secret another key sealed are fuzzed too.
class MarkProtector final : public platform::DataProtector {
 public:
  Result<std::string> protect(std::string_view plain) override {
    return std::string(kMark) + std::string(plain);
  }
  Result<std::string> unprotect(std::string_view sealed) override {
    sealed.remove_prefix(kMark.size());
    if (sealed.find("locked") != std::string_view::npos) return fail("sealed with another key");
    return std::string(sealed);
  }
  bool isProtected(std::string_view text) const override { return text.starts_with(kMark); }

 private:
  static constexpr std::string_view kMark = "sealed:";
};

// A folder of its own, in memory when the system offers one, removed at exit
// (the path lives on past the statics, for the exit handler).
const std::filesystem::path& presetFile() {
  static const auto* const file = [] {
    std::string folder = (std::filesystem::exists("/dev/shm") ? "/dev/shm" : "/tmp") +
                         std::string("/talvane-fuzz-XXXXXX");
    if (::mkdtemp(folder.data()) == nullptr) std::abort();
    return new std::filesystem::path(std::filesystem::path(folder) / "configurations.json");
  }();
  static const int removal = std::atexit([] { std::filesystem::remove_all(file->parent_path()); });
  (void)removal;
  return *file;
}

void writeFile(std::string_view text) {
  std::ofstream out(presetFile(), std::ios::binary | std::ios::trunc);
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
  if (!out) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const ConfigStore store(presetFile(), std::make_shared<MarkProtector>());

  writeFile(text);
  ConfigFile readable;
  auto loaded = store.loadConfigs(&readable);
  if (!loaded) {
    if (loaded.error().text().empty()) std::abort();
  } else {
    // Written in the file layout, the record reads back as it was.
    const std::string layout = formatConfigs(*loaded);
    if (!store.saveConfigs(*loaded)) std::abort();
    auto again = store.loadConfigs();
    if (!again || formatConfigs(*again) != layout) std::abort();
  }

  // The same text as an import into an empty store.
  std::filesystem::remove(presetFile());
  PresetOperations presets(store);
  if (auto imported = presets.ImportConfigs(std::string(text)); !imported) {
    if (imported.error().text().empty()) std::abort();
  }
  if (!store.loadConfigs() || !presets.ExportConfigs()) std::abort();
  return 0;
}
