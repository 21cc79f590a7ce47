// A scripted UDP peer for tests: records every datagram with the sender's
// port and answers with whatever the script returns (nothing: stay silent).
#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "common/testing/sockets.hpp"
#include "radiuslib/packet/authenticator.hpp"

namespace talvane::radius::testkit {

using talvane::testing::closeSocket;
using talvane::testing::SocketHandle;

// The constructor binds the socket and starts a thread that runs serve() until the destructor
// stops it. The script runs on that thread, while the test reads received() from its own.
class FakeUdpServer {
 public:
  struct Datagram {
    Octets data;
    // In host byte order, so it can be passed to sendTo as it is.
    std::uint16_t peerPort = 0;
  };
  // Called on the server's thread with the datagram and every earlier one.
  using Script = std::function<std::optional<Octets>(const Datagram& datagram, std::size_t index)>;

  explicit FakeUdpServer(Script script, std::string_view address = "127.0.0.1")
      : script_(std::move(script)) {
    talvane::testing::startSockets();
    // A colon occurs in IPv6 text but not in dotted IPv4.
    const bool v6 = address.find(':') != address.npos;
    fd_ = ::socket(v6 ? AF_INET6 : AF_INET, SOCK_DGRAM | talvane::testing::kSocketCloseOnExec, 0);
    // Large enough for either family. The port stays zero, so bind lets the system choose a free
    // one.
    sockaddr_storage storage{};
    socklen_t length = 0;
    if (v6) {
      auto* a = reinterpret_cast<sockaddr_in6*>(&storage);
      a->sin6_family = AF_INET6;
      inet_pton(AF_INET6, std::string(address).c_str(), &a->sin6_addr);
      length = sizeof *a;
    } else {
      auto* a = reinterpret_cast<sockaddr_in*>(&storage);
      a->sin_family = AF_INET;
      inet_pton(AF_INET, std::string(address).c_str(), &a->sin_addr);
      length = sizeof *a;
    }
    if (fd_ == talvane::testing::kNoSocket ||
        ::bind(fd_, reinterpret_cast<sockaddr*>(&storage), length) != 0) {
      // The destructor does not run when a constructor throws, so the socket has to be closed
      // here.
      if (fd_ != talvane::testing::kNoSocket) closeSocket(fd_);
      throw std::runtime_error("fake UDP server: cannot bind " + std::string(address));
    }
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&storage), &length);
    // getsockname has replaced the zero port in storage with the one the system chose.
    port_ = ntohs(v6 ? reinterpret_cast<sockaddr_in6*>(&storage)->sin6_port
                     : reinterpret_cast<sockaddr_in*>(&storage)->sin_port);
    // Started last, because serve() uses the socket as soon as it runs.
    thread_ = std::thread([this] { serve(); });
  }

  ~FakeUdpServer() {
    // The order matters: the flag lets serve() leave its loop, join waits until it has, and only
    // then is the socket it polls closed. A script that is still running holds up the join.
    stop_ = true;
    thread_.join();
    closeSocket(fd_);
  }

  FakeUdpServer(const FakeUdpServer&) = delete;
  FakeUdpServer& operator=(const FakeUdpServer&) = delete;

  std::uint16_t port() const { return port_; }

  std::vector<Datagram> received() const {
    // Returns a copy made under the lock, so the caller can go through it while datagrams keep
    // arriving.
    std::lock_guard lock(mu_);
    return received_;
  }

  // Sends `data` to a port of the address family the server listens on.
  void sendTo(std::uint16_t peerPort, const Octets& data) {
    // Takes the address of the last sender and replaces only its port, so a datagram must have
    // been received first. The data leaves from the server's own port, as an answer would.
    sockaddr_storage peer = lastPeer_;
    setPort(peer, peerPort);
    ::sendto(fd_, reinterpret_cast<const char*>(data.data()), static_cast<int>(data.size()), 0,
             reinterpret_cast<sockaddr*>(&peer), sizeof peer);
  }

 private:
  static void setPort(sockaddr_storage& address, std::uint16_t port) {
    if (address.ss_family == AF_INET6) {
      reinterpret_cast<sockaddr_in6*>(&address)->sin6_port = htons(port);
    } else {
      reinterpret_cast<sockaddr_in*>(&address)->sin_port = htons(port);
    }
  }

  void serve() {
    std::vector<std::uint8_t> buffer(65536);
    while (!stop_) {
      pollfd p{fd_, POLLIN, 0};
      // The timeout brings the loop back to the stop_ check when nothing arrives; without it the
      // destructor could wait forever. Zero is a timeout and a negative result an error, and both
      // just try again.
      if (talvane::testing::pollSockets(&p, 1, 20) <= 0) continue;
      sockaddr_storage peer{};
      socklen_t peerLength = sizeof peer;
      const auto n =
          ::recvfrom(fd_, reinterpret_cast<char*>(buffer.data()), static_cast<int>(buffer.size()),
                     0, reinterpret_cast<sockaddr*>(&peer), &peerLength);
      // Only a negative count is a failure: zero is an empty datagram, which is recorded and given
      // to the script like the others.
      if (n < 0) continue;
      lastPeer_ = peer;
      Datagram datagram{
          Octets(buffer.begin(), buffer.begin() + n),
          ntohs(peer.ss_family == AF_INET6 ? reinterpret_cast<sockaddr_in6*>(&peer)->sin6_port
                                           : reinterpret_cast<sockaddr_in*>(&peer)->sin_port)};
      std::size_t index = 0;
      {
        std::lock_guard lock(mu_);
        // Taken before the push, so it equals the number of earlier datagrams: 0 for the first. A
        // script can use it to treat a retransmission differently.
        index = received_.size();
        received_.push_back(datagram);
      }
      // Called after the lock is released, so the script may call received() without a deadlock
      // and finds the current datagram already there. An empty optional sends nothing, whereas
      // empty Octets send an empty datagram.
      if (auto answer = script_(datagram, index)) {
        ::sendto(fd_, reinterpret_cast<const char*>(answer->data()),
                 static_cast<int>(answer->size()), 0, reinterpret_cast<sockaddr*>(&peer),
                 peerLength);
      }
    }
  }

  Script script_;
  SocketHandle fd_ = talvane::testing::kNoSocket;
  std::uint16_t port_ = 0;
  std::atomic<bool> stop_{false};
  // Guards received_; mutable so that the const received() can lock it.
  mutable std::mutex mu_;
  std::vector<Datagram> received_;
  sockaddr_storage lastPeer_{};
  std::thread thread_;
};

// An answer with a correct Response Authenticator for `secret`, to a request
// that carried `requestAuthenticator`.
inline Octets signedAnswer(const AuthenticatorOctets& requestAuthenticator, std::uint8_t identifier,
                           std::uint8_t code, Octets attributes, std::string_view secret) {
  Octets data{code, identifier, 0, 0};
  // Fills the header up to 20 octets with zeros, leaving room for the authenticator at offsets 4
  // to 19.
  data.resize(kHeaderLength);
  data.insert(data.end(), attributes.begin(), attributes.end());
  // Length covers header and attributes, high octet first: 6 octets of attributes give 26, stored
  // as 0 and 26. It has to be set before the digest below, which covers it.
  data[2] = static_cast<std::uint8_t>(data.size() >> 8);
  data[3] = static_cast<std::uint8_t>(data.size());
  const auto authenticator = packetAuthenticator(data, requestAuthenticator, secret);
  std::copy(authenticator.begin(), authenticator.end(), data.begin() + 4);
  return data;
}

// An answer to `request` (a request datagram) with its identifier and a
// correct Response Authenticator for `secret`.
inline Octets signedAnswer(const Octets& request, std::uint8_t code, Octets attributes,
                           std::string_view secret) {
  AuthenticatorOctets requestAuthenticator{};
  // A request too short to hold an authenticator leaves it all zero instead of being read past its
  // end.
  if (request.size() >= kHeaderLength) {
    std::copy(request.begin() + 4, request.begin() + 20, requestAuthenticator.begin());
  }
  return signedAnswer(requestAuthenticator, request.size() > 1 ? request[1] : std::uint8_t{0}, code,
                      std::move(attributes), secret);
}

// A loopback UDP port with nothing listening (bound, then released).
inline std::uint16_t unusedUdpPort() {
  talvane::testing::startSockets();
  const SocketHandle fd = ::socket(AF_INET, SOCK_DGRAM | talvane::testing::kSocketCloseOnExec, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // The port in address is still zero, so bind picks a free one and getsockname writes it back for
  // the return value.
  socklen_t length = sizeof address;
  ::bind(fd, reinterpret_cast<sockaddr*>(&address), length);
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  // Closed before returning, so a datagram sent to the port finds no receiver. Nothing reserves
  // the port from here on.
  closeSocket(fd);
  return ntohs(address.sin_port);
}

}  // namespace talvane::radius::testkit
