#include "tools/testbridge/server.hpp"

#include <fmt/format.h>
#include <httplib.h>
#include <sys/socket.h>
#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "assets/assets.hpp"
#include "common/json.hpp"

namespace talvane::testbridge {

const std::string_view kFetchTransport = R"js(async (name, args) => {
    let response;
    try {
      response = await fetch('/call/' + encodeURIComponent(name), {
        method: 'POST',
        headers: {'Content-Type': 'application/json'},
        body: JSON.stringify(args),
      });
    } catch (e) {
      throw String(e);
    }
    const answer = await response.json().catch(() => ({error: `HTTP ${response.status}`}));
    if (!response.ok) throw String(answer.error);
    return answer.result;
  })js";

namespace {

constexpr std::string_view kCallPrefix = "/call/";
// The library compresses every compressible answer itself, on every request,
// when the client accepts it. The pre-routing handler moves the client's
// header here, so the library sees none and assets go out gzipped once.
constexpr char kAcceptedEncodings[] = "X-Talvane-Accept-Encoding";
// Calls overlap: each connection is served on a thread of this pool.
constexpr size_t kWorkers = 16;
// Connections waiting to be accepted. The library listens with a backlog of 5,
// fixed when it was built, so a burst of browser connections was reset or
// stalled; the listening socket is given this one instead (the system caps it
// at net.core.somaxconn).
constexpr int kListenBacklog = 1024;

std::string lowered(std::string_view text) {
  std::string out(text);
  std::ranges::transform(out, out.begin(), [](unsigned char c) { return std::tolower(c); });
  return out;
}

// Host names and URL schemes are case-insensitive.
bool isOneOf(const std::vector<std::string>& allowed, std::string_view value) {
  return std::ranges::find(allowed, lowered(value)) != allowed.end();
}

void answer(httplib::Response& res, int status, std::string_view body, std::string_view mimeType) {
  res.status = status;
  res.set_content(std::string(body), std::string(mimeType));
}

// gzip (RFC 1952) of `body`, or nothing when zlib fails.
std::optional<std::string> gzipped(std::string_view body) {
  z_stream stream{};
  if (deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) !=
      Z_OK) {
    return std::nullopt;
  }
  std::string out(deflateBound(&stream, body.size()), '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(body.data()));
  stream.avail_in = static_cast<uInt>(body.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  const bool done = deflate(&stream, Z_FINISH) == Z_STREAM_END;
  out.resize(stream.total_out);
  deflateEnd(&stream);
  if (!done) return std::nullopt;
  return out;
}

bool compressible(std::string_view mimeType) {
  return mimeType.starts_with("text/") || mimeType.starts_with("application/json") ||
         mimeType.starts_with("image/svg+xml");
}

}  // namespace

std::string injectBridgeScript(std::string_view html) {
  const std::string tag = fmt::format(R"(<script src="{}"></script>)", kBridgeScriptPath);
  const std::string lower = lowered(html);
  size_t at = lower.find("<script");
  if (at == std::string::npos) at = lower.find("</head>");
  if (at == std::string::npos) at = 0;
  std::string out(html.substr(0, at));
  out += tag;
  out += html.substr(at);
  return out;
}

// The request handlers, bound to the port once it is known.
class Server::Routes {
 public:
  explicit Routes(const bridge::Bridge& bridge)
      : bridge_(bridge), script_(bridge::pageScript(bridge, kFetchTransport)) {}

  void setPort(int port) {
    hosts_ = {fmt::format("127.0.0.1:{}", port), fmt::format("localhost:{}", port)};
    origins_ = {"http://" + hosts_[0], "http://" + hosts_[1]};
  }

  // Only pages of our own loopback origin may reach the operations: a foreign
  // Host (DNS rebinding) or a foreign Origin (another site's page) is refused.
  // Wrong methods are refused here too, before any body is read.
  httplib::Server::HandlerResponse screen(const httplib::Request& req,
                                          httplib::Response& res) const {
    if (!fromOwnOrigin(req)) {
      answer(res, 403, "forbidden\n", "text/plain; charset=utf-8");
      return httplib::Server::HandlerResponse::Handled;
    }
    const bool isCall = req.path.starts_with(kCallPrefix);
    const bool allowed =
        isCall ? req.method == "POST" : req.method == "GET" || req.method == "HEAD";
    if (!allowed) {
      res.set_header("Allow", isCall ? "POST" : "GET, HEAD");
      answer(res, 405, "method not allowed\n", "text/plain; charset=utf-8");
      return httplib::Server::HandlerResponse::Handled;
    }
    return httplib::Server::HandlerResponse::Unhandled;
  }

  void get(const httplib::Request& req, httplib::Response& res) const {
    if (req.path == kBridgeScriptPath) {
      answer(res, 200, script_, "text/javascript; charset=utf-8");
      return;
    }
    const assets::Asset asset = assets::resolve(req.path);
    const bool page = asset.status == 200 && asset.mimeType.starts_with("text/html");
    if (acceptsGzip(req) && compressible(asset.mimeType)) {
      if (const std::string* packed = gzippedOnce(asset, page)) {
        res.set_header("Content-Encoding", "gzip");
        res.set_header("Vary", "Accept-Encoding");
        answer(res, asset.status, *packed, asset.mimeType);
        return;
      }
    }
    answer(res, asset.status, page ? injectBridgeScript(asset.body) : std::string(asset.body),
           asset.mimeType);
  }

  void call(const httplib::Request& req, httplib::Response& res) const {
    // On the bridge's workers and awaited like the window's calls.
    const bridge::CallResult result =
        bridge_.callAndWait(req.path.substr(kCallPrefix.size()), req.body);
    json::Ordered body = json::Ordered::object();
    if (result) {
      body["result"] = *result;
    } else {
      body["error"] = result.error();
    }
    answer(res, result ? 200 : 422, json::dump(body), "application/json");
  }

 private:
  static bool acceptsGzip(const httplib::Request& req) {
    return lowered(req.get_header_value(kAcceptedEncodings)).find("gzip") != std::string::npos;
  }

  // The answer's body gzipped on its first request and kept; assets are
  // static, so the body's address names it (a page also gets the bridge tag).
  const std::string* gzippedOnce(const assets::Asset& asset, bool page) const {
    std::lock_guard lock(packedMu_);
    auto key = std::pair{static_cast<const void*>(asset.body.data()), page};
    auto it = packed_.find(key);
    if (it == packed_.end()) {
      auto packed = gzipped(page ? injectBridgeScript(asset.body) : asset.body);
      if (!packed) return nullptr;
      it = packed_.emplace(key, std::move(*packed)).first;
    }
    return &it->second;  // map nodes stay put
  }

  bool fromOwnOrigin(const httplib::Request& req) const {
    if (req.get_header_value_count("Host") != 1) return false;
    if (!isOneOf(hosts_, req.get_header_value("Host"))) return false;
    const size_t origins = req.get_header_value_count("Origin");
    return origins == 0 || (origins == 1 && isOneOf(origins_, req.get_header_value("Origin")));
  }

  const bridge::Bridge& bridge_;
  const std::string script_;
  std::vector<std::string> hosts_;
  std::vector<std::string> origins_;
  mutable std::mutex packedMu_;
  mutable std::map<std::pair<const void*, bool>, std::string> packed_;
};

Server::Server(const bridge::Bridge& bridge)
    : routes_(std::make_unique<Routes>(bridge)), http_(std::make_unique<httplib::Server>()) {
  http_->new_task_queue = [] { return new httplib::ThreadPool(kWorkers); };
  // The library's default adds SO_REUSEPORT, which would let a second server
  // share a port that is in use instead of failing to bind.
  http_->set_socket_options([this](int socket) {
    int yes = 1;
    setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes));
    listeningSocket_ = socket;
  });
  http_->set_default_headers(
      {{"Content-Security-Policy", std::string(assets::kContentSecurityPolicy)}});
  // Small answers go out at once: without it a kept-alive connection's next
  // request waits for the delayed ACK of the previous answer's second write.
  http_->set_tcp_nodelay(true);
  http_->set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
    // The request object is the server's own, handed over as const: taking
    // Accept-Encoding away keeps the library from compressing on its own.
    auto& request = const_cast<httplib::Request&>(req);
    if (auto accepted = request.headers.find("Accept-Encoding");
        accepted != request.headers.end()) {
      request.headers.emplace(kAcceptedEncodings, accepted->second);
      request.headers.erase("Accept-Encoding");
    }
    return routes_->screen(req, res);
  });
  http_->Get(".*", [this](const httplib::Request& req, httplib::Response& res) {
    routes_->get(req, res);
  });
  http_->Post(".*", [this](const httplib::Request& req, httplib::Response& res) {
    routes_->call(req, res);
  });
}

Server::~Server() = default;

Result<int> Server::bind(int port) {
  constexpr const char* kLoopback = "127.0.0.1";
  const int bound = port == 0 ? http_->bind_to_any_port(kLoopback)
                              : (http_->bind_to_port(kLoopback, port) ? port : -1);
  if (bound <= 0) return fail(fmt::format("cannot listen on {}:{}", kLoopback, port));
  // Listening again on a listening socket only sets its backlog.
  if (::listen(listeningSocket_, kListenBacklog) != 0) {
    return fail(fmt::format("cannot listen on {}:{}: {}", kLoopback, bound, std::strerror(errno)));
  }
  routes_->setPort(bound);
  return bound;
}

Status Server::run() {
  const bool listened = http_->listen_after_bind();
  finished_ = true;
  if (!listened) return fail("the listening socket failed");
  return {};
}

void Server::stop() {
  // httplib ignores a stop that comes before it listens: repeat it until run()
  // has returned (bounded, should run() never have been called).
  for (int tries = 0; tries < 1000 && !finished_; ++tries) {
    http_->stop();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

}  // namespace talvane::testbridge
