// Preset and preference operations. Each reads the whole preset file afresh
// and, for a change, writes it whole again, holding configMu from the read to
// the end of the write.
#include <fmt/format.h>

#include <mutex>

#include "backend/app.hpp"
#include "common/format.hpp"
#include "common/log.hpp"

namespace talvane {
namespace {

constexpr const char* kKindError = "type must be 'idp', 'radius', or 'ciam'";

// An error's text for a log line. The JSON reader quotes the input it stopped
// at ("; last read: '...'"), which may be part of a preset: leave it out.
std::string logText(const Error& error) {
  std::string text = error.text();
  auto start = text.find("; last read: '");
  if (start == std::string::npos) return text;
  auto end = text.find("; expected ", start);
  text.erase(start, end == std::string::npos ? std::string::npos : end - start);
  return text;
}

Result<ConfigFile> readLocked(ConfigStore& store) {
  std::lock_guard lock(store.configMu());
  return store.loadConfigs();
}

// Reads the file, applies `change` and writes the file, all under the lock.
template <class Change>
Status update(ConfigStore& store, Change&& change) {
  std::lock_guard lock(store.configMu());
  auto file = store.loadConfigs();
  if (!file) return fail(file.error());
  if (Status changed = change(*file); !changed) return changed;
  return store.saveConfigs(*file);
}

// Parses `preset` into a fresh record, which replaces any stored one whole.
template <class Config>
Status putPreset(std::map<std::string, Config>& presets, std::string_view kind,
                 const std::string& name, const json::Json& preset) {
  Config config{};
  if (auto parsed = json::fromJson(preset, config); !parsed) {
    log::printf("[SaveConfig] error unmarshalling {} config: {}", kind, logText(parsed.error()));
    return parsed;
  }
  presets[name] = std::move(config);
  return {};
}

// Calls `visit` with the preset map `kind` names; false for an unknown kind.
template <class Visit>
bool visitPresets(ConfigFile& file, std::string_view kind, Visit&& visit) {
  if (kind == "idp") {
    visit(file.Idp);
  } else if (kind == "radius") {
    visit(file.Radius);
  } else if (kind == "ciam") {
    visit(file.Ciam);
  } else {
    return false;
  }
  return true;
}

template <class Config>
void merge(std::map<std::string, Config>& stored, std::map<std::string, Config>& imported) {
  for (auto& [name, preset] : imported) stored[name] = std::move(preset);
}

}  // namespace

App::App(std::filesystem::path configFile, std::shared_ptr<platform::DataProtector> protector)
    : configs_(std::move(configFile), std::move(protector)) {}

Result<ConfigFile> App::GetConfigs() { return readLocked(configs_); }

Status App::SaveConfig(const std::string& kind, const std::string& name, const json::Json& preset) {
  log::printf("[SaveConfig] type={} name={}", kind, name);
  if (name.empty()) {
    log::printf("[SaveConfig] error: name is empty");
    return fail("name is required");
  }

  std::lock_guard lock(configs_.configMu());
  auto file = configs_.loadConfigs();
  if (!file) {
    log::printf("[SaveConfig] error loading configs: {}", logText(file.error()));
    return fail(file.error());
  }

  Status put;
  if (!visitPresets(*file, kind,
                    [&](auto& presets) { put = putPreset(presets, kind, name, preset); })) {
    log::printf("[SaveConfig] error: unknown type {}", quote(kind));
    return fail(kKindError);
  }
  if (!put) return put;

  if (auto saved = configs_.saveConfigs(*file); !saved) {
    log::printf("[SaveConfig] error saving to disk: {}", logText(saved.error()));
    return saved;
  }
  log::printf("[SaveConfig] success: {}/{}", kind, name);
  return {};
}

Status App::DeleteConfig(const std::string& kind, const std::string& name) {
  return update(configs_, [&](ConfigFile& file) -> Status {
    if (!visitPresets(file, kind, [&](auto& presets) { presets.erase(name); })) {
      return fail(kKindError);
    }
    return {};
  });
}

Result<std::string> App::ExportConfigs() {
  auto file = readLocked(configs_);
  if (!file) return fail(file.error());
  return formatConfigs(*file);
}

Status App::ImportConfigs(const std::string& text) {
  auto imported = json::parseAs<ConfigFile>(text);
  if (!imported) return fail(Error::wrap("invalid config file: ", imported.error()));
  // A copy of the preset file itself holds sealed secrets: open what this user can.
  configs_.openSecrets(*imported);

  // Presets are merged by name; the stored preferences stay.
  return update(configs_, [&](ConfigFile& file) -> Status {
    merge(file.Idp, imported->Idp);
    merge(file.Radius, imported->Radius);
    merge(file.Ciam, imported->Ciam);
    return {};
  });
}

Result<std::string> App::GetTheme() {
  auto file = readLocked(configs_);
  if (!file) return fail(file.error());
  return file->Theme.empty() ? std::string("system") : file->Theme;
}

Status App::SetTheme(const std::string& theme) {
  return update(configs_, [&](ConfigFile& file) -> Status {
    file.Theme = theme;
    return {};
  });
}

Result<bool> App::GetSidebarCollapsed() {
  auto file = readLocked(configs_);
  if (!file) return fail(file.error());
  return file->SidebarCollapsed;
}

Status App::SetSidebarCollapsed(bool collapsed) {
  return update(configs_, [&](ConfigFile& file) -> Status {
    file.SidebarCollapsed = collapsed;
    return {};
  });
}

Status App::SetWindowSize(int64_t width, int64_t height) {
  return update(configs_, [&](ConfigFile& file) -> Status {
    file.WindowWidth = width;
    file.WindowHeight = height;
    return {};
  });
}

Result<CiamConfig> App::ciamPreset(const std::string& name) {
  auto file = readLocked(configs_);
  if (!file) return fail(file.error());
  auto found = file->Ciam.find(name);
  if (found == file->Ciam.end()) return fail(fmt::format("ciam preset {} not found", quote(name)));
  return found->second;
}

}  // namespace talvane
