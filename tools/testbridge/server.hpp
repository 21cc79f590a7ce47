// A loopback HTTP server that stands in for the window shell in tests: it
// serves the embedded interface with a script defining the page's bridge
// object, and answers that object's calls (POST /call/<Operation>) through a
// Bridge.
#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <string_view>

#include "bridge/bridge.hpp"
#include "common/error.hpp"

namespace httplib {
class Server;
}

namespace talvane::testbridge {

// Where the page loads the bridge script from.
inline constexpr std::string_view kBridgeScriptPath = "/__talvane/bridge.js";

// The transport handed to pageScript: each call becomes POST /call/<name>
// with the argument array as body; resolves with "result", rejects with the
// "error" text as a plain string.
extern const std::string_view kFetchTransport;

// `html` with a script tag loading the bridge script placed before the
// document's first script, so the bridge object exists before the page's
// own modules run; before </head> (or in front of all) when there is none.
std::string injectBridgeScript(std::string_view html);

class Server {
 public:
  // Serves `bridge`'s operations; the bridge must outlive the server.
  explicit Server(const bridge::Bridge& bridge);
  ~Server();
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  // Binds 127.0.0.1:port, port 0 picking a free one; gives the port bound.
  Result<int> bind(int port);

  // Serves until stop() is called; fails when the listening socket fails.
  Status run();

  // Safe from any thread.
  void stop();

 private:
  class Routes;
  std::unique_ptr<Routes> routes_;
  std::unique_ptr<httplib::Server> http_;
  std::atomic<bool> finished_ = false;
};

}  // namespace talvane::testbridge
