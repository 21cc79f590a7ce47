// The backend object: every operation the interface can call (bound by name
// in operations.cpp). Operations keep no state here: the preset file and the
// remembered RADIUS response are their shared state.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "backend/configs.hpp"
#include "backend/models.hpp"
#include "bridge/bridge.hpp"
#include "common/error.hpp"
#include "common/json.hpp"
#include "platform/window_shell.hpp"

namespace talvane {

class App {
 public:
  // `configFile` is the preset file (configPath() in the product; tests use their
  // own, with a protector whose key lives in a folder of their own).
  explicit App(std::filesystem::path configFile,
               std::shared_ptr<platform::DataProtector> protector = platform::userDataProtector());

  // Start-up callback of the window shell.
  void startup(platform::ShellContext* context) { ctx = context; }

  // RADIUS test.
  Result<RadiusResponse> Auth(AuthRequestForm form);
  std::string ClearPacket();

  // Presets and preferences.
  Result<ConfigFile> GetConfigs();
  Status SaveConfig(const std::string& kind, const std::string& name, const json::Json& preset);
  Status DeleteConfig(const std::string& kind, const std::string& name);
  Result<std::string> ExportConfigs();
  Status ImportConfigs(const std::string& text);
  Result<std::string> GetTheme();
  Status SetTheme(const std::string& theme);
  Result<bool> GetSidebarCollapsed();
  Status SetSidebarCollapsed(bool collapsed);
  Status SetWindowSize(int64_t width, int64_t height);

  // The CIAM preset stored under `name`.
  Result<CiamConfig> ciamPreset(const std::string& name);

  ConfigStore& configs() { return configs_; }

 private:
  platform::ShellContext* ctx = nullptr;
  ConfigStore configs_;
};

// Binds every operation of `app` to `bridge`, in the order of the operation table.
void bindOperations(App& app, bridge::Bridge& bridge);

}  // namespace talvane
