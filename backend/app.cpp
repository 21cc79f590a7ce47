#include "backend/app.hpp"

namespace talvane {

void bindOperations(App& app, bridge::Bridge& bridge) {
  using bridge::bindMethod;
  bindMethod(bridge, "Auth", app.radius, &RadiusOperations::Auth);
  // Both only touch what the last exchange left in memory: nothing that could
  // block, so they answer on the caller's thread.
  bindMethod(bridge, "ClearPacket", app.radius, &RadiusOperations::ClearPacket,
             bridge::Runs::Inline);
  bindMethod(bridge, "GetRadiusExchange", app.radius, &RadiusOperations::GetRadiusExchange,
             bridge::Runs::Inline);
  bindMethod(bridge, "Accounting", app.radius, &RadiusOperations::Accounting);
  bindMethod(bridge, "CheckRadiusServer", app.radius, &RadiusOperations::CheckRadiusServer);
  bindMethod(bridge, "CheckRadiusPosture", app.radius, &RadiusOperations::CheckRadiusPosture);
  bindMethod(bridge, "SendDynamicAuthorization", app.radius,
             &RadiusOperations::SendDynamicAuthorization);
  bindMethod(bridge, "GetRadiusDictionary", app.radius, &RadiusOperations::GetRadiusDictionary);
  bindMethod(bridge, "SetRadiusDictionary", app.radius, &RadiusOperations::SetRadiusDictionary);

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

  bindMethod(bridge, "ValidateUser", app.idp, &IdpOperations::ValidateUser);
  bindMethod(bridge, "ValidatePassword", app.idp, &IdpOperations::ValidatePassword);
  bindMethod(bridge, "ValidatePin", app.idp, &IdpOperations::ValidatePin);
  bindMethod(bridge, "ValidateOtp", app.idp, &IdpOperations::ValidateOtp);
  bindMethod(bridge, "ValidateYubikey", app.idp, &IdpOperations::ValidateYubikey);
  bindMethod(bridge, "GetFactors", app.idp, &IdpOperations::GetFactors);
  bindMethod(bridge, "GetUserProfile", app.idp, &IdpOperations::GetUserProfile);
  bindMethod(bridge, "GetIdpRequestDetails", app.idp, &IdpOperations::GetIdpRequestDetails);

  bindMethod(bridge, "CiamAlive", app.ciam, &CiamOperations::CiamAlive);
  bindMethod(bridge, "CiamCreateSession", app.ciam, &CiamOperations::CiamCreateSession);
  bindMethod(bridge, "CiamSubmitPassword", app.ciam, &CiamOperations::CiamSubmitPassword);
  bindMethod(bridge, "GetCiamExchange", app.ciam, &CiamOperations::GetCiamExchange);
}

}  // namespace talvane
