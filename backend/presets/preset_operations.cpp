/*
 * Carries out the operations on stored presets and preferences, with no state but the reference to
 * the store. Readers copy what they need out of a fresh read. Writers hand store_.update a
 * callback that edits the loaded record, and an error from the callback leaves the file's content
 * as it was. The three kinds of preset have different record types, so visitPresets picks the map
 * for a kind's text and templates do the rest.
 */
#include "backend/presets/preset_operations.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "common/log.hpp"
#include "common/quote.hpp"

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
  // Cuts up to the "; expected " part, or to the end when there is none: "syntax error; last read:
  // 'x'; expected ']'" becomes "syntax error; expected ']'".
  text.erase(start, end == std::string::npos ? std::string::npos : end - start);
  return text;
}

// Parses `preset` into a fresh record, which replaces any stored one whole.
template <class Config>
Status putPreset(const ConfigStore& store, std::map<std::string, Config>& presets,
                 std::string_view kind, const std::string& name, const json::Json& preset) {
  // Starts from the defaults, so a member that `preset` lacks does not keep its stored value:
  // saving {"host": "only-host"} over a record with port 1812 gives port 0.
  Config config{};
  if (auto parsed = json::fromJson(preset, config); !parsed) {
    log::printf("[SaveConfig] error unmarshalling {} config: {}", kind, logText(parsed.error()));
    return parsed;
  }
  // Left to the store, not assigned to the map: an empty secret saved over a stored one that
  // cannot be opened must keep the sealed text.
  return store.putPreset(presets, name, std::move(config));
}

// Calls `visit` with the preset map `kind` names; false for an unknown kind.
template <class Visit>
bool visitPresets(ConfigFile& file, std::string_view kind, Visit&& visit) {
  // Each map has its own record type, so `visit` must be generic: it is compiled for all three and
  // called for one at most.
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

// Moves the imported presets into `stored`, replacing those of the same name. The first failure
// ends the loop, and the records in `imported` are not to be used afterwards.
template <class Config>
Status merge(const ConfigStore& store, std::map<std::string, Config>& stored,
             std::map<std::string, Config>& imported) {
  for (auto& [name, preset] : imported) {
    if (Status put = store.putPreset(stored, name, std::move(preset)); !put) return put;
  }
  return {};
}

// The preset `name` of one kind in `presets` (read sealed), its secret opened;
// refused when the secret (named `secret` in the error) cannot be opened.
template <class Config>
Result<Config> storedPreset(const ConfigStore& store, std::map<std::string, Config>& presets,
                            const char* kind, const char* secret, const std::string& name) {
  auto found = presets.find(name);
  if (found == presets.end()) return fail(fmt::format("{} preset {} not found", kind, quote(name)));
  Config preset = std::move(found->second);
  // Opens this one record only: with four sealed secrets in the file, ciamPreset decrypts one
  // where GetConfigs decrypts four.
  if (!store.openPreset(preset)) {
    return fail(
        fmt::format("the {} of {} preset {} cannot be read (secret unreadable: enter it again)",
                    secret, kind, quote(name)));
  }
  return preset;
}

}  // namespace

Result<ConfigsView> PresetOperations::GetConfigs() {
  auto file = store_.read();
  if (!file) return fail(file.error());
  // Taken before the next line moves the record out of `file`.
  auto unreadable = ConfigStore::unreadableSecrets(*file);
  return ConfigsView{{std::move(*file)}, std::move(unreadable)};
}

Status PresetOperations::SaveConfig(const std::string& kind, const std::string& name,
                                    const json::Json& preset) {
  log::printf("[SaveConfig] type={} name={}", kind, name);
  if (name.empty()) {
    log::printf("[SaveConfig] error: name is empty");
    return fail("name is required");
  }

  Status saved = store_.update([&](ConfigFile& file) -> Status {
    // The inner lambda returns nothing, so its outcome leaves through `put`; visitPresets itself
    // tells only whether the kind is known.
    Status put;
    if (!visitPresets(file, kind, [&](auto& presets) {
          put = putPreset(store_, presets, kind, name, preset);
        })) {
      log::printf("[SaveConfig] error: unknown type {}", quote(kind));
      return fail(kKindError);
    }
    return put;
  });
  if (!saved) {
    // A parse failure or an unknown kind has its log line already, from inside the update; errors
    // of loading and saving arise around the callback and are logged here.
    if (saved.error().is(kConfigLoadFailed)) {
      log::printf("[SaveConfig] error loading configs: {}", logText(saved.error()));
    } else if (saved.error().is(kConfigSaveFailed)) {
      log::printf("[SaveConfig] error saving to disk: {}", logText(saved.error()));
    }
    return saved;
  }
  log::printf("[SaveConfig] success: {}/{}", kind, name);
  return {};
}

Status PresetOperations::DeleteConfig(const std::string& kind, const std::string& name) {
  return store_.update([&](ConfigFile& file) -> Status {
    // Erasing an absent name does nothing and counts as success; the file is still written again.
    if (!visitPresets(file, kind, [&](auto& presets) { presets.erase(name); })) {
      return fail(kKindError);
    }
    return {};
  });
}

Result<std::string> PresetOperations::ExportConfigs() {
  auto file = store_.read();
  if (!file) return fail(file.error());
  return formatConfigs(*file);
}

Status PresetOperations::ImportConfigs(const std::string& text) {
  // Parsed before the store is touched, so a bad text fails whatever state the preset file is in.
  auto imported = json::parseAs<ConfigFile>(text);
  if (!imported) return fail(Error::wrap("invalid config file: ", imported.error()));
  // A copy of the preset file itself holds sealed secrets: open what this user
  // can. A preset whose secret another key sealed is refused, not stored empty.
  store_.openSecrets(*imported);
  const auto refused = ConfigStore::unreadableSecrets(*imported);
  std::string refusedText;
  for (const auto& [kind, names] : refused) {
    for (const auto& name : names) {
      visitPresets(*imported, kind, [&name](auto& presets) { presets.erase(name); });
      refusedText += fmt::format("{}{} {}", refusedText.empty() ? "" : ", ", kind, quote(name));
    }
  }

  // Presets are merged by name; the stored preferences stay.
  Status merged = store_.update([&](ConfigFile& file) -> Status {
    // One update covers the three kinds and stops at the first error, so the file gets all the
    // remaining presets or none.
    Status put = merge(store_, file.Idp, imported->Idp);
    if (put) put = merge(store_, file.Radius, imported->Radius);
    if (put) put = merge(store_, file.Ciam, imported->Ciam);
    return put;
  });
  // A failed update goes first, since the text below says that the other presets were imported.
  // With refused presets the caller gets an error although the file has changed.
  if (!merged || refusedText.empty()) return merged;
  return fail(
      fmt::format("not imported, their secret was sealed by another user's key or machine: {}; "
                  "the other presets were imported",
                  refusedText));
}

Result<std::string> PresetOperations::GetTheme() {
  auto file = store_.read(Secrets::Sealed);
  if (!file) return fail(file.error());
  // The default is filled in here and not stored; SetTheme("") brings it back.
  return file->Theme.empty() ? std::string("system") : file->Theme;
}

Status PresetOperations::SetTheme(const std::string& theme) {
  return store_.update([&](ConfigFile& file) -> Status {
    file.Theme = theme;
    return {};
  });
}

Result<bool> PresetOperations::GetSidebarCollapsed() {
  auto file = store_.read(Secrets::Sealed);
  if (!file) return fail(file.error());
  return file->SidebarCollapsed;
}

Status PresetOperations::SetSidebarCollapsed(bool collapsed) {
  return store_.update([&](ConfigFile& file) -> Status {
    file.SidebarCollapsed = collapsed;
    return {};
  });
}

Status PresetOperations::SetWindowSize(int64_t width, int64_t height) {
  return store_.update([&](ConfigFile& file) -> Status {
    file.WindowWidth = width;
    file.WindowHeight = height;
    return {};
  });
}

Result<std::string> PresetOperations::dictionaryFile() {
  auto file = store_.read(Secrets::Sealed);
  if (!file) return fail(file.error());
  return file->DictionaryFile;
}

Status PresetOperations::setDictionaryFile(const std::string& path) {
  return store_.update([&](ConfigFile& file) -> Status {
    file.DictionaryFile = path;
    return {};
  });
}

Result<CiamConfig> PresetOperations::ciamPreset(const std::string& name) {
  // Read sealed, so that storedPreset can open the one preset asked for and leave the others
  // encrypted.
  auto file = store_.read(Secrets::Sealed);
  if (!file) return fail(file.error());
  return storedPreset(store_, file->Ciam, "ciam", "client secret", name);
}

Result<RadiusConfig> PresetOperations::radiusPreset(const std::string& name) {
  auto file = store_.read(Secrets::Sealed);
  if (!file) return fail(file.error());
  return storedPreset(store_, file->Radius, "radius", "shared secret", name);
}

Result<IdpConfig> PresetOperations::idpPreset(const std::string& name) {
  auto file = store_.read(Secrets::Sealed);
  if (!file) return fail(file.error());
  return storedPreset(store_, file->Idp, "idp", "application key", name);
}

}  // namespace talvane
