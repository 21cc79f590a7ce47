#include "radiuslib/packet/mschap.hpp"

#include <fmt/format.h>
#include <openssl/evp.h>
#include <openssl/provider.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <vector>

#include "common/quote.hpp"

namespace talvane::radius::mschap {
namespace {

// MD4 and single DES live in OpenSSL 3's legacy provider. They are loaded into
// a library context of their own, so the rest of the program (TLS included)
// keeps the default context and never sees legacy algorithms.
struct LegacyAlgorithms {
  OSSL_LIB_CTX* context = OSSL_LIB_CTX_new();
  OSSL_PROVIDER* legacy = OSSL_PROVIDER_load(context, "legacy");
  OSSL_PROVIDER* base = OSSL_PROVIDER_load(context, "default");
  EVP_MD* md4 = EVP_MD_fetch(context, "MD4", nullptr);
  EVP_CIPHER* des = EVP_CIPHER_fetch(context, "DES-ECB", nullptr);
};

const LegacyAlgorithms& legacyAlgorithms() {
  static const LegacyAlgorithms algorithms;  // lives as long as the process
  return algorithms;
}

struct DigestContextFree {
  void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};
struct CipherContextFree {
  void operator()(EVP_CIPHER_CTX* context) const { EVP_CIPHER_CTX_free(context); }
};

template <std::size_t N>
Result<std::array<std::uint8_t, N>> digest(const EVP_MD* md, std::initializer_list<Bytes> parts) {
  std::array<std::uint8_t, N> out{};
  const std::unique_ptr<EVP_MD_CTX, DigestContextFree> context(EVP_MD_CTX_new());
  if (md == nullptr || !context || EVP_DigestInit_ex(context.get(), md, nullptr) != 1) {
    return fail("the crypto library offers no digest for MS-CHAPv2");
  }
  for (Bytes part : parts) EVP_DigestUpdate(context.get(), part.data(), part.size());
  if (static_cast<std::size_t>(EVP_MD_get_size(md)) != N ||
      EVP_DigestFinal_ex(context.get(), out.data(), nullptr) != 1) {
    return fail("the crypto library failed a digest for MS-CHAPv2");
  }
  return out;
}

using Sha1 = std::array<std::uint8_t, 20>;
using Md4 = std::array<std::uint8_t, 16>;

Result<Sha1> sha1(std::initializer_list<Bytes> parts) { return digest<20>(EVP_sha1(), parts); }

// NtPasswordHash (RFC 2759 §8.3): MD4 of the password in UTF-16LE.
Result<Md4> ntPasswordHash(std::string_view password) {
  std::vector<std::uint8_t> unicode;
  const auto unit = [&unicode](std::uint32_t u) {
    unicode.push_back(static_cast<std::uint8_t>(u));
    unicode.push_back(static_cast<std::uint8_t>(u >> 8));
  };
  for (std::size_t at = 0; at < password.size();) {
    std::uint32_t codepoint = 0;
    const std::size_t length = utf8SequenceLength(password, at, codepoint);
    if (length == 0) return fail("the password is not UTF-8 text");
    at += length;
    if (codepoint < 0x10000) {
      unit(codepoint);
    } else {
      unit(0xd800 + ((codepoint - 0x10000) >> 10));
      unit(0xdc00 + ((codepoint - 0x10000) & 0x3ff));
    }
  }
  return digest<16>(legacyAlgorithms().md4, {Bytes(unicode)});
}

// ChallengeHash (RFC 2759 §8.2).
Result<std::array<std::uint8_t, 8>> challengeHash(const Challenge& peerChallenge,
                                                  const Challenge& authenticatorChallenge,
                                                  std::string_view userName) {
  auto hash = sha1({peerChallenge, authenticatorChallenge, bytesOf(challengeUserName(userName))});
  if (!hash) return fail(std::move(hash.error()));
  std::array<std::uint8_t, 8> out{};
  std::copy_n(hash->begin(), out.size(), out.begin());
  return out;
}

// DesEncrypt (RFC 2759 §8.6): the 7-octet key spread over 8 octets, parity
// bits left as they fall (DES ignores them).
Status desEncrypt(const std::array<std::uint8_t, 8>& clear, Bytes key7, std::uint8_t* out) {
  std::array<std::uint8_t, 8> key{};
  std::uint64_t bits = 0;
  for (std::uint8_t octet : key7) bits = (bits << 8) | octet;
  for (int i = 0; i < 8; ++i) {
    key[i] = static_cast<std::uint8_t>(((bits >> (49 - 7 * i)) & 0x7f) << 1);
  }
  const std::unique_ptr<EVP_CIPHER_CTX, CipherContextFree> context(EVP_CIPHER_CTX_new());
  int written = 0;
  if (legacyAlgorithms().des == nullptr || !context ||
      EVP_EncryptInit_ex2(context.get(), legacyAlgorithms().des, key.data(), nullptr, nullptr) !=
          1 ||
      EVP_CIPHER_CTX_set_padding(context.get(), 0) != 1 ||
      EVP_EncryptUpdate(context.get(), out, &written, clear.data(), 8) != 1 || written != 8) {
    return fail("the crypto library offers no DES for MS-CHAPv2");
  }
  return {};
}

}  // namespace

std::string_view challengeUserName(std::string_view userName) {
  const std::size_t slash = userName.find('\\');
  return slash == std::string_view::npos ? userName : userName.substr(slash + 1);
}

Result<NtResponse> ntResponse(const Challenge& authenticatorChallenge,
                              const Challenge& peerChallenge, std::string_view userName,
                              std::string_view password) {
  auto challenge = challengeHash(peerChallenge, authenticatorChallenge, userName);
  if (!challenge) return fail(std::move(challenge.error()));
  auto hash = ntPasswordHash(password);
  if (!hash) return fail(std::move(hash.error()));
  // ChallengeResponse (RFC 2759 §8.5): the hash zero-padded to 21 octets,
  // three DES keys of 7 octets each.
  std::array<std::uint8_t, 21> keys{};
  std::copy(hash->begin(), hash->end(), keys.begin());
  NtResponse response{};
  for (std::size_t i = 0; i < 3; ++i) {
    if (auto status = desEncrypt(*challenge, Bytes(keys).subspan(7 * i, 7), &response[8 * i]);
        !status) {
      return fail(std::move(status.error()));
    }
  }
  return response;
}

Result<std::string> authenticatorResponse(std::string_view password, const NtResponse& response,
                                          const Challenge& peerChallenge,
                                          const Challenge& authenticatorChallenge,
                                          std::string_view userName) {
  static constexpr std::string_view kMagic1 = "Magic server to client signing constant";
  static constexpr std::string_view kMagic2 = "Pad to make it do more than one iteration";
  auto hash = ntPasswordHash(password);
  if (!hash) return fail(std::move(hash.error()));
  auto hashHash = digest<16>(legacyAlgorithms().md4, {Bytes(*hash)});
  if (!hashHash) return fail(std::move(hashHash.error()));
  auto first = sha1({*hashHash, response, bytesOf(kMagic1)});
  if (!first) return fail(std::move(first.error()));
  auto challenge = challengeHash(peerChallenge, authenticatorChallenge, userName);
  if (!challenge) return fail(std::move(challenge.error()));
  auto second = sha1({*first, *challenge, bytesOf(kMagic2)});
  if (!second) return fail(std::move(second.error()));
  std::string text = "S=";
  for (std::uint8_t octet : *second) text += fmt::format("{:02X}", octet);
  return text;
}

ServerProof verifySuccess(const Packet& request, const Packet& answer) {
  const auto subAttribute = [](const Packet& packet, std::int64_t type) -> Octets {
    for (const auto& container : packet.GetVendorAttributes(kMicrosoftVendor)) {
      if (auto sub = container->SubAttribute(type)) return sub->Data();
    }
    return {};
  };
  const Octets success = subAttribute(answer, kChap2SuccessType);
  if (success.empty()) return ServerProof::Absent;
  const Octets challenge = subAttribute(request, kChapChallengeType);
  const Octets response = subAttribute(request, kChap2ResponseType);
  const AttributePtr user = request.GetAttribute(kUserNameType);
  if (challenge.size() != 16 || response.size() != 50 || !user) return ServerProof::Mismatched;
  Challenge authenticatorChallenge{};
  Challenge peerChallenge{};
  NtResponse nt{};
  std::ranges::copy(challenge, authenticatorChallenge.begin());
  std::copy_n(response.begin() + 2, 16, peerChallenge.begin());
  std::copy_n(response.begin() + 26, 24, nt.begin());
  const Octets name = user->Data();
  auto expected = authenticatorResponse(
      clearPassword(request), nt, peerChallenge, authenticatorChallenge,
      std::string_view(reinterpret_cast<const char*>(name.data()), name.size()));
  if (!expected) return ServerProof::Mismatched;
  // The Ident of the response, then "S=" and 40 hexadecimal digits, and
  // possibly " M=" and a message (RFC 2759 §5).
  std::string proof(success.begin() + 1, success.end());
  proof = proof.substr(0, expected->size());
  std::ranges::transform(proof, proof.begin(), [](unsigned char c) { return std::toupper(c); });
  return success[0] == response[0] && proof == *expected ? ServerProof::Matched
                                                         : ServerProof::Mismatched;
}

}  // namespace talvane::radius::mschap
