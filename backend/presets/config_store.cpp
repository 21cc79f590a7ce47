#include "backend/presets/config_store.hpp"

#include <utility>

#include "platform/config_location.hpp"
#include "platform/files.hpp"

namespace talvane {
namespace fs = std::filesystem;

namespace {

constexpr const char* kFileName = "configurations.json";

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

Result<ConfigFile> ConfigStore::loadConfigs(ConfigFile* readable) const {
  auto text = platform::readFile(path_);
  if (!text) return fail(text.error());
  ConfigFile file;
  if (!*text) return file;

  auto parsed = json::parse(**text);
  if (!parsed) return fail(parsed.error());
  Status decoded = decodeConfigFile(*parsed, file);
  openSecrets(file);
  if (!decoded) {
    if (readable) *readable = std::move(file);
    return fail(decoded.error());
  }
  return file;
}

Status ConfigStore::saveConfigs(const ConfigFile& file) const {
  ConfigFile sealed = file;
  if (auto done = sealSecrets(sealed); !done) return done;

  auto mode = platform::prepareConfigFolder(path_);
  if (!mode) return fail(mode.error());
  return platform::replaceFileDurably(path_, formatConfigs(sealed), *mode);
}

Result<ConfigFile> ConfigStore::read() const {
  std::lock_guard lock(configMu_);
  return loadConfigs();
}

void ConfigStore::openSecrets(ConfigFile& file) const {
  json::forEachSecret(file, [this](std::string& value) {
    if (!protector_ || !protector_->isProtected(value)) return;
    auto plain = protector_->unprotect(value);
    value = plain ? std::move(*plain) : std::string();
  });
}

Status ConfigStore::sealSecrets(ConfigFile& file) const {
  Status status{};
  json::forEachSecret(file, [this, &status](std::string& value) {
    if (!status || value.empty()) return;
    if (!protector_) {
      status = fail("cannot protect a secret: no data protection");
      return;
    }
    auto sealed = protector_->protect(value);
    if (!sealed) {
      status = fail(Error::wrap("cannot protect a secret: ", sealed.error()));
      return;
    }
    value = std::move(*sealed);
  });
  return status;
}

}  // namespace talvane
