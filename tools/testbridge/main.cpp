// talvane-testbridge: the embedded interface and the backend's operations on
// loopback HTTP, for browser and black-box tests. Not part of the product.
//
//   talvane-testbridge --port N --config FILE [--idp-port N] [--trust-ca FILE]
//   talvane-testbridge --describe

#include <csignal>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "backend/app.hpp"
#include "bridge/bridge.hpp"
#include "common/port.hpp"
#include "common/quote.hpp"
#include "tools/stop_signals.hpp"
#include "tools/testbridge/server.hpp"

namespace {

// Builds an App, binds its operations to a Bridge, and either prints the bridge's description or
// serves it over loopback HTTP. When serving, the main thread stays in run() while a second thread
// waits for a stop signal and calls stop(), which makes run() return. Signals are blocked before
// that thread starts, and the port is bound before it is announced. Bad arguments exit with 2, a
// failure to bind or serve with 1.
constexpr std::string_view kUsage =
    "usage: talvane-testbridge --port N --config FILE [--idp-port N] [--trust-ca FILE]\n"
    "       talvane-testbridge --describe\n"
    "\n"
    "Serves the interface and the backend's operations on http://127.0.0.1:N\n"
    "(N = 0 picks a free port) with FILE as the preset file, and prints\n"
    "\"listening on http://127.0.0.1:PORT\" once it accepts connections.\n"
    "--idp-port and --trust-ca send the IdP operations to that port instead\n"
    "of 443 and make them trust only the CA in FILE (a loopback fake appliance).\n"
    "--describe prints the bound operations with their parameter and result\n"
    "shapes as JSON, and exits.\n";

struct Options {
  // -1 means not given, since 0 is a valid request for a free port.
  int port = -1;
  std::string config;
  std::optional<int> idpPort;  // the IdP operations' test-only transport
  std::string trustCa;
};

// The options, or the complaint to print above the usage.
std::expected<Options, std::string> parseArguments(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string_view flag = argv[i];
    // Each flag takes a value, and this is checked before the name is: a lone "--bogus" is
    // reported as needing a value, not as unknown.
    if (i + 1 >= argc) return std::unexpected(fmt::format("{} needs a value", flag));
    const std::string_view value = argv[++i];
    if (flag == "--port") {
      auto port = talvane::parsePort(value);
      if (!port) return std::unexpected(fmt::format("invalid port {}", talvane::quote(value)));
      options.port = *port;
    } else if (flag == "--config") {
      options.config = value;
    } else if (flag == "--idp-port") {
      auto port = talvane::parsePort(value);
      if (!port) return std::unexpected(fmt::format("invalid port {}", talvane::quote(value)));
      options.idpPort = *port;
    } else if (flag == "--trust-ca") {
      options.trustCa = value;
    } else {
      return std::unexpected(fmt::format("unknown flag {}", talvane::quote(flag)));
    }
  }
  if (options.port < 0) return std::unexpected("--port is required");
  // An empty value counts as missing.
  if (options.config.empty()) return std::unexpected("--config is required");
  return options;
}

}  // namespace

int main(int argc, char** argv) {
  // Looked for in every position before parsing, so it wins even where a value is expected, as in
  // "--config --help".
  for (int i = 1; i < argc; ++i) {
    if (std::string_view(argv[i]) == "--help") {
      std::fputs(kUsage.data(), stdout);
      return 0;
    }
  }
  // Only as the sole argument; beside others it goes to parseArguments, which rejects it as a
  // flag.
  if (argc == 2 && std::string_view(argv[1]) == "--describe") {
    // The operations do not touch the preset file until they are called.
    talvane::App app("configurations.json");
    talvane::bridge::Bridge bridge;
    talvane::bindOperations(app, bridge);
    fmt::print("{}\n", talvane::json::dump(talvane::bridge::describe(bridge), 2));
    return 0;
  }
  auto options = parseArguments(argc, argv);
  if (!options) {
    fmt::print(stderr, "talvane-testbridge: {}\n{}", options.error(), kUsage);
    return 2;
  }

  // SIGINT and SIGTERM stop the server cleanly, taken by the waiting thread below.
  const sigset_t stopSignals = talvane::tools::blockStopSignals();

  // App, bridge and server are declared in this order so that they are destroyed in reverse: the
  // server keeps a reference to the bridge and must go first.
  talvane::App app(options->config);
  // Either flag alone is enough: --trust-ca without --idp-port keeps port 443, and --idp-port
  // alone leaves caFile empty.
  if (options->idpPort || !options->trustCa.empty()) {
    app.idp.setTransportForTests(talvane::IdpOperations::TestTransport{
        .port = options->idpPort.value_or(443), .caFile = options->trustCa});
  }
  talvane::bridge::Bridge bridge;
  talvane::bindOperations(app, bridge);

  talvane::testbridge::Server server(bridge);
  auto port = server.bind(options->port);
  if (!port) {
    fmt::print(stderr, "talvane-testbridge: {}\n", port.error().text());
    return 1;
  }

  // stop() repeats itself until run() has returned, which covers a signal that arrives before
  // run() is listening.
  std::thread([&server, stopSignals] {
    int signal = 0;
    sigwait(&stopSignals, &signal);
    server.stop();
  }).detach();

  // Prints the port bind() returned, not the one asked for, which may be 0. The socket already
  // listens by now, so a client that connects on reading this line waits in the backlog until
  // run() accepts it.
  fmt::print("listening on http://127.0.0.1:{}\n", *port);
  std::fflush(stdout);

  if (auto status = server.run(); !status) {
    fmt::print(stderr, "talvane-testbridge: {}\n", status.error().text());
    return 1;
  }
  return 0;
}
