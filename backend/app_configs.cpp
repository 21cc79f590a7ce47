// Preset and preference operations (placeholder until the store lands).
#include "backend/app.hpp"

namespace talvane {

std::filesystem::path configPath() { return "configurations.json"; }

ConfigStore::ConfigStore(std::filesystem::path path,
                         std::shared_ptr<platform::DataProtector> protector)
    : path_(std::move(path)), protector_(std::move(protector)) {}
Result<ConfigFile> ConfigStore::loadConfigs() const { return ConfigFile{}; }
Status ConfigStore::saveConfigs(const ConfigFile&) const { return fail("not implemented"); }

App::App(std::filesystem::path configFile) : configs_(std::move(configFile)) {}
Result<ConfigFile> App::GetConfigs() { return configs_.loadConfigs(); }
Status App::SaveConfig(const std::string&, const std::string&, const json::Json&) {
  return fail("not implemented");
}
Status App::DeleteConfig(const std::string&, const std::string&) { return fail("not implemented"); }
Result<std::string> App::ExportConfigs() { return fail("not implemented"); }
Status App::ImportConfigs(const std::string&) { return fail("not implemented"); }
Result<std::string> App::GetTheme() { return std::string("system"); }
Status App::SetTheme(const std::string&) { return fail("not implemented"); }
Result<bool> App::GetSidebarCollapsed() { return false; }
Status App::SetSidebarCollapsed(bool) { return fail("not implemented"); }
Status App::SetWindowSize(int64_t, int64_t) { return fail("not implemented"); }
Result<CiamConfig> App::ciamPreset(const std::string&) { return fail("not implemented"); }

}  // namespace talvane
