// Auth per request against FreeRADIUS on loopback, through the bridge's
// worker pool as the window calls it (in process, no page), beside
// `radclient -c N` sending the same Access-Request to the same server. The
// two alternate; each round gives a time per request for each, and the ratio
// is the median of the rounds' ratios: a round's pair runs within a second,
// so a spell of other work on the host slows both sides of it alike.
//
//   auth_bench [ROUNDS [REQUESTS]]     (defaults 49 and 1000)
//
// Prints a "row:" line with the ratio and the verdict against the goal (at
// most 1.0x), or "auth: skipped: WHY".
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "backend/app.hpp"
#include "backend/radius/testing/freeradius.hpp"
#include "bridge/bridge.hpp"
#include "common/quote.hpp"

namespace {

using Clock = std::chrono::steady_clock;
constexpr const char* kSecret = "bench-loopback-secret";

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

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

// Microseconds per request of one `radclient -c requests` run, start-up
// included as a user of the tool pays it.
double radclientPerRequest(int port, int requests, std::string& failure) {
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
  return elapsed / requests;
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 49;
  const int requests = argc > 2 ? std::max(1, std::atoi(argv[2])) : 1000;
  if (std::system("command -v radclient >/dev/null 2>&1") != 0) {
    std::printf("auth: skipped: radclient not installed (Debian package freeradius-utils)\n");
    return 0;
  }
  // A server as it runs in production: in debug mode its logging would
  // dominate every request's time.
  talvane::testing::FreeRadiusServer::Options options;
  options.debugLog = false;
  auto server =
      talvane::testing::FreeRadiusServer::start(kSecret, talvane::testing::kLabPolicy, options);
  if (!server) {
    std::printf("auth: skipped: %s\n", server.error().text().c_str());
    return 0;
  }
  const int port = (*server)->ports().auth;

  const auto home =
      std::filesystem::temp_directory_path() / fmt::format("talvane-auth-bench-{}", ::getpid());
  std::filesystem::create_directories(home);
  talvane::App app(home / "configurations.json");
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

  std::vector<double> ours, theirs;
  std::string failure;
  for (int round = 0; round < rounds && failure.empty(); ++round) {
    // Alternating which goes first evens out a burst of other work.
    if (round % 2 == 0) {
      ours.push_back(oursPerRequest(bridge, arguments, requests, failure));
      if (failure.empty()) theirs.push_back(radclientPerRequest(port, requests, failure));
    } else {
      theirs.push_back(radclientPerRequest(port, requests, failure));
      if (failure.empty()) ours.push_back(oursPerRequest(bridge, arguments, requests, failure));
    }
  }
  std::filesystem::remove_all(home);
  if (!failure.empty()) {
    std::printf("auth: failed: %s\n", failure.c_str());
    return 1;
  }
  std::vector<double> ratios;
  for (std::size_t i = 0; i < ours.size(); ++i) ratios.push_back(ours[i] / theirs[i]);
  const double ratio = median(ratios);
  // Three decimals: the goal is exactly 1.0, and a ratio just over it must
  // not print as "1.00x" beside its MISSED.
  std::printf(
      "row: auth | Auth per request against FreeRADIUS through the bridge's workers | %.1f us "
      "vs radclient %.1f us | %.3fx | <= 1.0x | %s | median ratio of %d alternated rounds of %d "
      "requests (times: medians; ratios ranged %.2fx-%.2fx)\n",
      median(ours), median(theirs), ratio, ratio <= 1.0 ? "MET" : "MISSED", rounds, requests,
      *std::min_element(ratios.begin(), ratios.end()),
      *std::max_element(ratios.begin(), ratios.end()));
  return 0;
}
