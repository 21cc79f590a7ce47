// The backend object: the features whose operations the interface calls, and
// the place where they are bound to the script bridge (app.cpp). Adding an
// operation: declare it in its feature's folder, add one bindMethod line.
#pragma once

#include <filesystem>
#include <memory>

#include "backend/ciam/ciam_operations.hpp"
#include "backend/idp/idp_operations.hpp"
#include "backend/presets/config_store.hpp"
#include "backend/presets/preset_operations.hpp"
#include "backend/radius/radius_operations.hpp"
#include "bridge/bridge.hpp"
#include "platform/data_protection.hpp"
#include "platform/window_shell.hpp"

namespace talvane {

class App {
 public:
  // `configFile` is the preset file (configPath() in the product; tests use their
  // own, with a protector whose key lives in a folder of their own).
  explicit App(std::filesystem::path configFile,
               std::shared_ptr<platform::DataProtector> protector = platform::userDataProtector())
      : configs(std::move(configFile), std::move(protector)) {}

  // Start-up callback of the window shell.
  void startup(platform::ShellContext* context) { ctx = context; }

  ConfigStore configs;  // the preset file, shared by the features that read presets
  PresetOperations presets{configs};
  RadiusOperations radius{&presets};
  IdpOperations idp;
  CiamOperations ciam{presets};

 private:
  platform::ShellContext* ctx = nullptr;
};

// Binds every operation of `app` to `bridge`, in the order of the operation table.
void bindOperations(App& app, bridge::Bridge& bridge);

}  // namespace talvane
