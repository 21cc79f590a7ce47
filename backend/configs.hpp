// The preset file: configurations.json beside the executable (or, for an
// installed program, in the user's configuration folder), read whole and
// written whole (through a ".tmp" companion and a rename) under one lock.
// Secrets (app key, shared secret, client secret) are sealed in the file only.
#pragma once

#include <filesystem>
#include <memory>
#include <mutex>
#include <string>

#include "backend/models.hpp"
#include "common/error.hpp"
#include "platform/data_protection.hpp"

namespace talvane {

// configurations.json where platform::configFilePath places it: in the
// executable's folder when the user may write there, else in the user's
// configuration folder; the bare name when the executable's path cannot be told.
std::filesystem::path configPath();

// The record in the file layout: two-space indent, members in record order,
// maps sorted, no final line feed.
std::string formatConfigs(const ConfigFile& file);

class ConfigStore {
 public:
  explicit ConfigStore(
      std::filesystem::path path,
      std::shared_ptr<platform::DataProtector> protector = platform::userDataProtector());

  const std::filesystem::path& path() const { return path_; }

  // Reads the whole file; a missing file (or folder) gives an empty record.
  // When the file does not parse and `readable` is given, it receives the
  // members that could still be read (the entry wants the window size).
  Result<ConfigFile> loadConfigs(ConfigFile* readable = nullptr) const;
  // Writes the whole file through the ".tmp" companion and a rename: a crash
  // leaves the old file or the new one.
  Status saveConfigs(const ConfigFile& file) const;

  // Turns sealed secrets back into plain values; one this user's key cannot
  // open reads as empty. Plain values stay as they are.
  void openSecrets(ConfigFile& file) const;

  // Guards the file from a read to the end of the write that follows it.
  std::mutex& configMu() const { return configMu_; }

 private:
  Status sealSecrets(ConfigFile& file) const;

  std::filesystem::path path_;
  std::shared_ptr<platform::DataProtector> protector_;
  mutable std::mutex configMu_;
};

}  // namespace talvane
