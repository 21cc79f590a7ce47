// talvane-cli's load against radclient's: `talvane-cli radius auth --count N
// --parallel 16` beside `radclient -c N -p 16`, the same Access-Request to the
// same FreeRADIUS on loopback (not in debug mode), both as processes with their
// start-up. The two alternate; each round gives both rates, and the ratio is
// the median of the rounds' ratios, so a spell of other work on the shared
// host slows both sides of a round alike.
//
//   cli_bench TALVANE_CLI [ROUNDS [REQUESTS]]     (defaults 15 and 10000)
//
// Prints a "row:" line with the ratio and the verdict against the goal (at
// least 1.0x), or "cli: skipped: WHY".
#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "bench/bench_support.hpp"

namespace {

using talvane::bench::Clock;
using talvane::bench::median;
constexpr const char* kSecret = "bench-loopback-secret";
constexpr int kParallel = 16;

// Requests per second of one run of `command`, which must exit with 0.
double rateOf(const std::string& command, int requests, std::string& failure) {
  const auto start = Clock::now();
  const int status = std::system(command.c_str());
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  if (status != 0) {
    failure = fmt::format("{} failed (status {})", command, status);
    return 0;
  }
  return requests / seconds;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: cli_bench TALVANE_CLI [ROUNDS [REQUESTS]]\n");
    return 2;
  }
  const std::string cli = argv[1];
  const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 15;
  const int requests = argc > 3 ? std::max(1, std::atoi(argv[3])) : 10000;
  auto server = talvane::bench::startServerForRadclient(kSecret);
  if (!server) {
    std::printf("cli: skipped: %s\n", server.error().c_str());
    return 0;
  }
  const int port = (*server)->ports().auth;

  const talvane::bench::ScratchFolder home("cli");
  const auto requestFile = home.path() / "request.txt";
  std::ofstream(requestFile) << "User-Name = \"alice\"\nUser-Password = \"alice-password\"\n";
  // The CLI reads its secrets from variables the options name.
  ::setenv("TALVANE_BENCH_SECRET", kSecret, 1);
  ::setenv("TALVANE_BENCH_PASSWORD", "alice-password", 1);
  const std::string ours = fmt::format(
      "{} radius auth --config {} --host 127.0.0.1 --port {} --secret-env TALVANE_BENCH_SECRET "
      "--user alice --password-env TALVANE_BENCH_PASSWORD --timeout 5 --retries 1 --count {} "
      "--parallel {} --quiet",
      cli, (home.path() / "configurations.json").string(), port, requests, kParallel);
  const std::string theirs =
      fmt::format("radclient -q -c {} -p {} -r 1 -t 5 -f {} 127.0.0.1:{} auth {} >/dev/null 2>&1",
                  requests, kParallel, requestFile.string(), port, kSecret);

  std::vector<double> ourRates, theirRates, ratios;
  std::string failure;
  for (int round = 0; round < rounds && failure.empty(); ++round) {
    // Alternating which goes first evens out a burst of other work.
    double our = 0, their = 0;
    const std::function<void()> steps[] = {
        [&] { our = rateOf(ours, requests, failure); },
        [&] { their = rateOf(theirs, requests, failure); },
    };
    talvane::bench::runRotated(round, steps, failure);
    if (!failure.empty()) break;
    ourRates.push_back(our);
    theirRates.push_back(their);
    ratios.push_back(our / their);
  }
  if (!failure.empty()) {
    std::printf("cli: failed: %s\n", failure.c_str());
    return 1;
  }
  const double ratio = median(ratios);
  std::printf(
      "row: cli | talvane-cli radius auth --count %d --parallel %d against FreeRADIUS | %.0f "
      "requests/s vs radclient -c %d -p %d %.0f requests/s | %.3fx | >= 1.0x | %s | median ratio "
      "of %d alternated rounds (rates: medians; ratios ranged %.2fx-%.2fx)\n",
      requests, kParallel, median(ourRates), requests, kParallel, median(theirRates), ratio,
      ratio >= 1.0 ? "MET" : "MISSED", rounds, *std::min_element(ratios.begin(), ratios.end()),
      *std::max_element(ratios.begin(), ratios.end()));
  return 0;
}
