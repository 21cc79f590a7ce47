#include "platform/single_instance.hpp"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <string>
#include <utility>

namespace talvane::platform {
namespace {

constexpr char kPresent[] = "present\n";

// An abstract socket address (no file to go stale): "\0<name>-<uid>".
sockaddr_un addressFor(std::string_view name, socklen_t& length) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string text = std::string(name) + "-" + std::to_string(::getuid());
  const size_t size = std::min(text.size(), sizeof(address.sun_path) - 1);
  std::memcpy(address.sun_path + 1, text.data(), size);
  length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + size);
  return address;
}

// Abstract names are shared by all users: only a peer of our own user counts.
bool peerIsThisUser(int fd) {
  ucred credentials{};
  socklen_t size = sizeof credentials;
  return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) == 0 &&
         credentials.uid == ::getuid();
}

}  // namespace

InstanceClaim InstanceClaim::claim(std::string_view name) {
  socklen_t length = 0;
  const sockaddr_un address = addressFor(name, length);
  const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (listener < 0) return {-1, false};
  if (::bind(listener, reinterpret_cast<const sockaddr*>(&address), length) == 0 &&
      ::listen(listener, 8) == 0) {
    return {listener, false};
  }
  ::close(listener);

  const int client = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (client < 0) return {-1, false};
  bool handedOver = false;
  if (::connect(client, reinterpret_cast<const sockaddr*>(&address), length) == 0 &&
      peerIsThisUser(client)) {
    handedOver = ::send(client, kPresent, sizeof kPresent - 1, MSG_NOSIGNAL) > 0;
  }
  ::close(client);
  return {-1, handedOver};
}

InstanceClaim::InstanceClaim(InstanceClaim&& other) noexcept
    : handle_(std::exchange(other.handle_, -1)), handedOver_(other.handedOver_) {}

InstanceClaim::~InstanceClaim() {
  if (handle_ >= 0) ::close(static_cast<int>(handle_));
}

bool InstanceClaim::takePresentRequest() const {
  const int peer = ::accept4(static_cast<int>(handle_), nullptr, nullptr, SOCK_CLOEXEC);
  if (peer < 0) return false;
  // A short wait: the request is written right after connecting.
  timeval wait{.tv_sec = 1, .tv_usec = 0};
  ::setsockopt(peer, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
  char buffer[sizeof kPresent] = {};
  const bool present = peerIsThisUser(peer) &&
                       ::recv(peer, buffer, sizeof kPresent - 1, MSG_WAITALL) ==
                           static_cast<ssize_t>(sizeof kPresent - 1) &&
                       std::memcmp(buffer, kPresent, sizeof kPresent - 1) == 0;
  ::close(peer);
  return present;
}

}  // namespace talvane::platform
