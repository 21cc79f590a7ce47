// The preset and preference operations. Each reads the whole preset file
// afresh and, for a change, writes it whole again through ConfigStore::update.
#pragma once

#include <cstdint>
#include <string>

#include "backend/presets/config_store.hpp"
#include "backend/presets/models.hpp"
#include "common/error.hpp"
#include "common/json.hpp"

namespace talvane {

class PresetOperations {
 public:
  explicit PresetOperations(const ConfigStore& store) : store_(store) {}

  // The file's record, with the presets whose secret cannot be opened.
  Result<ConfigsView> GetConfigs();
  // kind is "idp", "radius" or "ciam"; `preset` replaces any stored one whole.
  Status SaveConfig(const std::string& kind, const std::string& name, const json::Json& preset);
  Status DeleteConfig(const std::string& kind, const std::string& name);
  // The presets and preferences as the file holds them, secrets opened.
  Result<std::string> ExportConfigs();
  // Merges the presets of `text` by name; the stored preferences stay. A
  // preset whose secret another key sealed is left out, and named in the error.
  Status ImportConfigs(const std::string& text);
  Result<std::string> GetTheme();
  Status SetTheme(const std::string& theme);
  Result<bool> GetSidebarCollapsed();
  Status SetSidebarCollapsed(bool collapsed);
  Status SetWindowSize(int64_t width, int64_t height);
  // The dictionary file the RADIUS test reads ("" for none).
  Result<std::string> dictionaryFile();
  Status setDictionaryFile(const std::string& path);

  // The CIAM preset stored under `name`; refused when its secret cannot be opened.
  Result<CiamConfig> ciamPreset(const std::string& name);
  // The same for the other two kinds (the command line reads presets by name).
  Result<RadiusConfig> radiusPreset(const std::string& name);
  Result<IdpConfig> idpPreset(const std::string& name);

 private:
  const ConfigStore& store_;
};

}  // namespace talvane
