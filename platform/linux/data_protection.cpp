/*
 * Seals text with AES-256-GCM under a key kept in a file, and opens it again. protect and
 * unprotect both get the key through key(), which reads the file once and then serves the cached
 * copy under a mutex; only protect lets it create a missing key. Sealed bytes travel as nonce,
 * ciphertext and tag in Base64 behind the mark. Creation goes through a temporary file and a hard
 * link, so processes that start together settle on one key.
 */
#include "platform/linux/data_protection.hpp"

#include <fmt/format.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <utility>
#include <vector>

#include "platform/files.hpp"
#include "platform/user_folders.hpp"

namespace talvane::platform {
namespace fs = std::filesystem;

namespace {

// 12 bytes is the nonce length GCM uses by default, and 16 bytes is its full tag.
constexpr size_t kNonceSize = 12;
constexpr size_t kTagSize = 16;

using Key = KeyFileProtector::Key;

// The key stored in `file`, or nothing when the file does not exist.
Result<std::optional<Key>> readKey(const fs::path& file) {
  auto bytes = readFile(file);
  if (!bytes) return fail(bytes.error());
  if (!*bytes) return std::optional<Key>();
  Key key{};
  // A file of the wrong length is an error rather than a missing key. Otherwise a new key would be
  // made and values sealed under the old one would be lost.
  if ((*bytes)->size() != key.size())
    return fail(fmt::format("{}: not a 256-bit key", file.string()));
  std::copy_n((*bytes)->begin(), key.size(), key.begin());
  return std::optional<Key>(key);
}

// Writes a fresh random key to a private temporary file and links it to
// `file`. A link never replaces an existing file, so when two processes
// race, both end up with the key of the one that linked first.
Result<Key> createKey(const fs::path& file) {
  fs::path folder = file.parent_path();
  if (auto made = makePrivateFolders(folder); !made) return fail(made.error());

  Key key{};
  if (RAND_bytes(key.data(), static_cast<int>(key.size())) != 1) {
    return fail("data protection: no random source for a key");
  }
  // The temporary file sits in the same folder because a hard link can't cross file systems.
  auto temporary = writeTemporarySynced(folder / ("." + file.filename().string() + ".XXXXXX"),
                                        {reinterpret_cast<const char*>(key.data()), key.size()});
  if (!temporary) return fail(temporary.error());

  int linked = ::link(temporary->c_str(), file.c_str());
  // errno is kept before unlink can overwrite it. The temporary name goes away in every case;
  // after a successful link the key lives on under `file`.
  int linkError = errno;
  ::unlink(temporary->c_str());
  if (linked == 0) {
    // The new name is flushed before the key is used, so a crash should not leave sealed values
    // without their key.
    syncFolder(folder);
    return key;
  }
  if (linkError != EEXIST) return fail(systemError("link", file, linkError));
  // Another process linked first: its key is taken and the one made here is dropped.
  auto existing = readKey(file);
  if (!existing) return fail(existing.error());
  if (!*existing) return fail(systemError("open", file, ENOENT));
  return **existing;
}

std::string encodeBase64(const std::vector<unsigned char>& bytes) {
  // Base64 turns each started group of 3 bytes into 4 characters: 28 bytes give 4 * (30 / 3) = 40.
  // The extra character is for the NUL that EVP_EncodeBlock writes, and the resize drops it again.
  std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
  int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), bytes.data(),
                          static_cast<int>(bytes.size()));
  out.resize(static_cast<size_t>(n));
  return out;
}

std::optional<std::vector<unsigned char>> decodeBase64(std::string_view text) {
  if (text.empty() || text.size() % 4 != 0) return std::nullopt;
  std::vector<unsigned char> out(text.size() / 4 * 3);
  int n = EVP_DecodeBlock(out.data(), reinterpret_cast<const unsigned char*>(text.data()),
                          static_cast<int>(text.size()));
  if (n < 0) return std::nullopt;
  // EVP_DecodeBlock counts padding as zero bytes: 40 characters give 30, and a final "==" brings
  // that to 28.
  size_t padding = text.ends_with("==") ? 2 : text.ends_with("=") ? 1 : 0;
  out.resize(static_cast<size_t>(n) - padding);
  return out;
}

using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

CipherContext newCipherContext() { return {EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free}; }

}  // namespace

KeyFileProtector::KeyFileProtector(fs::path keyFile) : keyFile_(std::move(keyFile)) {}

Result<Key> KeyFileProtector::key(bool create) {
  // Held through reading and creating, so threads sharing this protector load the key once.
  std::lock_guard lock(keyMu_);
  if (key_) return *key_;
  if (keyFile_.empty()) return fail("data protection: the user's data folder is unknown");
  auto stored = readKey(keyFile_);
  if (!stored) return fail(stored.error());
  if (*stored) {
    key_ = **stored;
  } else {
    // Opening never makes a key: a new one could not open an existing value.
    if (!create) return fail(systemError("open", keyFile_, ENOENT));
    auto created = createKey(keyFile_);
    if (!created) return fail(created.error());
    key_ = *created;
  }
  return *key_;
}

Result<std::string> KeyFileProtector::protect(std::string_view plain) {
  auto key = this->key(true);
  if (!key) return fail(key.error());

  std::vector<unsigned char> sealed(kNonceSize + plain.size() + kTagSize);
  unsigned char* nonce = sealed.data();
  unsigned char* body = nonce + kNonceSize;
  unsigned char* tag = body + plain.size();
  // Fresh for every seal, because repeating a nonce under one key breaks GCM.
  if (RAND_bytes(nonce, kNonceSize) != 1) return fail("data protection: no random source");

  auto ctx = newCipherContext();
  int n = 0;
  // The tag exists only after the final step, so the order matters. Empty text skips the update
  // and leaves n at 0.
  bool ok =
      ctx && EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, key->data(), nonce) &&
      (plain.empty() ||
       EVP_EncryptUpdate(ctx.get(), body, &n, reinterpret_cast<const unsigned char*>(plain.data()),
                         static_cast<int>(plain.size()))) &&
      EVP_EncryptFinal_ex(ctx.get(), body + n, &n) &&
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, kTagSize, tag);
  if (!ok) return fail("data protection: sealing failed");
  return std::string(kProtectedMark) + encodeBase64(sealed);
}

Result<std::string> KeyFileProtector::unprotect(std::string_view sealed) {
  if (!isProtected(sealed)) return fail("data protection: not a protected value");
  auto bytes = decodeBase64(sealed.substr(kProtectedMark.size()));
  // 12 + 16 = 28 bytes is the least a sealed value can have, namely one of empty text; the check
  // also keeps bodySize from wrapping below zero.
  if (!bytes || bytes->size() < kNonceSize + kTagSize) {
    return fail("data protection: damaged protected value");
  }
  auto key = this->key(false);
  if (!key) return fail(key.error());

  const unsigned char* nonce = bytes->data();
  const unsigned char* body = nonce + kNonceSize;
  size_t bodySize = bytes->size() - kNonceSize - kTagSize;
  // Copied because OpenSSL takes the tag through a non-const pointer.
  std::vector<unsigned char> tag(body + bodySize, body + bodySize + kTagSize);
  std::string plain(bodySize, '\0');
  auto* out = reinterpret_cast<unsigned char*>(plain.data());

  auto ctx = newCipherContext();
  int n = 0;
  // The final step compares the tag, so `plain` is returned only after it succeeds. A wrong key
  // and changed bytes fail alike.
  bool ok =
      ctx && EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, key->data(), nonce) &&
      (bodySize == 0 || EVP_DecryptUpdate(ctx.get(), out, &n, body, static_cast<int>(bodySize))) &&
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, kTagSize, tag.data()) &&
      EVP_DecryptFinal_ex(ctx.get(), out + n, &n) > 0;
  if (!ok) return fail("data protection: the value cannot be opened with this user's key");
  return plain;
}

bool KeyFileProtector::isProtected(std::string_view text) const {
  // Looks at the prefix alone; a damaged value still counts as protected.
  return text.starts_with(kProtectedMark);
}

fs::path userKeyFile() {
  fs::path base = xdgBaseFolder("XDG_DATA_HOME", fs::path(".local") / "share");
  // An empty path makes key() report that the data folder is unknown.
  if (base.empty()) return {};
  return base / "talvane" / "protection.key";
}

std::shared_ptr<DataProtector> userDataProtector() {
  // Each call gives a protector with its own cache; they share the key through the file.
  return std::make_shared<KeyFileProtector>(userKeyFile());
}

}  // namespace talvane::platform
