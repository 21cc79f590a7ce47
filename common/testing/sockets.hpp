// Test support: BSD sockets on both systems (Winsock on Windows) for the test
// peers, with the few calls that differ given one name.
#pragma once

#ifdef _WIN32
// clang-format off
#include <winsock2.h>
#include <ws2tcpip.h>
// clang-format on
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace talvane::testing {

#ifdef _WIN32
using SocketHandle = SOCKET;
inline constexpr SocketHandle kNoSocket = INVALID_SOCKET;
inline constexpr int kSocketCloseOnExec = 0;
inline void closeSocket(SocketHandle s) { closesocket(s); }
inline int pollSockets(pollfd* sockets, unsigned count, int millis) {
  return WSAPoll(sockets, count, millis);
}
// Winsock works only once started; it stays up for the test process.
inline void startSockets() {
  static const bool started = [] {
    WSADATA data;
    return WSAStartup(MAKEWORD(2, 2), &data) == 0;
  }();
  (void)started;
}
#else
using SocketHandle = int;
inline constexpr SocketHandle kNoSocket = -1;
inline constexpr int kSocketCloseOnExec = SOCK_CLOEXEC;
inline void closeSocket(SocketHandle s) { ::close(s); }
inline int pollSockets(pollfd* sockets, unsigned count, int millis) {
  return ::poll(sockets, count, millis);
}
inline void startSockets() {}
#endif

}  // namespace talvane::testing
