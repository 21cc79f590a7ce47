#include "radiuslib/packet/authenticator.hpp"

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>
#ifndef _WIN32
#include <pthread.h>
#endif

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <memory>
#include <string>

namespace talvane::radius {
namespace {

// Fetched once: EVP_md5() would look the implementation up on every use.
const EVP_MD* md5Algorithm() {
  static EVP_MD* algorithm = EVP_MD_fetch(nullptr, "MD5", nullptr);
  return algorithm;
}

struct ContextFree {
  void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};

std::string openSslError() {
  char text[256] = "unknown error";
  if (unsigned long code = ERR_get_error(); code != 0) ERR_error_string_n(code, text, sizeof text);
  return text;
}

Status fillRandom(std::span<std::uint8_t> out) {
  if (RAND_bytes(out.data(), static_cast<int>(out.size())) != 1) {
    return fail("reading random octets: " + openSslError());
  }
  return {};
}

// Bumped in a forked child, so that it never hands out its parent's octets.
std::atomic<std::uint64_t> forkGeneration{0};

// OpenSSL 3.0's RAND_bytes makes a system call (its fork check) on every
// call, which costs more than the rest of a request's encoding. The pool
// draws its output in blocks and wipes each octet it hands out.
class RandomPool {
 public:
  ~RandomPool() { OPENSSL_cleanse(buffer_.data(), buffer_.size()); }

  Status take(std::span<std::uint8_t> out) {
    if (out.size() > buffer_.size()) return fillRandom(out);
    const std::uint64_t generation = forkGeneration.load(std::memory_order_relaxed);
    if (generation != generation_ || buffer_.size() - used_ < out.size()) {
      if (auto status = fillRandom(buffer_); !status) return status;
      used_ = 0;
      generation_ = generation;
    }
    std::memcpy(out.data(), buffer_.data() + used_, out.size());
    OPENSSL_cleanse(buffer_.data() + used_, out.size());
    used_ += out.size();
    return {};
  }

 private:
  std::array<std::uint8_t, 4096> buffer_{};
  std::size_t used_ = buffer_.size();
  std::uint64_t generation_ = 0;
};

}  // namespace

AuthenticatorOctets md5(std::initializer_list<Bytes> parts) {
  // Per thread, a context initialized once, and the one each digest works in,
  // which starts as a copy of it: a copy costs less than EVP_DigestInit_ex,
  // which looks for an engine and remakes the provider's context every time.
  struct Contexts {
    Contexts() { EVP_DigestInit_ex(initialized.get(), md5Algorithm(), nullptr); }
    std::unique_ptr<EVP_MD_CTX, ContextFree> initialized{EVP_MD_CTX_new()};
    std::unique_ptr<EVP_MD_CTX, ContextFree> working{EVP_MD_CTX_new()};
  };
  thread_local Contexts contexts;
  EVP_MD_CTX* context = contexts.working.get();
  AuthenticatorOctets digest{};
  EVP_MD_CTX_copy_ex(context, contexts.initialized.get());
  for (Bytes part : parts) EVP_DigestUpdate(context, part.data(), part.size());
  EVP_DigestFinal_ex(context, digest.data(), nullptr);
  return digest;
}

AuthenticatorOctets hmacMd5(std::string_view secret, Bytes data) {
  AuthenticatorOctets mac{};
  HMAC(md5Algorithm(), secret.data(), static_cast<int>(secret.size()), data.data(), data.size(),
       mac.data(), nullptr);
  return mac;
}

Status randomBytes(std::span<std::uint8_t> out) {
#ifndef _WIN32
  static const bool forkHandlerSet = [] {
    pthread_atfork(nullptr, nullptr, [] { forkGeneration.fetch_add(1); });
    return true;
  }();
  (void)forkHandlerSet;
#endif
  thread_local RandomPool pool;
  return pool.take(out);
}

Result<AuthenticatorOctets> newRequestAuthenticator(std::string_view secret) {
  AuthenticatorOctets random{};
  if (auto status = randomBytes(random); !status) return fail(std::move(status.error()));
  return md5({bytesOf(secret), random});
}

Octets hidePassword(std::string_view password, std::string_view secret,
                    const AuthenticatorOctets& requestAuthenticator) {
  const std::size_t kept = std::min<std::size_t>(password.size(), 128);
  const std::size_t blocks = std::max<std::size_t>((kept + 15) / 16, 1);
  Octets hidden(blocks * 16, 0);
  std::memcpy(hidden.data(), password.data(), kept);
  Bytes previous = requestAuthenticator;
  for (std::size_t offset = 0; offset < hidden.size(); offset += 16) {
    const AuthenticatorOctets b = md5({bytesOf(secret), previous});
    for (std::size_t i = 0; i < 16; ++i) hidden[offset + i] ^= b[i];
    previous = Bytes(hidden).subspan(offset, 16);
  }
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
  if (packet.size() < kHeaderLength) {
    return md5(
        {packet.first(std::min<std::size_t>(packet.size(), 4)), authenticator, bytesOf(secret)});
  }
  // The packet is hashed from one copy with the authenticator in place and
  // the secret behind it: one digest update instead of two, as each update
  // copies its octets into the digest's own block. The secret's octets are
  // wiped once hashed, in whole aligned words, which OPENSSL_cleanse clears
  // fastest; the packet octets wiped with them are no longer needed. The
  // copy is whole words long, so the last word wiped lies within it. A packet
  // and secret too long for the copy are hashed where they are.
  constexpr std::size_t kWord = 8;
  constexpr std::size_t kSecretRoom = 64;
  // Only what is written is read.
  alignas(kWord) std::array<std::uint8_t, kMaxPacketLength + kSecretRoom> copy;
  static_assert(copy.size() % kWord == 0);
  const Bytes body = packet.subspan(kHeaderLength);
  const std::size_t hashed = packet.size() + secret.size();
  if (hashed > copy.size()) {
    return md5({packet.first(4), authenticator, body, bytesOf(secret)});
  }
  std::ranges::copy(packet.first(4), copy.begin());
  std::ranges::copy(authenticator, copy.begin() + 4);
  std::ranges::copy(body, copy.begin() + kHeaderLength);
  std::ranges::copy(bytesOf(secret), copy.begin() + packet.size());
  const AuthenticatorOctets digest = md5({Bytes(copy).first(hashed)});
  const std::size_t wipeFrom = packet.size() / kWord * kWord;
  const std::size_t wipeTo = (hashed + kWord - 1) / kWord * kWord;
  OPENSSL_cleanse(copy.data() + wipeFrom, wipeTo - wipeFrom);
  return digest;
}

}  // namespace talvane::radius
