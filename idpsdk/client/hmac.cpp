/*
 * Computes the Authorization header of one request. BuildAuthHeader composes the text, decodes the
 * key from hexadecimal, runs HMAC-SHA256 over the text and applies Base64 twice: to the MAC, then
 * to the application ID joined with that result. The date comes from the caller and is handed back
 * unchanged, so the header sent can match the text signed. No call leaves state behind for the
 * next.
 */
#include "idpsdk/client/hmac.hpp"

#include <fmt/format.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <array>

namespace talvane::vqaccess::client {

std::string StringToSign(std::string_view method, std::string_view path, std::string_view appID,
                         std::string_view body, std::string_view date) {
  // "///a/b" gives 3 and the line "/a/b". An empty path, or one of slashes alone, gives npos and
  // the line "/".
  const auto first = path.find_first_not_of('/');
  const std::string_view rest = first == path.npos ? std::string_view() : path.substr(first);
  std::string text = fmt::format("{}\n{}\n{}\n/{}", method, date, appID, rest);
  if (!body.empty()) {
    text += '\n';
    text += body;
  }
  return text;
}

Result<std::string> decodeHex(std::string_view text) {
  const auto isHex = [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
  };
  // Characters are checked before the length, so "00:11" is reported for its colon and not for its
  // odd length.
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (!isHex(text[i])) {
      // char may be signed; without the cast a byte from 0x80 up could be negative and print
      // wrongly. Printable ASCII is shown as U+007A 'z', other bytes as 0x0a.
      const auto byte = static_cast<unsigned char>(text[i]);
      return fail(byte >= 0x20 && byte < 0x7F
                      ? fmt::format("invalid byte: U+{:04X} '{}'", byte, text[i])
                      : fmt::format("invalid byte: 0x{:02x}", byte));
    }
  }
  if (text.size() % 2 != 0) return fail("odd length hex string");
  std::string out(text.size() / 2, '\0');
  if (text.empty()) return out;
  std::size_t length = 0;
  // OpenSSL reads up to a terminating zero, which a string_view need not have, hence the copy. The
  // '\0' separator means that the pairs follow each other directly.
  if (OPENSSL_hexstr2buf_ex(reinterpret_cast<unsigned char*>(out.data()), out.size(), &length,
                            std::string(text).c_str(), '\0') != 1 ||
      length != out.size()) {
    return fail("invalid hex string");
  }
  return out;
}

std::string base64(std::string_view bytes) {
  // Four characters for each group of up to three bytes, plus one for the zero that
  // EVP_EncodeBlock appends. A 32-byte MAC needs 4 * 11 + 1 = 45; the resize then drops the zero
  // and leaves 44.
  std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
  const int length = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                     reinterpret_cast<const unsigned char*>(bytes.data()),
                                     static_cast<int>(bytes.size()));
  out.resize(static_cast<std::size_t>(length));
  return out;
}

Result<AuthHeader> BuildAuthHeader(std::string_view appID, std::string_view appKey,
                                   std::string_view method, std::string_view path, bool legacy,
                                   std::string_view body, std::string_view date) {
  AuthHeader out;
  out.StringToSign = StringToSign(method, path, appID, body, date);
  auto key = decodeHex(appKey);
  if (!key) return fail(Error::wrap("BuildAuthHeader: failed to hex-decode appKey: ", key.error()));

  // Large enough for any OpenSSL digest. SHA-256 sets macLength to 32, and only that many bytes
  // are encoded below.
  std::array<unsigned char, EVP_MAX_MD_SIZE> mac{};
  unsigned int macLength = 0;
  static const unsigned char kNoKey = 0;  // HMAC needs a pointer even for an empty key
  const auto* keyBytes =
      key->empty() ? &kNoKey : reinterpret_cast<const unsigned char*>(key->data());
  if (HMAC(EVP_sha256(), keyBytes, static_cast<int>(key->size()),
           reinterpret_cast<const unsigned char*>(out.StringToSign.data()), out.StringToSign.size(),
           mac.data(), &macLength) == nullptr) {
    return fail("BuildAuthHeader: HMAC-SHA256 failed");
  }
  const std::string signature =
      base64(std::string_view(reinterpret_cast<const char*>(mac.data()), macLength));
  out.Authorization = "Basic " + base64(fmt::format("{}:{}", appID, signature));
  out.Date = std::string(date);
  // Only the header's name depends on legacy; the signed text is the same either way.
  out.DateHeader = legacy ? "X-VQ-Date" : "X-VQ-Ext-Date";
  return out;
}

}  // namespace talvane::vqaccess::client
