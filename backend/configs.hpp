// The preset file: configurations.json beside the executable, read whole and
// written whole (through a ".tmp" companion and a rename) under one lock.
#pragma once

#include <filesystem>
#include <memory>
#include <mutex>

#include "backend/models.hpp"
#include "common/error.hpp"
#include "platform/data_protection.hpp"

namespace talvane {

// configurations.json in the executable's folder, or the bare name when the
// executable's path cannot be told.
std::filesystem::path configPath();

class ConfigStore {
 public:
  explicit ConfigStore(
      std::filesystem::path path,
      std::shared_ptr<platform::DataProtector> protector = platform::userDataProtector());

  const std::filesystem::path& path() const { return path_; }

  // Reads the whole file; a missing file (or folder) gives an empty record.
  Result<ConfigFile> loadConfigs() const;
  // Writes the whole file through the ".tmp" companion and a rename.
  Status saveConfigs(const ConfigFile& file) const;

  // Guards the file from a read to the end of the write that follows it.
  std::mutex& configMu() const { return configMu_; }

 private:
  std::filesystem::path path_;
  std::shared_ptr<platform::DataProtector> protector_;
  mutable std::mutex configMu_;
};

}  // namespace talvane
