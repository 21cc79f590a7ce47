// Auth per request against FreeRADIUS on loopback, through the bridge's
// worker pool as the window calls it (in process, no page), against the UDP
// floor: one pre-encoded Access-Request sent on one connected socket and its
// answer received, again and again, to the same server. Beside them,
// `radclient` sending the same request, its start-up taken out (a run of one
// request and a run of REQUESTS). The three alternate; each round gives a
// time per request for each, and a ratio is the median of the rounds' ratios:
// a round runs within a few seconds, so a spell of other work on the host
// slows all of it alike.
//
//   auth_bench [ROUNDS [REQUESTS]]     (defaults 25 and 1000)
//
// Prints a "row:" line with the ratio and the verdict against the goal (at
// most 1.3x), or "auth: skipped: WHY".
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "backend/app.hpp"
#include "bench/bench_support.hpp"
#include "bridge/bridge.hpp"
#include "common/quote.hpp"
#include "radiuslib/packet/access.hpp"
#include "radiuslib/packet/encode.hpp"

namespace {

using talvane::bench::Clock;
using talvane::bench::median;
constexpr const char* kSecret = "bench-loopback-secret";
constexpr double kGoal = 1.3;

// Microseconds per request of `requests` Auth calls, one after another, each
// handed to the bridge's workers and awaited as the window awaits it.
double oursPerRequest(const talvane::bridge::Bridge& bridge, const std::string& arguments,
                      int requests, std::string& failure) {
  const auto start = Clock::now();
  for (int i = 0; i < requests; ++i) {
    auto result = bridge.callAndWait("Auth", arguments);
    if (!result) {
      failure = result.error();
      return 0;
    }
    if ((*result)["response"] != "Access-Accept") {
      failure = "unexpected answer: " + result->dump();
      return 0;
    }
  }
  return std::chrono::duration<double, std::micro>(Clock::now() - start).count() / requests;
}

// Microseconds per request of sending `datagram` and receiving its answer,
// `requests` times over one socket: what any client pays at least. It looks
// for the answer as the program's client does, polling without sleeping and
// yielding between looks: a sleeping wait would add a wake-up to the floor,
// which a loaded host makes slow and uneven.
double floorPerRequest(int port, const talvane::radius::Octets& datagram, int requests,
                       std::string& failure) {
  const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  sockaddr_in server{};
  server.sin_family = AF_INET;
  server.sin_port = htons(static_cast<uint16_t>(port));
  server.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (fd < 0 || ::connect(fd, reinterpret_cast<const sockaddr*>(&server), sizeof server) != 0) {
    failure = "floor: cannot open a UDP socket";
    if (fd >= 0) ::close(fd);
    return 0;
  }
  unsigned char answer[4096];
  const auto start = Clock::now();
  for (int i = 0; i < requests && failure.empty(); ++i) {
    if (::send(fd, datagram.data(), datagram.size(), 0) != static_cast<ssize_t>(datagram.size())) {
      failure = "floor: cannot send";
    }
    const auto giveUp = Clock::now() + std::chrono::seconds(5);
    while (failure.empty() && ::recv(fd, answer, sizeof answer, MSG_DONTWAIT) < 20) {
      if (Clock::now() > giveUp) failure = "floor: no answer from the server";
      std::this_thread::yield();
    }
  }
  const double elapsed = std::chrono::duration<double, std::micro>(Clock::now() - start).count();
  ::close(fd);
  return elapsed / requests;
}

// Microseconds of one `radclient -c requests` run, start-up included.
double radclientRun(int port, int requests, std::string& failure) {
  const std::string command = fmt::format(
      "echo 'User-Name = alice, User-Password = alice-password' | "
      "radclient -q -c {} -r 1 -t 5 127.0.0.1:{} auth {} >/dev/null 2>&1",
      requests, port, kSecret);
  const auto start = Clock::now();
  const int status = std::system(command.c_str());
  const double elapsed = std::chrono::duration<double, std::micro>(Clock::now() - start).count();
  if (status != 0) {
    failure = fmt::format("radclient failed (status {})", status);
    return 0;
  }
  return elapsed;
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 25;
  const int requests = argc > 2 ? std::max(2, std::atoi(argv[2])) : 1000;
  auto server = talvane::bench::startServerForRadclient(kSecret);
  if (!server) {
    std::printf("auth: skipped: %s\n", server.error().c_str());
    return 0;
  }
  const int port = (*server)->ports().auth;

  const talvane::bench::ScratchFolder home("auth");
  talvane::App app(home.path() / "configurations.json");
  talvane::bridge::Bridge bridge;
  talvane::bindOperations(app, bridge);
  const talvane::json::Json form = {
      {"username", "alice"},
      {"password", "alice-password"},
      {"radiusHost", "127.0.0.1"},
      {"port", std::to_string(port)},
      {"shared_secret", kSecret},
      {"timeout", "5"},
      {"retries", "1"},
  };
  const std::string arguments = talvane::json::Json::array({form}).dump();
  // The request Auth sends for this form, encoded once.
  auto request = talvane::radius::packet::NewAccessRequest("alice", "alice-password", nullptr);
  const auto datagram = talvane::radius::packet::EncodeRequest(request, kSecret);
  if (!datagram) {
    std::printf("auth: failed: %s\n", datagram.error().text().c_str());
    return 1;
  }

  // Per round: Auth, the floor, and radclient's per-request time (a run of
  // `requests` less a run of one, for its start-up), in a rotating order.
  std::vector<double> ours, floor, radclient, startup;
  std::string failure;
  for (int round = 0; round < rounds && failure.empty(); ++round) {
    const std::function<void()> steps[] = {
        [&] { ours.push_back(oursPerRequest(bridge, arguments, requests, failure)); },
        [&] { floor.push_back(floorPerRequest(port, *datagram, requests, failure)); },
        [&] {
          const double one = radclientRun(port, 1, failure);
          const double many = failure.empty() ? radclientRun(port, requests, failure) : 0;
          startup.push_back(one);
          radclient.push_back((many - one) / (requests - 1));
        },
    };
    talvane::bench::runRotated(round, steps, failure);
  }
  if (!failure.empty()) {
    std::printf("auth: failed: %s\n", failure.c_str());
    return 1;
  }
  std::vector<double> ratios, radclientRatios;
  for (std::size_t i = 0; i < ours.size(); ++i) {
    ratios.push_back(ours[i] / floor[i]);
    radclientRatios.push_back(radclient[i] / floor[i]);
  }
  const double ratio = median(ratios);
  std::printf(
      "row: auth | Auth per request against FreeRADIUS through the bridge's workers | %.1f us "
      "vs UDP floor %.1f us (radclient %.1f us per request, %.2fx, its %.1f ms start-up taken "
      "out) | %.2fx | <= %.1fx | %s | median ratio of %d rotated rounds of %d requests (times: "
      "medians; ratios ranged %.2fx-%.2fx)\n",
      median(ours), median(floor), median(radclient), median(radclientRatios),
      median(startup) / 1000, ratio, kGoal, ratio <= kGoal ? "MET" : "MISSED", rounds, requests,
      *std::min_element(ratios.begin(), ratios.end()),
      *std::max_element(ratios.begin(), ratios.end()));
  return 0;
}
