// talvane-radius-testkit: RADIUS facts and peers for the tests that drive the
// interface (browser and window tests). Not part of the product.
//
//   talvane-radius-testkit attributes
//   talvane-radius-testkit freeradius --secret SECRET (--policy FILE | --lab-policy)
//                                     [--no-status-server]
//   talvane-radius-testkit coa --secret SECRET
#include <fmt/format.h>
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
#include "tools/stop_signals.hpp"

namespace {

// Picks a subcommand from the first argument and either prints the dictionary or runs a RADIUS
// server until it is told to stop. Both server commands fill one FreeRadiusArguments and share
// runFreeRadius, which gathers the policy text, blocks the stop signals, starts the server, prints
// where it listens and then sleeps in sigwait. The end of standard input is turned into a SIGTERM,
// so there is a single way out. The exit status is 0 for success, 1 when the policy or server
// fails and 2 for a command line that is not understood.
constexpr std::string_view kUsage =
    "usage: talvane-radius-testkit attributes\n"
    "       talvane-radius-testkit freeradius --secret SECRET (--policy FILE | --lab-policy)\n"
    "                                         [--no-status-server]\n"
    "       talvane-radius-testkit coa --secret SECRET\n"
    "\n"
    "attributes prints the standard attributes of the built-in dictionary, one\n"
    "\"CODE NAME\" line each, in ascending order of their codes.\n"
    "freeradius starts a FreeRADIUS server on free loopback ports whose clients on\n"
    "127.0.0.1 share SECRET and whose virtual server has the sections in FILE\n"
    "(authorize { ... } ...), or with --lab-policy those of the lab users (alice\n"
    "by PAP, CHAP or MS-CHAPv2, carol with one challenge round, dave and echo* echoing what\n"
    "they sent, erin with a long password, frank with reply attributes, gina with\n"
    "two challenge rounds, mute never answered). Once it answers it prints one line\n"
    "  listening on udp 127.0.0.1:PORT (requiring Message-Authenticator: udp 127.0.0.1:STRICT);\n"
    "  accounting udp 127.0.0.1:ACCT; log FILE\n"
    "(one line) where PORT is the authentication port, STRICT one whose client\n"
    "entry drops requests without Message-Authenticator, ACCT the accounting port\n"
    "and FILE the server's debug log, and it stops the server at\n"
    "SIGTERM, SIGINT or the end of its standard input. The server answers\n"
    "Status-Server (RFC 5997) unless --no-status-server is given.\n"
    "coa starts the same server with the lab users and a dynamic authorization\n"
    "listener (RFC 5176) whose policy refuses the session of \"gone\" with\n"
    "Error-Cause Session-Context-Not-Found, never answers \"mute\" and acknowledges\n"
    "any other, naming what it read in a Reply-Message; it prints one line\n"
    "  dynamic authorization on udp 127.0.0.1:COA; log FILE\n";

// RADIUS type codes are one octet.
constexpr std::int64_t kLastCode = 255;

int printAttributes() {
  const auto& dictionary = talvane::radius::DefaultDictionary();
  for (std::int64_t code = 1; code <= kLastCode; ++code) {
    // Codes without an attribute in the dictionary are skipped, so the output can have gaps but
    // stays in ascending order.
    if (auto type = dictionary->AttributeByCode(code)) fmt::print("{} {}\n", code, type->Name);
  }
  return 0;
}

// main accepts only a non-empty secret and exactly one policy source, so runFreeRadius checks
// neither again.
struct FreeRadiusArguments {
  std::string secret;
  std::string policyPath;  // "" with --lab-policy
  bool labPolicy = false;
  bool statusServer = true;
  bool coa = false;  // the dynamic authorization listener
};

int runFreeRadius(const FreeRadiusArguments& arguments) {
  std::ostringstream policy;
  if (arguments.labPolicy) {
    policy << talvane::testing::kLabPolicy;
  } else {
    std::ifstream policyFile(arguments.policyPath);
    // This is checked before any server starts, so a wrong path costs only a message and status 1.
    if (!policyFile) {
      fmt::print(stderr, "talvane-radius-testkit: cannot read {}\n", arguments.policyPath);
      return 1;
    }
    policy << policyFile.rdbuf();
  }

  // Only the waiting thread below takes the stop signals.
  const sigset_t stopSignals = talvane::tools::blockStopSignals();

  talvane::testing::FreeRadiusServer::Options options;
  options.statusServer = arguments.statusServer;
  if (arguments.coa) options.coaSections = talvane::testing::kLabCoaPolicy;
  auto server = talvane::testing::FreeRadiusServer::start(arguments.secret, policy.str(), options);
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

  if (arguments.coa) {
    fmt::print("dynamic authorization on udp 127.0.0.1:{}; log {}\n", (*server)->ports().coa,
               (*server)->logFile().string());
  } else {
    fmt::print(
        "listening on udp 127.0.0.1:{} (requiring Message-Authenticator: udp 127.0.0.1:{}); "
        "accounting udp 127.0.0.1:{}; log {}\n",
        (*server)->ports().auth, (*server)->ports().strictAuth, (*server)->ports().acct,
        (*server)->logFile().string());
  }
  // Standard output to a pipe is fully buffered, so without the flush a runner waiting for this
  // line would see nothing while the process sleeps below.
  std::fflush(stdout);
  int signal = 0;
  sigwait(&stopSignals, &signal);
  return 0;  // the server stops as `server` goes
}

}  // namespace

int main(int argc, char** argv) {
  const std::string_view command = argc > 1 ? argv[1] : "";
  if (command == "attributes" && argc == 2) return printAttributes();
  if (command == "freeradius") {
    FreeRadiusArguments arguments;
    bool understood = true;
    for (int i = 2; i < argc && understood; ++i) {
      const std::string_view flag = argv[i];
      // A flag that needs a value but comes last matches no branch with `valued` and ends as not
      // understood: "freeradius --secret" prints the usage.
      const bool valued = i + 1 < argc;
      if (flag == "--secret" && valued) {
        arguments.secret = argv[++i];
      } else if (flag == "--policy" && valued) {
        arguments.policyPath = argv[++i];
      } else if (flag == "--lab-policy") {
        arguments.labPolicy = true;
      } else if (flag == "--no-status-server") {
        arguments.statusServer = false;
      } else {
        understood = false;
      }
    }
    // True when exactly one source is given: --lab-policy alone is true != false, hence true; both
    // give true != true and neither gives false != false, hence false. An empty --policy value
    // counts as none.
    const bool onePolicy = arguments.labPolicy != !arguments.policyPath.empty();
    if (understood && !arguments.secret.empty() && onePolicy) return runFreeRadius(arguments);
  }
  // The form is fixed: four arguments, the last a non-empty secret. The fields not named below
  // keep their defaults, so Status-Server stays on.
  if (command == "coa" && argc == 4 && std::string_view(argv[2]) == "--secret" && argv[3][0]) {
    return runFreeRadius({.secret = argv[3], .labPolicy = true, .coa = true});
  }
  if (command == "--help") {
    std::fputs(kUsage.data(), stdout);
    return 0;
  }
  std::fputs(kUsage.data(), stderr);
  return 2;
}
