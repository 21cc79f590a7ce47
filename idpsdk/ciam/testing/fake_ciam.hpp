// A fake CIAM service on loopback for tests: the liveness endpoint, the OAuth
// 2.0 token endpoint and the RADIUS-session endpoints, over plain HTTP or
// HTTPS with a certificate from a test CA made at run time.
//
// The fake checks what the client sends and answers a check failure with a
// "fake: ..." text under status 400 (form, body) or 401 (bearer token); every
// request is recorded with its raw target, so tests can also assert on bytes.
#pragma once

#include <httplib.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "common/testing/temp_dir.hpp"
#include "idpsdk/testing/test_pki.hpp"

namespace talvane::ciam::testing {

struct Answer {
  int status = 200;
  std::string contentType = "application/json";  // not sent when empty
  std::string body;
};

struct SeenRequest {
  std::string method;
  std::string path;   // raw, as sent ("/t/w/radius/v1/sessions/a%2Fb/password")
  std::string query;  // raw, without "?"
  std::string contentType;
  std::string authorization;
  std::string body;
  httplib::Headers headers;
};

// A test CA and a server certificate for 127.0.0.1 and localhost, made with
// the openssl command in a temporary folder that is removed afterwards.
class TestCertificates {
 public:
  TestCertificates() {
    dir_ = talvane::testing::makeTemporaryFolder("talvane-ca");
    if (dir_.empty()) return;
    std::ofstream(dir_ / "server.ext") << "basicConstraints=CA:FALSE\n"
                                          "keyUsage=digitalSignature\n"
                                          "extendedKeyUsage=serverAuth\n"
                                          "subjectAltName=IP:127.0.0.1,DNS:localhost\n";
    const std::string d = dir_.string();
    const std::string ec = " -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes";
    const std::string commands[] = {
        "openssl req -x509" + ec + " -keyout " + d + "/ca.key -out " + d +
            "/ca.pem -days 2 -subj /CN=Talvane-Test-CA"
            " -addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign",
        "openssl req" + ec + " -keyout " + d + "/server.key -out " + d +
            "/server.csr -subj /CN=127.0.0.1",
        "openssl x509 -req -in " + d + "/server.csr -CA " + d + "/ca.pem -CAkey " + d +
            "/ca.key -CAcreateserial -days 2 -out " + d + "/server.pem -extfile " + d +
            "/server.ext",
    };
    for (const auto& command : commands) {
      if (std::system((command + " >/dev/null 2>&1").c_str()) != 0) return;
    }
    ok_ = true;
  }
  ~TestCertificates() {
    std::error_code ignored;
    if (!dir_.empty()) std::filesystem::remove_all(dir_, ignored);
  }
  TestCertificates(const TestCertificates&) = delete;
  TestCertificates& operator=(const TestCertificates&) = delete;

  bool ok() const { return ok_; }
  std::string caFile() const { return (dir_ / "ca.pem").string(); }
  std::string certFile() const { return (dir_ / "server.pem").string(); }
  std::string keyFile() const { return (dir_ / "server.key").string(); }

 private:
  std::filesystem::path dir_;
  bool ok_ = false;
};

class FakeCiam {
 public:
  // Plain HTTP, or HTTPS with `tls`'s server certificate; on `address`
  // (another loopback address serves as a second origin).
  explicit FakeCiam(const TestCertificates* tls = nullptr, std::string address = "127.0.0.1")
      : FakeCiam(serverFor(tls), tls != nullptr ? "https" : "http", std::move(address)) {}
  // HTTPS with one of the test PKI's servers (expired, outdated TLS, ...).
  explicit FakeCiam(const testkit::TestPki& pki)
      : FakeCiam(std::make_unique<httplib::SSLServer>(
                     [&pki](SSL_CTX& ctx) { return pki.setUpServer(ctx); }),
                 "https", "127.0.0.1") {}
  ~FakeCiam() {
    server_->stop();
    thread_.join();
  }
  FakeCiam(const FakeCiam&) = delete;
  FakeCiam& operator=(const FakeCiam&) = delete;

 private:
  static std::unique_ptr<httplib::Server> serverFor(const TestCertificates* tls) {
    if (tls == nullptr) return std::make_unique<httplib::Server>();
    return std::make_unique<httplib::SSLServer>(tls->certFile().c_str(), tls->keyFile().c_str());
  }
  FakeCiam(std::unique_ptr<httplib::Server> server, std::string scheme, std::string address)
      : server_(std::move(server)), address_(std::move(address)), scheme_(std::move(scheme)) {
    server_->Get("/alive", [this](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard lock(mu_);
      record(req);
      reply(res, alive);
    });
    server_->Post(".*", [this](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard lock(mu_);
      record(req);
      route(seen_.back(), res);
    });
    // Without it every answer waits for the client's delayed ACK (Nagle).
    server_->set_tcp_nodelay(true);
    port_ = server_->bind_to_any_port(address_);
    thread_ = std::thread([this] { server_->listen_after_bind(); });
    for (int i = 0; i < 500 && !server_->is_running(); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }

 public:
  int port() const { return port_; }
  // "http://127.0.0.1:PORT" (or https, or the other address).
  std::string url() const { return scheme_ + "://" + address_ + ":" + std::to_string(port_); }

  // What the fake expects and answers. Set these before sending requests.
  std::string tenant = "acme";
  std::string workspace = "main";
  std::string clientId = "client-id";
  std::string clientSecret = "s3cr&t =/+\xc3\xbc";
  std::string token = "tok-ABC.123";
  Answer alive{200, "application/json", R"({"status":"ok"})"};
  // Headers sent with every answer besides Content-Type ("Location").
  std::vector<std::pair<std::string, std::string>> answerHeaders;
  std::optional<Answer> tokenAnswer;  // default: 200 with {"access_token": token, ...}
  Answer createAnswer{201, "application/json",
                      R"({"session_id":"s-1","state":"st-1","status":"pending",)"
                      R"("challenge":{"action":"prompt_password","message":"Password?"}})"};
  Answer passwordAnswer{200, "application/json",
                        R"({"session_id":"s-1","state":"st-2","status":"accepted"})"};

  std::vector<SeenRequest> seen() const {
    std::lock_guard lock(mu_);
    return seen_;
  }
  // How many requests went to a path ending in `suffix`.
  int count(std::string_view suffix) const {
    std::lock_guard lock(mu_);
    int n = 0;
    for (const auto& r : seen_) n += r.path.ends_with(suffix) ? 1 : 0;
    return n;
  }

  // The form the token endpoint expects: members in ascending order of name,
  // values percent-encoded (blank as "+").
  std::string expectedTokenForm() const {
    return "client_id=" + formEscape(clientId) + "&client_secret=" + formEscape(clientSecret) +
           "&grant_type=client_credentials&scope=radius";
  }

  // True when every object in `body` (at any depth) has its keys in ascending
  // byte order; false for a body that is not JSON.
  static bool keysSortedEverywhere(std::string_view body) {
    nlohmann::ordered_json value;
    try {
      value = nlohmann::ordered_json::parse(body);
    } catch (const nlohmann::ordered_json::exception&) {
      return false;
    }
    return sorted(value);
  }

 private:
  static std::string formEscape(std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : text) {
      if (std::isalnum(c) != 0 || c == '-' || c == '.' || c == '_' || c == '~') {
        out += static_cast<char>(c);
      } else if (c == ' ') {
        out += '+';
      } else {
        out += '%';
        out += kHex[c >> 4];
        out += kHex[c & 0xF];
      }
    }
    return out;
  }

  static bool sorted(const nlohmann::ordered_json& value) {
    if (value.is_object()) {
      std::string previous;
      bool first = true;
      for (const auto& [key, item] : value.items()) {
        if (!first && !(previous < key)) return false;
        first = false;
        previous = key;
        if (!sorted(item)) return false;
      }
    } else if (value.is_array()) {
      for (const auto& item : value) {
        if (!sorted(item)) return false;
      }
    }
    return true;
  }

  void reply(httplib::Response& res, const Answer& answer) const {
    res.status = answer.status;
    for (const auto& [name, value] : answerHeaders) res.set_header(name, value);
    if (!answer.contentType.empty()) {
      res.set_content(answer.body, answer.contentType.c_str());
    } else {
      res.body = answer.body;
    }
  }

  static void refuse(httplib::Response& res, int status, const std::string& why) {
    res.status = status;
    res.set_content("fake: " + why, "text/plain");
  }

  void record(const httplib::Request& req) {
    SeenRequest seen;
    seen.method = req.method;
    const size_t question = req.target.find('?');
    seen.path = req.target.substr(0, question);
    seen.query = question == std::string::npos ? "" : req.target.substr(question + 1);
    seen.contentType = req.get_header_value("Content-Type");
    seen.authorization = req.get_header_value("Authorization");
    seen.body = req.body;
    seen.headers = req.headers;
    seen_.push_back(std::move(seen));
  }

  void route(const SeenRequest& req, httplib::Response& res) {
    const std::string tokenPath = "/" + tenant + "/system/oauth2/token";
    const std::string sessions = "/" + tenant + "/" + workspace + "/radius/v1/sessions";
    if (req.path == tokenPath) {
      if (req.contentType != "application/x-www-form-urlencoded") {
        return refuse(res, 400, "token content type " + req.contentType);
      }
      if (req.body != expectedTokenForm()) return refuse(res, 400, "token form " + req.body);
      return reply(
          res, tokenAnswer.value_or(Answer{200, "application/json",
                                           R"({"access_token":")" + token +
                                               R"(","expires_in":3600,"token_type":"Bearer"})"}));
    }
    const bool create = req.path == sessions;
    const bool password = req.path.starts_with(sessions + "/") && req.path.ends_with("/password");
    if (!create && !password) return refuse(res, 404, "no route " + req.path);
    if (req.authorization != "Bearer " + token) return refuse(res, 401, "bearer token");
    if (req.contentType != "application/json") {
      return refuse(res, 400, "session content type " + req.contentType);
    }
    if (!req.body.ends_with("}\n") || !keysSortedEverywhere(req.body)) {
      return refuse(res, 400, "session body " + req.body);
    }
    reply(res, create ? createAnswer : passwordAnswer);
  }

  std::unique_ptr<httplib::Server> server_;
  std::string address_;
  std::string scheme_;
  int port_ = -1;
  std::thread thread_;
  mutable std::mutex mu_;
  std::vector<SeenRequest> seen_;
};

}  // namespace talvane::ciam::testing
