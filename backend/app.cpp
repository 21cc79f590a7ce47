#include "backend/app.hpp"

namespace talvane {

void bindOperations(App& app, bridge::Bridge& bridge) {
  using bridge::bindMethod;
  bindMethod(bridge, "Auth", app.radius, &RadiusOperations::Auth);
  bindMethod(bridge, "ClearPacket", app.radius, &RadiusOperations::ClearPacket);

  bindMethod(bridge, "GetConfigs", app.presets, &PresetOperations::GetConfigs);
  bindMethod(bridge, "SaveConfig", app.presets, &PresetOperations::SaveConfig);
  bindMethod(bridge, "DeleteConfig", app.presets, &PresetOperations::DeleteConfig);
  bindMethod(bridge, "ExportConfigs", app.presets, &PresetOperations::ExportConfigs);
  bindMethod(bridge, "ImportConfigs", app.presets, &PresetOperations::ImportConfigs);
  bindMethod(bridge, "GetTheme", app.presets, &PresetOperations::GetTheme);
  bindMethod(bridge, "SetTheme", app.presets, &PresetOperations::SetTheme);
  bindMethod(bridge, "GetSidebarCollapsed", app.presets, &PresetOperations::GetSidebarCollapsed);
  bindMethod(bridge, "SetSidebarCollapsed", app.presets, &PresetOperations::SetSidebarCollapsed);
  bindMethod(bridge, "SetWindowSize", app.presets, &PresetOperations::SetWindowSize);
}

}  // namespace talvane
