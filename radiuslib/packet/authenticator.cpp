/*
 * Computes the digests that sign RADIUS packets and hide the secrets inside them, with OpenSSL
 * doing the hashing and the random octets. Nearly everything rests on md5, which hashes a list of
 * parts in the order given, so that order is part of each protocol rule. The hiding functions XOR
 * a padded value with such digests, and the longer ones chain each block to the hidden block
 * before it. No state is kept between calls.
 */
#include "radiuslib/packet/authenticator.hpp"

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

namespace talvane::radius {
namespace {

struct ContextFree {
  void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};

// Takes the oldest code from OpenSSL's error queue for this thread, which also removes it; with an
// empty queue the text stays "unknown error".
std::string openSslError() {
  char text[256] = "unknown error";
  if (unsigned long code = ERR_get_error(); code != 0) ERR_error_string_n(code, text, sizeof text);
  return text;
}

}  // namespace

AuthenticatorOctets md5(std::initializer_list<Bytes> parts) {
  const std::unique_ptr<EVP_MD_CTX, ContextFree> context(EVP_MD_CTX_new());
  AuthenticatorOctets digest{};
  EVP_DigestInit_ex(context.get(), EVP_md5(), nullptr);
  // Feeding the parts into one context gives the digest of their concatenation without building a
  // joined copy.
  for (Bytes part : parts) EVP_DigestUpdate(context.get(), part.data(), part.size());
  EVP_DigestFinal_ex(context.get(), digest.data(), nullptr);
  return digest;
}

AuthenticatorOctets hmacMd5(std::string_view secret, Bytes data) {
  AuthenticatorOctets mac{};
  HMAC(EVP_md5(), secret.data(), static_cast<int>(secret.size()), data.data(), data.size(),
       mac.data(), nullptr);
  return mac;
}

Status randomBytes(std::span<std::uint8_t> out) {
  if (RAND_bytes(out.data(), static_cast<int>(out.size())) != 1) {
    return fail("reading random octets: " + openSslError());
  }
  return {};
}

Result<AuthenticatorOctets> newRequestAuthenticator(std::string_view secret) {
  AuthenticatorOctets random{};
  if (auto status = randomBytes(random); !status) return fail(std::move(status.error()));
  return md5({bytesOf(secret), random});
}

Octets hidePassword(std::string_view password, std::string_view secret,
                    const AuthenticatorOctets& requestAuthenticator) {
  const std::size_t kept = std::min<std::size_t>(password.size(), 128);
  // Rounds up to whole blocks: 16 octets need one, 17 need two, and an empty password still gets
  // one block of padding.
  const std::size_t blocks = std::max<std::size_t>((kept + 15) / 16, 1);
  Octets hidden(blocks * 16, 0);
  std::memcpy(hidden.data(), password.data(), kept);
  Bytes previous = requestAuthenticator;
  for (std::size_t offset = 0; offset < hidden.size(); offset += 16) {
    const AuthenticatorOctets b = md5({bytesOf(secret), previous});
    for (std::size_t i = 0; i < 16; ++i) hidden[offset + i] ^= b[i];
    // Must follow the XOR, because the next digest takes the hidden octets, not the clear ones.
    // The view stays valid since hidden is never resized.
    previous = Bytes(hidden).subspan(offset, 16);
  }
  return hidden;
}

Octets hideSalted(Bytes value, std::string_view secret,
                  const AuthenticatorOctets& requestAuthenticator,
                  std::array<std::uint8_t, 2> salt) {
  const std::size_t kept = std::min<std::size_t>(value.size(), 255);
  // The extra 1 is the length octet, so 15 octets of value fill one block and 16 need a second.
  const std::size_t blocks = (kept + 1 + 15) / 16;
  Octets hidden(2 + blocks * 16, 0);
  hidden[0] = salt[0];
  hidden[1] = salt[1];
  hidden[2] = static_cast<std::uint8_t>(kept);
  std::memcpy(hidden.data() + 3, value.data(), kept);
  // Starts at 2 to leave the salt readable; the receiver needs it to compute the first digest.
  for (std::size_t offset = 2; offset < hidden.size(); offset += 16) {
    const AuthenticatorOctets b =
        offset == 2 ? md5({bytesOf(secret), requestAuthenticator, salt})
                    : md5({bytesOf(secret), Bytes(hidden).subspan(offset - 16, 16)});
    for (std::size_t i = 0; i < 16; ++i) hidden[offset + i] ^= b[i];
  }
  return hidden;
}

Octets hideAscendSecret(Bytes value, std::string_view secret,
                        const AuthenticatorOctets& requestAuthenticator) {
  Octets hidden(16, 0);
  std::memcpy(hidden.data(), value.data(), std::min<std::size_t>(value.size(), 16));
  // Here the authenticator comes before the secret, the reverse of the two functions above.
  const AuthenticatorOctets b = md5({requestAuthenticator, bytesOf(secret)});
  for (std::size_t i = 0; i < 16; ++i) hidden[i] ^= b[i];
  return hidden;
}

Octets chapResponse(std::uint8_t chapId, std::string_view password, Bytes challenge) {
  const AuthenticatorOctets digest = md5({Bytes(&chapId, 1), bytesOf(password), challenge});
  Octets response(1 + digest.size());
  response[0] = chapId;
  std::ranges::copy(digest, response.begin() + 1);
  return response;
}

AuthenticatorOctets packetAuthenticator(Bytes packet, const AuthenticatorOctets& authenticator,
                                        std::string_view secret) {
  // A packet shorter than its header is hashed as far as it goes.
  const Bytes header = packet.first(std::min<std::size_t>(packet.size(), 4));
  // subspan past the end is undefined, so a short packet gets an empty body.
  const Bytes body = packet.size() < kHeaderLength ? Bytes() : packet.subspan(kHeaderLength);
  return md5({header, authenticator, body, bytesOf(secret)});
}

}  // namespace talvane::radius
