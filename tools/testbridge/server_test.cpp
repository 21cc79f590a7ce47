/*
 * Checks where injectBridgeScript puts its tag, and that clients connecting before Server::run()
 * are held and then answered. The second test works on raw sockets to control the order: bind()
 * first, then all connections, then run() on a second thread. Each socket goes from
 * startConnecting through connected to callOver, which sends one call and returns the raw answer.
 */
#include "tools/testbridge/server.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

namespace talvane::testbridge {
namespace {

// Spelled out instead of built from kBridgeScriptPath, so a change of that path shows up here.
constexpr std::string_view kTag = R"(<script src="/__talvane/bridge.js"></script>)";

TEST(InjectBridgeScript, RunsBeforeThePagesOwnScripts) {
  struct Case {
    std::string html;
    std::string expected;
  };
  const std::string tag(kTag);
  // The cases follow the search order: first script, then </head>, then position 0 for a fragment
  // that has neither.
  const Case cases[] = {
      {R"(<html><head><title>T</title><script type="module" src="/a.js"></script></head></html>)",
       "<html><head><title>T</title>" + tag +
           R"(<script type="module" src="/a.js"></script></head></html>)"},
      // Tag names are case-insensitive; the first script wins.
      {"<head><SCRIPT src=/x.js></SCRIPT><script src=/y.js></script></head>",
       "<head>" + tag + "<SCRIPT src=/x.js></SCRIPT><script src=/y.js></script></head>"},
      {"<html><head><link rel=stylesheet href=/s.css></head><body></body></html>",
       "<html><head><link rel=stylesheet href=/s.css>" + tag + "</head><body></body></html>"},
      {"<p>fragment</p>", tag + "<p>fragment</p>"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(injectBridgeScript(c.html), c.expected) << c.html;
  }
}

// A connection made without blocking; -1 when the socket cannot be made.
int startConnecting(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // A non-blocking connect normally reports EINPROGRESS, which lets one thread start every
  // handshake before waiting for any. Another error closes the socket and also gives -1.
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 &&
      errno != EINPROGRESS) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// Whether the connection on `fd` is established by `deadline`.
bool connected(int fd, std::chrono::steady_clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
      deadline - std::chrono::steady_clock::now());
  pollfd entry{fd, POLLOUT, 0};
  // Clamped at 0 because poll takes a negative timeout as no limit; past the deadline it only
  // looks at the current state.
  if (::poll(&entry, 1, static_cast<int>(std::max<int64_t>(left.count(), 0))) != 1) return false;
  // poll also wakes for a connection that failed, so SO_ERROR decides whether it was established.
  int error = 0;
  socklen_t size = sizeof error;
  return ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) == 0 && error == 0;
}

// Sends one call on `fd` and reads the answer until the server closes.
std::string callOver(int fd, int port) {
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  // After 10 seconds without data recv fails and the loop below ends, so a silent server fails the
  // test instead of hanging it.
  timeval timeout{10, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  // The Host must name the bound port or the server answers 403. "Connection: close" makes the
  // server end the connection, which is what ends the read loop; the two body bytes are an empty
  // argument array.
  const std::string request =
      "POST /call/Ping HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
      "\r\nContent-Length: 2\r\nConnection: close\r\n\r\n[]";
  // MSG_NOSIGNAL turns a write to a closed connection into an error instead of a SIGPIPE that
  // would kill the test process.
  if (::send(fd, request.data(), request.size(), MSG_NOSIGNAL) !=
      static_cast<ssize_t>(request.size())) {
    return "send failed";
  }
  std::string answer;
  char buffer[4096];
  for (ssize_t n; (n = ::recv(fd, buffer, sizeof buffer, 0)) > 0;) answer.append(buffer, n);
  return answer;
}

TEST(Server, ABurstOfClientsIsQueuedAndEveryOneAnswered) {
  bridge::Bridge bridge;
  // Bound before the Server is made, since its constructor builds the page script from the bridge.
  bridge.bind<>("Ping", [] { return std::string("pong"); });
  Server server(bridge);
  auto port = server.bind(0);
  ASSERT_TRUE(port) << port.error().text();

  // Nothing is accepted yet: every connection has to wait in the backlog.
  constexpr int kClients = 64;
  std::vector<int> clients;
  for (int i = 0; i < kClients; ++i) {
    const int fd = startConnecting(*port);
    ASSERT_GE(fd, 0);
    clients.push_back(fd);
  }
  // A dropped handshake is tried again after a second; this waits past that.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
  std::vector<int> established;
  for (int fd : clients) {
    if (connected(fd, deadline)) established.push_back(fd);
  }
  // EXPECT rather than ASSERT, so the connections that did get through are still tested.
  EXPECT_EQ(established.size(), clients.size()) << "connections beyond the backlog were dropped";

  // run() blocks until stop(), hence the thread. From here to join() only EXPECT is used: an
  // ASSERT would return early and destroy a joinable std::thread, which terminates the process.
  std::thread serving([&] { EXPECT_TRUE(server.run()); });
  for (int fd : established) {
    const std::string answer = callOver(fd, *port);
    EXPECT_TRUE(answer.starts_with("HTTP/1.1 200") && answer.ends_with(R"({"result":"pong"})"))
        << answer;
  }
  for (int fd : clients) ::close(fd);
  // Must come before join(), because run() returns only once the server is stopped.
  server.stop();
  serving.join();
}

}  // namespace
}  // namespace talvane::testbridge
