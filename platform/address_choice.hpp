// The resolver's answer reduced to one address, for the Linux and Windows
// resolveUdp: their lists (addrinfo, ADDRINFOW) differ only in the name's type.
// Include it after the system's socket headers, which define AF_INET.
#pragma once

#include <fmt/format.h>

#include <cstring>
#include <string>

#include "platform/sockets.hpp"

namespace talvane::platform {

// The first IPv4 address of the list `found`, else its first IPv6 one.
template <typename AddressInfo>
Result<SocketAddress> chooseAddress(const AddressInfo* found, const std::string& host) {
  const AddressInfo* chosen = nullptr;
  for (const AddressInfo* a = found; a != nullptr; a = a->ai_next) {
    if (a->ai_family == AF_INET) {
      chosen = a;
      break;
    }
    if (a->ai_family == AF_INET6 && chosen == nullptr) chosen = a;
  }
  if (chosen == nullptr) return fail(fmt::format("lookup {}: no suitable address", host));
  SocketAddress address;
  std::memcpy(address.storage_.data(), chosen->ai_addr, chosen->ai_addrlen);
  address.length_ = static_cast<unsigned>(chosen->ai_addrlen);
  return address;
}

}  // namespace talvane::platform
