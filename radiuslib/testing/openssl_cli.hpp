// Test support: digests computed by the openssl command line (on Windows by
// the system's CNG), so known answers do not come from the library's own MD5
// and HMAC code.
#pragma once

#ifdef _WIN32
// clang-format off
#include <windows.h>
#include <bcrypt.h>
// clang-format on
#else
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#endif

#include <string>

#include "radiuslib/attribute/attribute.hpp"

namespace talvane::radius::testkit {

#ifdef _WIN32

// MD5 over `input`, keyed (HMAC) when `key` is not empty; empty on failure.
inline Octets cngMd5(const std::string& key, const Octets& input) {
  BCRYPT_ALG_HANDLE algorithm = nullptr;
  if (BCryptOpenAlgorithmProvider(&algorithm, BCRYPT_MD5_ALGORITHM, nullptr,
                                  key.empty() ? 0 : BCRYPT_ALG_HANDLE_HMAC_FLAG) != 0) {
    return {};
  }
  Octets out(16);
  BCRYPT_HASH_HANDLE hash = nullptr;
  const bool ok = BCryptCreateHash(algorithm, &hash, nullptr, 0,
                                   reinterpret_cast<PUCHAR>(const_cast<char*>(key.data())),
                                   static_cast<ULONG>(key.size()), 0) == 0 &&
                  BCryptHashData(hash, const_cast<PUCHAR>(input.data()),
                                 static_cast<ULONG>(input.size()), 0) == 0 &&
                  BCryptFinishHash(hash, out.data(), static_cast<ULONG>(out.size()), 0) == 0;
  if (hash != nullptr) BCryptDestroyHash(hash);
  BCryptCloseAlgorithmProvider(algorithm, 0);
  return ok ? out : Octets{};
}

inline Octets opensslMd5(const Octets& input) { return cngMd5("", input); }
inline Octets opensslHmacMd5(const std::string& key, const Octets& input) {
  return cngMd5(key, input);
}

#else

// `openssl dgst -binary <options>` over `input`; empty when the command fails.
inline Octets opensslDigest(const std::string& options, const Octets& input) {
  std::string name = (std::filesystem::temp_directory_path() / "talvane-dgst-XXXXXX").string();
  const int fd = ::mkstemp(name.data());
  if (fd < 0) return {};
  ::close(fd);
  std::ofstream(name, std::ios::binary)
      .write(reinterpret_cast<const char*>(input.data()),
             static_cast<std::streamsize>(input.size()));
  const std::string command = "openssl dgst -binary " + options + " < " + name;
  Octets out;
  if (FILE* pipe = ::popen(command.c_str(), "r")) {
    unsigned char buffer[64];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) {
      out.insert(out.end(), buffer, buffer + n);
    }
    if (::pclose(pipe) != 0) out.clear();
  }
  std::filesystem::remove(name);
  return out;
}

inline Octets opensslMd5(const Octets& input) { return opensslDigest("-md5", input); }

// HMAC-MD5 with a text key (no shell-special characters in test keys).
inline Octets opensslHmacMd5(const std::string& key, const Octets& input) {
  return opensslDigest("-md5 -mac HMAC -macopt key:" + key, input);
}

#endif

}  // namespace talvane::radius::testkit
