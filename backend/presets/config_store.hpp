// The preset file: configurations.json beside the executable (or, for an
// installed program, in the user's configuration folder), read whole and
// written whole (through a temporary file of its own and a rename) under one
// lock, held across processes too.
// Secrets (the members marked json::Secret) are sealed in the file only, and
// opened only where a plain value is needed.
#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "backend/presets/models.hpp"
#include "common/error.hpp"
#include "platform/data_protection.hpp"
#include "platform/files.hpp"

namespace talvane {

// A failure to read or parse the preset file, or to write it: the error keeps
// its text and gains one of these kinds, so callers can tell the step.
inline const ErrorKind kConfigLoadFailed{"config load failed"};
inline const ErrorKind kConfigSaveFailed{"config save failed"};

// configurations.json where platform::configFilePath places it: in the
// executable's folder when the user may write there, else in the user's
// configuration folder; the bare name when the executable's path cannot be told.
std::filesystem::path configPath();

// The record in the file layout: two-space indent, members in record order,
// maps sorted, no final line feed.
std::string formatConfigs(const ConfigFile& file);

// What the secret members of a record read from the file hold: plain values
// (opened) or the file's own texts, sealed. Opening costs a decryption per
// secret, so what needs no secret reads them sealed.
enum class Secrets { Open, Sealed };

class ConfigStore {
 public:
  explicit ConfigStore(
      std::filesystem::path path,
      std::shared_ptr<platform::DataProtector> protector = platform::userDataProtector());

  const std::filesystem::path& path() const { return path_; }

  // Reads the whole file; a missing file (or folder) gives an empty record.
  // When the file does not parse and `readable` is given, it receives the
  // members that could still be read (the entry wants the window size).
  // Takes no lock: see read() and update().
  Result<ConfigFile> loadConfigs(ConfigFile* readable = nullptr,
                                 Secrets secrets = Secrets::Open) const;
  // Writes the whole file, its secrets plain, through a temporary file and a
  // rename: a crash leaves the old file or the new one. Takes no lock.
  Status saveConfigs(const ConfigFile& file) const;

  // loadConfigs under configMu.
  Result<ConfigFile> read(Secrets secrets = Secrets::Open) const;

  // The one read-change-write of the file: under configMu and the advisory
  // lock on the companion ".lock" file (so other processes on the same file
  // wait), reads it, applies `change` (a Status(ConfigFile&)) and writes it
  // back unless the change failed. The change gets the record with its
  // secrets sealed (Secrets::Sealed) and adds presets through putPreset. A
  // failed read or write carries kConfigLoadFailed or kConfigSaveFailed; a
  // failed change is returned as it is.
  template <class Change>
  Status update(Change&& change) const {
    std::lock_guard lock(configMu_);
    auto locked = lockFile();
    if (!locked) {
      return fail(Error::wrap("", std::move(locked.error()), "", &kConfigSaveFailed));
    }
    auto file = loadConfigs(nullptr, Secrets::Sealed);
    if (!file) return fail(Error::wrap("", std::move(file.error()), "", &kConfigLoadFailed));
    if (Status changed = change(*file); !changed) return changed;
    if (Status saved = save(*file, Secrets::Sealed, locked->access); !saved) {
      return fail(Error::wrap("", std::move(saved.error()), "", &kConfigSaveFailed));
    }
    return {};
  }

  // Puts `preset`, its secrets plain, under `name` in a map of the record an
  // update hands its change, sealing the secrets (a failure carries
  // kConfigSaveFailed). An empty secret keeps the stored preset's secret when
  // this user's key cannot open it: the page shows that one empty ("enter it
  // again"), and the key may yet come back.
  template <class Config>
  Status putPreset(std::map<std::string, Config>& presets, const std::string& name,
                   Config preset) const {
    std::vector<std::string> stored;
    if (auto found = presets.find(name); found != presets.end()) {
      for (std::string* secret : secretMembers(found->second)) stored.push_back(*secret);
    }
    if (Status sealed = sealReplacing(secretMembers(preset), stored); !sealed) {
      return fail(Error::wrap("", std::move(sealed.error()), "", &kConfigSaveFailed));
    }
    presets.insert_or_assign(name, std::move(preset));
    return {};
  }

  // Opens the secrets of one preset read with Secrets::Sealed; false when this
  // user's key cannot open one of them, which then reads as empty.
  template <class Config>
  bool openPreset(Config& preset) const {
    bool all = true;
    for (std::string* secret : secretMembers(preset)) {
      auto plain = opened(*secret);
      all = all && plain.has_value();
      *secret = plain ? std::move(*plain) : std::string();
    }
    return all;
  }

  // Turns sealed secrets back into plain values. One this user's key cannot
  // open reads as empty and is kept sealed in `file.unopened`, and written
  // back as it was unless a new value replaces it. Plain values stay as they are.
  void openSecrets(ConfigFile& file) const;

  // The presets of `file` with a secret that could not be opened, by kind.
  static std::map<std::string, std::vector<std::string>> unreadableSecrets(const ConfigFile& file);

 private:
  template <class Config>
  static std::vector<std::string*> secretMembers(Config& preset) {
    std::vector<std::string*> members;
    json::forEachSecret(preset, [&members](std::string& secret) { members.push_back(&secret); });
    return members;
  }
  // `value` opened when it carries the mark of a sealed value, else as it is;
  // fails when this user's key cannot open it.
  Result<std::string> opened(const std::string& value) const;
  Result<std::string> sealed(std::string_view plain) const;
  // Seals each non-empty value of `secrets`; an empty one takes the value at
  // its place in `stored` when that cannot be opened.
  Status sealReplacing(const std::vector<std::string*>& secrets,
                       const std::vector<std::string>& stored) const;
  // Seals the secrets of `file`: with Secrets::Open every one (an empty one
  // this key could not open goes back as it came), with Secrets::Sealed those
  // the file held plain.
  Status sealSecrets(ConfigFile& file, Secrets held) const;
  // The advisory lock, taken in the readied folder, and who may read a new
  // file there: one preparation serves the lock and the write. Temporary
  // files of writes cut short are removed under the lock.
  struct Locked {
    platform::FileLock lock;
    platform::FileAccess access;
  };
  Result<Locked> lockFile() const;
  // saveConfigs of a record whose secrets are as `held` says; with `access`,
  // into the folder lockFile readied, a new file getting that access.
  Status save(const ConfigFile& file, Secrets held,
              std::optional<platform::FileAccess> access) const;

  std::filesystem::path path_;
  std::shared_ptr<platform::DataProtector> protector_;
  // Guards the file from a read to the end of the write that follows it.
  mutable std::mutex configMu_;
};

}  // namespace talvane
