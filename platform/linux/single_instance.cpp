#include "platform/single_instance.hpp"

#include <poll.h>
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
// The longest any step of a hand-over may wait, in milliseconds.
constexpr int kStepWait = 1000;

// An abstract socket address (no file to go stale): "\0<name>-<uid>".
sockaddr_un addressFor(std::string_view name, socklen_t& length) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string text = std::string(name) + "-" + std::to_string(::getuid());
  // One byte is kept back because sun_path[0] stays zero, the mark of an abstract name; a longer
  // text is cut to fit.
  const size_t size = std::min(text.size(), sizeof(address.sun_path) - 1);
  std::memcpy(address.sun_path + 1, text.data(), size);
  // The length must end with the text, since trailing zeros would count as part of an abstract
  // name.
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

// Asks the listener at `address` to present its window. Every step is bounded
// by kStepWait, and only a peer of this user is asked: a name squatted by
// another user (who may hold its backlog full, or never read) ends in false,
// and the caller then starts on its own.
bool askToPresent(const sockaddr_un& address, socklen_t length) {
  const int client = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (client < 0) return false;
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{client};
  // A full backlog answers EAGAIN at once: try again a few times within the bound.
  constexpr int kRetryPause = 50;
  for (int waited = 0;; waited += kRetryPause) {
    if (::connect(client, reinterpret_cast<const sockaddr*>(&address), length) == 0) break;
    if (errno != EAGAIN || waited >= kStepWait) return false;
    ::poll(nullptr, 0, kRetryPause);
  }
  if (!peerIsThisUser(client)) return false;
  pollfd writable{.fd = client, .events = POLLOUT, .revents = 0};
  if (::poll(&writable, 1, kStepWait) != 1 || (writable.revents & POLLOUT) == 0) return false;
  return ::send(client, kPresent, sizeof kPresent - 1, MSG_NOSIGNAL) ==
         static_cast<ssize_t>(sizeof kPresent - 1);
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
  return {-1, askToPresent(address, length)};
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
  timeval wait{.tv_sec = kStepWait / 1000, .tv_usec = 0};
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
