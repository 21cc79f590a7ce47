/*
 * Turns a secret into printable text and back: protect passes the bytes through CryptProtectData
 * and writes the mark followed by base64 of the blob, while unprotect checks the mark, decodes and
 * calls CryptUnprotectData. Both calls must pass the same entropy, or values sealed earlier no
 * longer open. isProtected looks at the mark alone, so a true answer does not promise that
 * unprotect succeeds.
 */
#include "platform/windows/data_protection.hpp"

// clang-format off
#include <windows.h>
#include <dpapi.h>
#include <wincrypt.h>
// clang-format on

#include <openssl/evp.h>

#include <memory>
#include <optional>
#include <vector>

#include "platform/windows/wide.hpp"

namespace talvane::platform {
namespace {

// The Linux build's mark: such a value is recognised as sealed, never taken
// for a plain secret, though only its own machine can open it.
constexpr std::string_view kKeyFileMark = "protected:v1:";

// Extra entropy binds the blobs to this program: another program running as
// the same user cannot open them by calling CryptUnprotectData alone.
constexpr std::string_view kEntropy = "Talvane preset secret";

// The blob only points at the caller's bytes, which must outlive it. The const_cast is needed
// because DATA_BLOB has no const form; the calls here take these blobs as input.
DATA_BLOB blobOf(std::string_view bytes) {
  return {static_cast<DWORD>(bytes.size()),
          reinterpret_cast<BYTE*>(const_cast<char*>(bytes.data()))};
}

// Output blobs are the system's (LocalAlloc): wiped and freed here.
struct BlobFree {
  void operator()(DATA_BLOB* blob) const {
    if (blob->pbData != nullptr) {
      SecureZeroMemory(blob->pbData, blob->cbData);
      LocalFree(blob->pbData);
    }
  }
};

std::string encodeBase64(const BYTE* data, DWORD size) {
  // Every started group of 3 bytes takes 4 characters: 4 bytes give 8. EVP_EncodeBlock also writes
  // a closing NUL, which falls on the string's own terminator.
  std::string out(4 * ((size + 2) / 3), '\0');
  const int n =
      EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), data, static_cast<int>(size));
  out.resize(static_cast<std::size_t>(n));
  return out;
}

std::optional<std::vector<unsigned char>> decodeBase64(std::string_view text) {
  if (text.empty() || text.size() % 4 != 0) return std::nullopt;
  std::vector<unsigned char> out(text.size() / 4 * 3);
  const int n = EVP_DecodeBlock(out.data(), reinterpret_cast<const unsigned char*>(text.data()),
                                static_cast<int>(text.size()));
  if (n < 0) return std::nullopt;
  // EVP_DecodeBlock counts padding as zero bytes: "QQ==" gives n = 3, and taking off 2 leaves the
  // single byte 'A'.
  const std::size_t padding = text.ends_with("==") ? 2 : text.ends_with("=") ? 1 : 0;
  out.resize(static_cast<std::size_t>(n) - padding);
  return out;
}

}  // namespace

Result<std::string> DpapiProtector::protect(std::string_view plain) {
  DATA_BLOB in = blobOf(plain);
  DATA_BLOB entropy = blobOf(kEntropy);
  DATA_BLOB out{};
  if (!CryptProtectData(&in, L"Talvane", &entropy, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN,
                        &out)) {
    return fail("data protection: sealing failed: " + windows::systemMessage(GetLastError()));
  }
  std::unique_ptr<DATA_BLOB, BlobFree> owned(&out);
  return std::string(kDpapiMark) + encodeBase64(out.pbData, out.cbData);
}

Result<std::string> DpapiProtector::unprotect(std::string_view sealed) {
  if (sealed.starts_with(kKeyFileMark)) {
    return fail(
        "data protection: the value was sealed on Linux and opens only there: enter it again");
  }
  if (!sealed.starts_with(kDpapiMark)) return fail("data protection: not a protected value");
  auto bytes = decodeBase64(sealed.substr(kDpapiMark.size()));
  if (!bytes) return fail("data protection: damaged protected value");
  DATA_BLOB in{static_cast<DWORD>(bytes->size()), bytes->data()};
  DATA_BLOB entropy = blobOf(kEntropy);
  DATA_BLOB out{};
  if (!CryptUnprotectData(&in, nullptr, &entropy, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN,
                          &out)) {
    return fail("data protection: the value cannot be opened by this user");
  }
  // Declared after `out`, so it wipes and frees the system's plaintext once the returned string
  // has been copied from it. Building that string by length keeps NUL bytes inside the secret.
  std::unique_ptr<DATA_BLOB, BlobFree> owned(&out);
  return std::string(reinterpret_cast<const char*>(out.pbData), out.cbData);
}

bool DpapiProtector::isProtected(std::string_view text) const {
  return text.starts_with(kDpapiMark) || text.starts_with(kKeyFileMark);
}

std::shared_ptr<DataProtector> userDataProtector() { return std::make_shared<DpapiProtector>(); }

}  // namespace talvane::platform
