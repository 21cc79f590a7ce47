/*
 * Loads and saves the preset file, with secrets plain in memory and sealed on disk. Loading reads
 * the text, parses it, decodes each top-level member separately and then opens the secrets. Saving
 * seals a copy, writes it to a companion file, flushes it and renames it over the old one. Neither
 * direction takes the store's mutex, so a caller that reads, changes and writes must hold
 * configMu() over the whole sequence.
 */
#include "backend/configs.hpp"

#include <fcntl.h>
#include <fmt/format.h>
#include <unistd.h>

#include <cctype>
#include <optional>
#include <system_error>
#include <utility>

#include "platform/executable_path.hpp"

namespace talvane {
namespace fs = std::filesystem;

namespace {

constexpr const char* kFileName = "configurations.json";

// "open /path/configurations.json: permission denied"
Error systemError(std::string_view op, std::string_view path, int err) {
  std::string text = std::generic_category().message(err);
  // The cast to unsigned char is needed because tolower is undefined for negative values other
  // than EOF, and char may be signed.
  if (!text.empty()) text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
  return Error(fmt::format("{} {}: {}", op, path, text));
}

// Owns one file descriptor and closes it on every return path. A negative value means that nothing
// is owned, so the result of a failed open can be stored directly.
class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  int release() { return std::exchange(fd_, -1); }

 private:
  int fd_;
};

// The whole file, or nothing when it does not exist.
Result<std::optional<std::string>> readFile(const fs::path& path) {
  Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) {
    if (errno == ENOENT) return std::optional<std::string>();
    return fail(systemError("open", path.string(), errno));
  }
  std::string text;
  char buffer[16384];
  for (;;) {
    ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
    if (n < 0) {
      // A signal interrupted the read before any data came, so it is tried again.
      if (errno == EINTR) continue;
      return fail(systemError("read", path.string(), errno));
    }
    if (n == 0) break;
    text.append(buffer, static_cast<size_t>(n));
  }
  return std::optional<std::string>(std::move(text));
}

// Writes `text` to `path` (created 0644 or cut to zero) and flushes it to the
// disk before it is closed, so the rename that follows publishes whole bytes.
Status writeFileSynced(const std::string& path, std::string_view text) {
  Fd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
  if (fd.get() < 0) return fail(systemError("open", path, errno));
  while (!text.empty()) {
    ssize_t n = ::write(fd.get(), text.data(), text.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(systemError("write", path, errno));
    }
    // write may accept fewer bytes than asked: if 4 of 10 are taken, the view shrinks to the last
    // 6 and the loop goes on.
    text.remove_prefix(static_cast<size_t>(n));
  }
  if (::fsync(fd.get()) != 0) return fail(systemError("sync", path, errno));
  // Ownership is released first so that the destructor does not close the same number again, which
  // could by then belong to another file. Closing by hand also lets its error be reported.
  if (::close(fd.release()) != 0) return fail(systemError("close", path, errno));
  return {};
}

// Makes a rename in `folder` durable. The file is already replaced when this
// runs, so a folder that cannot be synced is not a failed save.
void syncFolder(const fs::path& folder) {
  // A bare file name has an empty parent path, which here means the current folder.
  Fd fd(::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd.get() >= 0) ::fsync(fd.get());
}

// Calls `visit` with every secret member of every preset.
template <class Visit>
void forEachSecret(ConfigFile& file, Visit&& visit) {
  // Both sealing and opening go through this list, so a new secret field must be added here or it
  // is written in plain text.
  for (auto& [name, preset] : file.Idp) visit(preset.AppKey);
  for (auto& [name, preset] : file.Radius) visit(preset.Secret);
  for (auto& [name, preset] : file.Ciam) visit(preset.ClientSecret);
}

// Decodes each member of the file on its own, so that one member of the wrong
// type does not hide the others; gives the first failure.
struct EachMember {
  const json::Json& in;
  Status first{};

  template <class T>
  void operator()(std::string_view key, T& member, json::Omit = json::Omit::Never) {
    // An absent or null member keeps the default already in the record and is not an error.
    auto it = in.find(key);
    if (it == in.end() || it->is_null()) return;
    // Decoding goes into a separate value, so a member that fails halfway leaves the record's
    // default untouched.
    T value{};
    if (auto decoded = json::Codec<T>::decode(*it, value, key); !decoded) {
      // Status is true on success, so only the first failure is stored; later members are still
      // decoded.
      if (first) first = std::move(decoded);
      return;
    }
    member = std::move(value);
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

fs::path configPath() {
  auto executable = platform::executablePath();
  if (!executable) return kFileName;
  return executable->parent_path() / kFileName;
}

std::string formatConfigs(const ConfigFile& file) { return json::dump(json::toJson(file), 2); }

ConfigStore::ConfigStore(fs::path path, std::shared_ptr<platform::DataProtector> protector)
    : path_(std::move(path)), protector_(std::move(protector)) {}

Result<ConfigFile> ConfigStore::loadConfigs(ConfigFile* readable) const {
  auto text = readFile(path_);
  if (!text) return fail(text.error());
  ConfigFile file;
  if (!*text) return file;

  auto parsed = json::parse(**text);
  if (!parsed) return fail(parsed.error());
  if (auto decoded = decodeConfigFile(*parsed, file); !decoded) {
    // The caller still gets the error, but also the members that decoded, with their secrets
    // opened. Text that is not JSON at all returns earlier and leaves `readable` unchanged.
    if (readable) {
      openSecrets(file);
      *readable = std::move(file);
    }
    return fail(decoded.error());
  }
  openSecrets(file);
  return file;
}

Status ConfigStore::saveConfigs(const ConfigFile& file) const {
  // Sealing works on a copy because the caller's record must keep its plain secrets.
  ConfigFile sealed = file;
  if (auto done = sealSecrets(sealed); !done) return done;

  std::string path = path_.string();
  // The companion lies in the same folder, since rename replaces a file atomically only within one
  // file system.
  std::string temporary = path + ".tmp";
  if (auto written = writeFileSynced(temporary, formatConfigs(sealed)); !written) return written;
  if (::rename(temporary.c_str(), path.c_str()) != 0) {
    return fail(systemError("rename", temporary + " " + path, errno));
  }
  syncFolder(path_.parent_path());
  return {};
}

void ConfigStore::openSecrets(ConfigFile& file) const {
  forEachSecret(file, [this](std::string& value) {
    // Without a protector, sealed values stay sealed in the record.
    if (!protector_ || !protector_->isProtected(value)) return;
    auto plain = protector_->unprotect(value);
    value = plain ? std::move(*plain) : std::string();
  });
}

Status ConfigStore::sealSecrets(ConfigFile& file) const {
  Status status{};
  forEachSecret(file, [this, &status](std::string& value) {
    // After the first failure the remaining secrets are skipped. Empty ones are never sealed, so a
    // record without secrets can be saved even when there is no protector.
    if (!status || value.empty()) return;
    if (!protector_) {
      status = fail("cannot protect a secret: no data protection");
      return;
    }
    auto sealed = protector_->protect(value);
    if (!sealed) {
      // Some secrets may already be sealed at this point; saveConfigs then drops its copy and
      // leaves the file on disk as it was.
      status = fail(Error::wrap("cannot protect a secret: ", sealed.error()));
      return;
    }
    value = std::move(*sealed);
  });
  return status;
}

}  // namespace talvane
