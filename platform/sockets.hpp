// UDP over the system's sockets (BSD sockets on Linux, Winsock on Windows):
// what the RADIUS client and the CIAM local-address lookup need, with the
// systems' differences answered here.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>

#include "common/error.hpp"

namespace talvane::platform {

// An IPv4 or IPv6 socket address.
class SocketAddress {
 public:
  // "192.0.2.1:1812" or "[2001:db8::1]:1812".
  std::string text() const;
  // "192.0.2.1" or "2001:db8::1".
  std::string host() const;

 private:
  friend class UdpSocket;
  template <typename AddressInfo>
  friend Result<SocketAddress> chooseAddress(const AddressInfo* found, const std::string& host);
  alignas(8) std::array<unsigned char, 128> storage_{};
  unsigned length_ = 0;
};

// Resolves `host` (empty: this machine) and the numeric `port` to one address,
// IPv4 preferred. Fails with "lookup HOST: no such host" and the like.
Result<SocketAddress> resolveUdp(const std::string& host, const std::string& port);

// A failed socket call: the system's text in lower case ("connection refused")
// and whether it reported the peer's port closed (ICMP port unreachable).
struct SocketFailure {
  std::string message;
  bool refused = false;
};

// A UDP socket connected to one peer, closed with the object.
class UdpSocket {
 public:
  // Fails with "socket: ..." or "connect: ...".
  static Result<UdpSocket> connect(const SocketAddress& remote);

  UdpSocket(UdpSocket&& other) noexcept;
  UdpSocket& operator=(UdpSocket&&) = delete;
  ~UdpSocket();

  std::optional<SocketFailure> send(std::span<const std::uint8_t> datagram);
  // Takes a waiting datagram into `buffer` and gives its size, nothing when
  // none waits. A datagram longer than the buffer is cut to its size, as
  // Linux does (Windows reports it as an error).
  std::expected<std::optional<std::size_t>, SocketFailure> tryReceive(
      std::span<std::uint8_t> buffer);
  // Sleeps until a datagram or an error waits, or `limit` passes.
  std::optional<SocketFailure> wait(std::chrono::nanoseconds limit);
  SocketAddress localAddress() const;

 private:
  explicit UdpSocket(std::intptr_t handle) : handle_(handle) {}
  std::intptr_t handle_;
};

// Address literals as the system parses them: 4 octets of a dotted IPv4
// address, 16 of an IPv6 one; nothing for anything else.
std::optional<std::array<std::uint8_t, 4>> parseIPv4(const std::string& text);
std::optional<std::array<std::uint8_t, 16>> parseIPv6(const std::string& text);

}  // namespace talvane::platform
