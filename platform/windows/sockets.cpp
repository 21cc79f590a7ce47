/*
 * Gives the program connected, non-blocking UDP sockets over Winsock. A host and port first become
 * one address through resolveUdp, and UdpSocket::connect turns that address into a socket. Both
 * start Winsock themselves, so any connected socket can rely on it. Callers then send, poll with
 * tryReceive and sleep in wait between polls. Winsock's error codes pass through failure, which
 * singles out a refused connection from the rest.
 */
#include "platform/sockets.hpp"

// clang-format off
#include <winsock2.h>
#include <ws2tcpip.h>
// clang-format on

#include <fmt/format.h>

#include <mutex>

#include "platform/address_choice.hpp"
#include "platform/windows/wide.hpp"

namespace talvane::platform {
namespace {

// Winsock is started once, on first use, and stays up for the process.
void startWinsock() {
  static std::once_flag started;
  std::call_once(started, [] {
    WSADATA data;
    WSAStartup(MAKEWORD(2, 2), &data);
  });
}

// Windows reports an ICMP port unreachable as a reset of the connected
// datagram socket; both read as Linux's "connection refused".
SocketFailure failure(int code) {
  if (code == WSAECONNRESET || code == WSAECONNREFUSED) return {"connection refused", true};
  return {windows::systemMessage(static_cast<unsigned long>(code)), false};
}

// Call this straight after the failing call: a later Winsock call may replace the thread's error
// code.
SocketFailure lastFailure() { return failure(WSAGetLastError()); }

SOCKET socketOf(std::intptr_t handle) { return static_cast<SOCKET>(handle); }

// INVALID_SOCKET has all bits set, so as a signed handle this is -1.
constexpr std::intptr_t kNoSocket = static_cast<std::intptr_t>(INVALID_SOCKET);

}  // namespace

Result<SocketAddress> resolveUdp(const std::string& host, const std::string& port) {
  startWinsock();
  ADDRINFOW hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_DGRAM;
  hints.ai_flags = AI_NUMERICSERV;
  ADDRINFOW* found = nullptr;
  const std::wstring name = windows::widen(host);
  // An empty host passes null, which without AI_PASSIVE resolves to the loopback address. The
  // error code is the return value itself.
  const int status = GetAddrInfoW(host.empty() ? nullptr : name.c_str(),
                                  windows::widen(port).c_str(), &hints, &found);
  if (status != 0) {
    if (status == WSAHOST_NOT_FOUND || status == WSANO_DATA) {
      return fail(fmt::format("lookup {}: no such host", host));
    }
    return fail(fmt::format("lookup {}: {}", host, failure(status).message));
  }
  Result<SocketAddress> address = chooseAddress(found, host);
  FreeAddrInfoW(found);
  return address;
}

Result<UdpSocket> UdpSocket::connect(const SocketAddress& remote) {
  startWinsock();
  const auto* address = reinterpret_cast<const sockaddr*>(remote.storage_.data());
  // Not inheritable, so a started process holds no copy of it.
  const SOCKET s = WSASocketW(address->sa_family, SOCK_DGRAM, IPPROTO_UDP, nullptr, 0,
                              WSA_FLAG_NO_HANDLE_INHERIT);
  if (s == INVALID_SOCKET) return fail("socket: " + lastFailure().message);
  // Owned from here on, so the error returns below close the socket through the destructor.
  UdpSocket socket(static_cast<std::intptr_t>(s));
  u_long nonBlocking = 1;
  if (ioctlsocket(s, FIONBIO, &nonBlocking) != 0) return fail("socket: " + lastFailure().message);
  // Connecting a datagram socket sends nothing: it fixes the peer, drops datagrams from others and
  // lets a refusal be reported.
  if (::connect(s, address, static_cast<int>(remote.length_)) != 0) {
    return fail("connect: " + lastFailure().message);
  }
  return socket;
}

UdpSocket::UdpSocket(UdpSocket&& other) noexcept : handle_(other.handle_) {
  // The emptied source keeps its destructor from closing the handle a second time.
  other.handle_ = kNoSocket;
}

UdpSocket::~UdpSocket() {
  if (handle_ != kNoSocket) closesocket(socketOf(handle_));
}

std::optional<SocketFailure> UdpSocket::send(std::span<const std::uint8_t> datagram) {
  const int sent = ::send(socketOf(handle_), reinterpret_cast<const char*>(datagram.data()),
                          static_cast<int>(datagram.size()), 0);
  if (sent == SOCKET_ERROR) return lastFailure();
  return std::nullopt;
}

// Three outcomes: a size, nullopt when nothing waits, or a failure. An empty datagram gives size
// 0, not nullopt.
std::expected<std::optional<std::size_t>, SocketFailure> UdpSocket::tryReceive(
    std::span<std::uint8_t> buffer) {
  const int received = ::recv(socketOf(handle_), reinterpret_cast<char*>(buffer.data()),
                              static_cast<int>(buffer.size()), 0);
  if (received != SOCKET_ERROR) return static_cast<std::size_t>(received);
  const int code = WSAGetLastError();
  if (code == WSAEWOULDBLOCK || code == WSAEINTR) return std::nullopt;
  // The buffer holds the datagram's first octets: Linux's truncation.
  if (code == WSAEMSGSIZE) return buffer.size();
  return std::unexpected(failure(code));
}

std::optional<SocketFailure> UdpSocket::wait(std::chrono::nanoseconds limit) {
  // Whole milliseconds, rounded up so that a short wait still sleeps.
  const auto millis = std::chrono::ceil<std::chrono::milliseconds>(limit).count();
  WSAPOLLFD poll{socketOf(handle_), POLLRDNORM, 0};
  // The cap of 0x7fffffff ms is about 24.8 days; a longer limit would not fit the INT.
  const INT timeout = millis > 0x7fffffff ? 0x7fffffff : static_cast<INT>(millis);
  // Readiness and a timeout both return nullopt, so the caller learns which it was from
  // tryReceive.
  if (WSAPoll(&poll, 1, timeout) == SOCKET_ERROR) return lastFailure();
  return std::nullopt;
}

SocketAddress UdpSocket::localAddress() const {
  SocketAddress local;
  // In: the room in storage_; out: the length of the address written.
  int length = sizeof local.storage_;
  ::getsockname(socketOf(handle_), reinterpret_cast<sockaddr*>(local.storage_.data()), &length);
  local.length_ = static_cast<unsigned>(length);
  return local;
}

}  // namespace talvane::platform
