// talvane-radius-testkit: RADIUS facts and peers for the tests that drive the
// interface (browser and window tests). Not part of the product.
//
//   talvane-radius-testkit attributes
//   talvane-radius-testkit freeradius --secret SECRET --policy FILE
#include <fmt/format.h>
#include <pthread.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>

#include "backend/radius/testing/freeradius.hpp"
#include "radiuslib/dictionary/default.hpp"

namespace {

constexpr std::string_view kUsage =
    "usage: talvane-radius-testkit attributes\n"
    "       talvane-radius-testkit freeradius --secret SECRET --policy FILE\n"
    "\n"
    "attributes prints the standard attributes of the built-in dictionary, one\n"
    "\"CODE NAME\" line each, in ascending order of their codes.\n"
    "freeradius starts a FreeRADIUS server on free loopback ports whose clients on\n"
    "127.0.0.1 share SECRET and whose virtual server has the sections in FILE\n"
    "(authorize { ... } ...), prints \"listening on udp 127.0.0.1:PORT\" (the\n"
    "authentication port) once it answers, and stops it at SIGTERM, SIGINT or\n"
    "the end of its standard input.\n";

// RADIUS type codes are one octet.
constexpr std::int64_t kLastCode = 255;

int printAttributes() {
  const auto& dictionary = talvane::radius::DefaultDictionary();
  for (std::int64_t code = 1; code <= kLastCode; ++code) {
    if (auto type = dictionary->AttributeByCode(code)) fmt::print("{} {}\n", code, type->Name);
  }
  return 0;
}

int runFreeRadius(const std::string& secret, const std::string& policyPath) {
  std::ifstream policyFile(policyPath);
  if (!policyFile) {
    fmt::print(stderr, "talvane-radius-testkit: cannot read {}\n", policyPath);
    return 1;
  }
  std::ostringstream policy;
  policy << policyFile.rdbuf();

  // Only the waiting thread below takes the stop signals; block them before
  // any thread starts.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

  auto server = talvane::testing::FreeRadiusServer::start(secret, policy.str());
  if (!server) {
    fmt::print(stderr, "talvane-radius-testkit: {}\n", server.error().text());
    return 1;
  }

  // A test runner that dies closes our standard input: the server goes with it.
  std::thread([] {
    char buffer[256];
    while (::read(STDIN_FILENO, buffer, sizeof buffer) > 0) {
    }
    ::kill(::getpid(), SIGTERM);
  }).detach();

  fmt::print("listening on udp 127.0.0.1:{}\n", (*server)->ports().auth);
  std::fflush(stdout);
  int signal = 0;
  sigwait(&stopSignals, &signal);
  return 0;  // the server stops as `server` goes
}

}  // namespace

int main(int argc, char** argv) {
  const std::string_view command = argc > 1 ? argv[1] : "";
  if (command == "attributes" && argc == 2) return printAttributes();
  if (command == "freeradius" && argc == 6) {
    std::string secret, policy;
    for (int i = 2; i + 1 < argc; i += 2) {
      const std::string_view flag = argv[i];
      if (flag == "--secret") {
        secret = argv[i + 1];
      } else if (flag == "--policy") {
        policy = argv[i + 1];
      }
    }
    if (!secret.empty() && !policy.empty()) return runFreeRadius(secret, policy);
  }
  if (command == "--help") {
    std::fputs(kUsage.data(), stdout);
    return 0;
  }
  std::fputs(kUsage.data(), stderr);
  return 2;
}
