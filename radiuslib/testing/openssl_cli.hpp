// Test support: digests computed by the openssl command line, so known
// answers do not come from the library's own MD5 and HMAC code.
#pragma once

#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "radiuslib/attribute/attribute.hpp"

namespace talvane::radius::testkit {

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

}  // namespace talvane::radius::testkit
