/*
 * Draws 16 random bytes, stamps the UUID version and variant bits over two of them and prints the
 * result in groups of hex digits.
 */
#include "idpsdk/client/request_id.hpp"

#include <fmt/format.h>
#include <openssl/err.h>
#include <openssl/rand.h>

#include <array>
#include <cstdint>
#include <cstdlib>

#include "common/log.hpp"

namespace talvane::vqaccess::client {

std::string NewRequestID() {
  std::array<std::uint8_t, 16> b{};
  if (RAND_bytes(b.data(), static_cast<int>(b.size())) != 1) {
    char reason[256] = "unknown error";
    ERR_error_string_n(ERR_get_error(), reason, sizeof reason);
    log::printf("client: cannot read the random source for a request ID: {}", reason);
    std::abort();
  }
  // Only the high half changes: 0xAB becomes 0x4B. With the two bits set in byte 8, 6 of the 128
  // bits are fixed and 122 stay random.
  b[6] = static_cast<std::uint8_t>((b[6] & 0x0F) | 0x40);  // version 4
  b[8] = static_cast<std::uint8_t>((b[8] & 0x3F) | 0x80);  // RFC 4122 variant
  return fmt::format(
      "{:02x}{:02x}{:02x}{:02x}-{:02x}{:02x}-{:02x}{:02x}-{:02x}{:02x}-"
      "{:02x}{:02x}{:02x}{:02x}{:02x}{:02x}",
      b[0], b[1], b[2], b[3], b[4], b[5], b[6], b[7], b[8], b[9], b[10], b[11], b[12], b[13], b[14],
      b[15]);
}

}  // namespace talvane::vqaccess::client
