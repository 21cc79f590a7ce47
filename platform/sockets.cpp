// What the Linux and Windows sockets share: the BSD address calls that both
// systems offer under the same names.
#include "platform/sockets.hpp"

#ifdef _WIN32
// clang-format off
#include <winsock2.h>
#include <ws2tcpip.h>
// clang-format on
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#endif

#include <fmt/format.h>

namespace talvane::platform {

std::string SocketAddress::host() const {
  // The "?" stays when inet_ntop cannot write the address.
  char text[INET6_ADDRSTRLEN] = "?";
  const auto* address = reinterpret_cast<const sockaddr*>(storage_.data());
  if (address->sa_family == AF_INET) {
    inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(address)->sin_addr, text, sizeof text);
  } else {
    inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6*>(address)->sin6_addr, text,
              sizeof text);
  }
  return text;
}

std::string SocketAddress::text() const {
  const auto* address = reinterpret_cast<const sockaddr*>(storage_.data());
  if (address->sa_family == AF_INET) {
    return fmt::format("{}:{}", host(),
                       ntohs(reinterpret_cast<const sockaddr_in*>(address)->sin_port));
  }
  return fmt::format("[{}]:{}", host(),
                     ntohs(reinterpret_cast<const sockaddr_in6*>(address)->sin6_port));
}

std::optional<std::array<std::uint8_t, 4>> parseIPv4(const std::string& text) {
  std::array<std::uint8_t, 4> address{};
  if (inet_pton(AF_INET, text.c_str(), address.data()) != 1) return std::nullopt;
  return address;
}

// Takes the bare address, without the brackets that text() adds: "::1" gives fifteen zero bytes
// and a 1, "[::1]" gives nullopt. The bytes are in network order.
std::optional<std::array<std::uint8_t, 16>> parseIPv6(const std::string& text) {
  std::array<std::uint8_t, 16> address{};
  if (inet_pton(AF_INET6, text.c_str(), address.data()) != 1) return std::nullopt;
  return address;
}

}  // namespace talvane::platform
