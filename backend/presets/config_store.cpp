#include "backend/presets/config_store.hpp"

#include <fmt/format.h>

#include <utility>

#include "platform/config_location.hpp"
#include "platform/files.hpp"

namespace talvane {
namespace fs = std::filesystem;

namespace {

constexpr const char* kFileName = "configurations.json";

// Identifies a secret member in ConfigFile::unopened: kind, name and the
// member's place among the preset's secrets, one per line (the kind never
// holds a line feed and the place is last, so any name fits).
std::string unopenedKey(std::string_view kind, std::string_view name, int place) {
  return fmt::format("{}\n{}\n{}", kind, name, place);
}

// Calls `visit(key, value)` with every secret member of every preset, `key`
// giving its unopenedKey when called.
template <class Visit>
void forEachPresetSecret(ConfigFile& file, Visit&& visit) {
  auto walk = [&visit](std::string_view kind, auto& presets) {
    for (auto& [name, preset] : presets) {
      int place = 0;
      json::forEachSecret(preset, [&](std::string& value) {
        const int at = place++;
        visit([&] { return unopenedKey(kind, name, at); }, value);
      });
    }
  };
  walk("idp", file.Idp);
  walk("radius", file.Radius);
  walk("ciam", file.Ciam);
}

// Decodes each member of the file on its own, so that one member of the wrong
// type does not hide the others; gives the first failure.
struct EachMember {
  const json::Json& in;
  Status first{};

  template <class T>
  void operator()(std::string_view key, T& member, json::Omit = json::Omit::Never) {
    auto it = in.find(key);
    if (it == in.end() || it->is_null()) return;
    T value{};
    if (auto decoded = json::Codec<T>::decode(*it, value, key); !decoded) {
      if (first) first = std::move(decoded);
      return;
    }
    member = std::move(value);
  }
  void operator()(std::string_view key, std::string& member, json::SecretMark) {
    (*this)(key, member);
  }
};

Status decodeConfigFile(const json::Json& in, ConfigFile& file) {
  if (in.is_null()) return {};
  if (!in.is_object()) return json::fromJson(in, file);  // the reader's type error
  EachMember members{in};
  describe(file, members);
  return members.first;
}

}  // namespace

fs::path configPath() { return platform::configFilePath(kFileName); }

std::string formatConfigs(const ConfigFile& file) { return json::dump(json::toJson(file), 2); }

ConfigStore::ConfigStore(fs::path path, std::shared_ptr<platform::DataProtector> protector)
    : path_(std::move(path)), protector_(std::move(protector)) {}

Result<ConfigFile> ConfigStore::loadConfigs(ConfigFile* readable, Secrets secrets) const {
  auto text = platform::readFile(path_);
  if (!text) return fail(text.error());
  ConfigFile file;
  if (!*text) return file;

  // The file is named, and left as it is: no operation writes over a damaged file.
  const std::string damaged = fmt::format("preset file {}: ", path_.string());
  auto parsed = json::parse(**text);
  if (!parsed) return fail(Error::wrap(damaged, parsed.error()));
  Status decoded = decodeConfigFile(*parsed, file);
  if (secrets == Secrets::Open) openSecrets(file);
  if (!decoded) {
    if (readable) *readable = std::move(file);
    return fail(Error::wrap(damaged, decoded.error()));
  }
  return file;
}

Status ConfigStore::saveConfigs(const ConfigFile& file) const {
  return save(file, Secrets::Open, std::nullopt);
}

Status ConfigStore::save(const ConfigFile& file, Secrets held,
                         std::optional<platform::FileAccess> access) const {
  ConfigFile sealed = file;
  if (auto done = sealSecrets(sealed, held); !done) return done;

  if (!access) {
    auto prepared = platform::prepareConfigFolder(path_);
    if (!prepared) return fail(prepared.error());
    access = *prepared;
  }
  return platform::replaceFileDurably(path_, formatConfigs(sealed), *access);
}

Result<ConfigStore::Locked> ConfigStore::lockFile() const {
  // The lock file lives beside the preset file: its folder may not exist yet.
  auto access = platform::prepareConfigFolder(path_);
  if (!access) return fail(access.error());
  std::filesystem::path lockPath = path_;
  lockPath += ".lock";
  auto lock = platform::FileLock::acquire(lockPath);
  if (!lock) return fail(std::move(lock.error()));
  // Writes in progress hold this lock: what is left now was cut short.
  platform::removeTemporaryLeftovers(path_);
  return Locked{std::move(*lock), *access};
}

Result<ConfigFile> ConfigStore::read(Secrets secrets) const {
  std::lock_guard lock(configMu_);
  return loadConfigs(nullptr, secrets);
}

Result<std::string> ConfigStore::opened(const std::string& value) const {
  if (!protector_ || !protector_->isProtected(value)) return value;
  return protector_->unprotect(value);
}

Result<std::string> ConfigStore::sealed(std::string_view plain) const {
  if (!protector_) return fail("cannot protect a secret: no data protection");
  auto sealed = protector_->protect(plain);
  if (!sealed) return fail(Error::wrap("cannot protect a secret: ", sealed.error()));
  return sealed;
}

void ConfigStore::openSecrets(ConfigFile& file) const {
  forEachPresetSecret(file, [this, &file](auto key, std::string& value) {
    if (!protector_ || !protector_->isProtected(value)) return;
    auto plain = protector_->unprotect(value);
    if (plain) {
      value = std::move(*plain);
    } else {
      file.unopened[key()] = std::exchange(value, std::string());
    }
  });
}

Status ConfigStore::sealReplacing(const std::vector<std::string*>& secrets,
                                  const std::vector<std::string>& stored) const {
  for (std::size_t place = 0; place < secrets.size(); ++place) {
    std::string& value = *secrets[place];
    if (value.empty()) {
      if (place < stored.size() && !opened(stored[place])) value = stored[place];
      continue;
    }
    auto done = sealed(value);
    if (!done) return fail(done.error());
    value = std::move(*done);
  }
  return {};
}

std::map<std::string, std::vector<std::string>> ConfigStore::unreadableSecrets(
    const ConfigFile& file) {
  std::map<std::string, std::vector<std::string>> presets;
  for (const auto& [key, sealed] : file.unopened) {
    const auto kindEnd = key.find('\n');
    const auto nameEnd = key.rfind('\n');
    auto& names = presets[key.substr(0, kindEnd)];
    std::string name = key.substr(kindEnd + 1, nameEnd - kindEnd - 1);
    if (names.empty() || names.back() != name) names.push_back(std::move(name));
  }
  return presets;
}

Status ConfigStore::sealSecrets(ConfigFile& file, Secrets held) const {
  Status status{};
  auto seal = [this, &status](std::string& value) {
    if (!status || value.empty()) return;
    auto done = sealed(value);
    if (!done) {
      status = fail(done.error());
      return;
    }
    value = std::move(*done);
  };
  forEachPresetSecret(file, [&](auto key, std::string& value) {
    if (held == Secrets::Sealed) {
      // Only a file written by hand holds plain values.
      if (!protector_ || !protector_->isProtected(value)) seal(value);
    } else if (value.empty()) {
      // A secret this key could not open goes back as it came.
      if (file.unopened.empty()) return;
      if (auto kept = file.unopened.find(key()); kept != file.unopened.end()) value = kept->second;
    } else {
      seal(value);
    }
  });
  return status;
}

}  // namespace talvane
