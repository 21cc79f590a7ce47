/*
 * Turns a host and port into an address, connects a UDP socket to it and moves datagrams through
 * that socket. The address from resolveUdp goes to connect, after which send, tryReceive and wait
 * deal with that one peer. tryReceive returns at once, leaving it to wait to block until there is
 * something to look at. Failures up to the connect come back as text, later ones as a
 * SocketFailure that also marks a refused connection.
 */
#include "platform/sockets.hpp"

#include <arpa/inet.h>
#include <fmt/format.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>

#include "platform/address_choice.hpp"

namespace talvane::platform {
namespace {

// The system's message for an error number, in lower case like the rest of
// the texts ("connection refused").
std::string systemMessage(int number) {
  std::string text = std::strerror(number);
  if (!text.empty()) text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
  return text;
}

SocketFailure lastFailure() {
  // Read first, since building the message may change errno.
  const int number = errno;
  return {systemMessage(number), number == ECONNREFUSED};
}

int fdOf(std::intptr_t handle) { return static_cast<int>(handle); }

}  // namespace

Result<SocketAddress> resolveUdp(const std::string& host, const std::string& port) {
  addrinfo hints{};
  // Either IPv4 or IPv6 may come back; chooseAddress picks from the list.
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_DGRAM;
  hints.ai_flags = AI_NUMERICSERV;
  addrinfo* found = nullptr;
  const int status =
      getaddrinfo(host.empty() ? nullptr : host.c_str(), port.c_str(), &hints, &found);
  if (status != 0) {
    if (status == EAI_NONAME || status == EAI_NODATA) {
      return fail(fmt::format("lookup {}: no such host", host));
    }
    const char* why = status == EAI_SYSTEM ? std::strerror(errno) : gai_strerror(status);
    return fail(fmt::format("lookup {}: {}", host, why));
  }
  // The choice reads the list, so it comes before the list is freed.
  Result<SocketAddress> address = chooseAddress(found, host);
  freeaddrinfo(found);
  return address;
}

Result<UdpSocket> UdpSocket::connect(const SocketAddress& remote) {
  const auto* address = reinterpret_cast<const sockaddr*>(remote.storage_.data());
  const int fd = ::socket(address->sa_family, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return fail("socket: " + systemMessage(errno));
  // Owns the descriptor from here on, so a failed connect closes it on return.
  UdpSocket socket(fd);
  if (::connect(fd, address, remote.length_) != 0) return fail("connect: " + systemMessage(errno));
  return socket;
}

// The -1 left behind keeps the moved-from socket from closing the descriptor.
UdpSocket::UdpSocket(UdpSocket&& other) noexcept : handle_(other.handle_) { other.handle_ = -1; }

UdpSocket::~UdpSocket() {
  if (handle_ >= 0) ::close(fdOf(handle_));
}

std::optional<SocketFailure> UdpSocket::send(std::span<const std::uint8_t> datagram) {
  if (::send(fdOf(handle_), datagram.data(), datagram.size(), 0) < 0) return lastFailure();
  return std::nullopt;
}

// A value of 0 is an empty datagram that did arrive; nullopt means nothing was waiting or a signal
// interrupted the call.
std::expected<std::optional<std::size_t>, SocketFailure> UdpSocket::tryReceive(
    std::span<std::uint8_t> buffer) {
  const ssize_t received = ::recv(fdOf(handle_), buffer.data(), buffer.size(), MSG_DONTWAIT);
  if (received >= 0) return static_cast<std::size_t>(received);
  if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) return std::nullopt;
  return std::unexpected(lastFailure());
}

std::optional<SocketFailure> UdpSocket::wait(std::chrono::nanoseconds limit) {
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(limit);
  // Whole seconds and the rest in nanoseconds: 1.5 s becomes {1, 500000000}.
  const timespec wait{static_cast<time_t>(seconds.count()),
                      static_cast<long>((limit - seconds).count())};
  pollfd poll{fdOf(handle_), POLLIN, 0};
  // Readable, an error to report, or the time-out: the caller's next look tells.
  if (::ppoll(&poll, 1, &wait, nullptr) < 0 && errno != EINTR) return lastFailure();
  return std::nullopt;
}

SocketAddress UdpSocket::localAddress() const {
  SocketAddress local;
  // Goes in as the room in storage_ and comes back as the size of the address.
  socklen_t length = sizeof local.storage_;
  ::getsockname(fdOf(handle_), reinterpret_cast<sockaddr*>(local.storage_.data()), &length);
  local.length_ = length;
  return local;
}

}  // namespace talvane::platform
