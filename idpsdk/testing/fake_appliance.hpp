// A fake IdP appliance for tests: an HTTPS server on loopback with a
// certificate from a test CA (see test_pki.hpp). It checks every request the
// way the appliance does, independently of the client's code: the HMAC-SHA256
// signature over method, date, application ID, canonical path and body; the
// date header's 33-character format under "X-VQ-Ext-Date" or the legacy
// "X-VQ-Date"; the request ID's UUID form; "Content-Type" and "Accept". What
// fails is recorded in Received::problems (empty means the request was
// sound). The answer comes from a script the test sets.
#pragma once

#include <httplib.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <regex>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "idpsdk/testing/test_pki.hpp"

namespace talvane::testkit {

struct Received {
  std::string method;
  std::string target;  // as sent: path and query, still percent-encoded
  std::string path;    // the target up to "?"
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  std::string stringToSign;  // as the appliance rebuilt it
  std::vector<std::string> problems;

  std::optional<std::string> header(std::string_view name) const {
    for (const auto& [key, value] : headers) {
      if (key.size() == name.size() &&
          std::equal(key.begin(), key.end(), name.begin(), [](char a, char b) {
            return std::tolower(static_cast<unsigned char>(a)) ==
                   std::tolower(static_cast<unsigned char>(b));
          })) {
        return value;
      }
    }
    return std::nullopt;
  }
};

struct Reply {
  int status = 200;
  std::string body;
  std::string contentType = "application/json";
  // Waits this long before answering (or until the appliance stops).
  std::chrono::milliseconds delay{0};
};

class FakeAppliance {
 public:
  using Script = std::function<Reply(const Received&)>;

  // Listens on `address` (another loopback address serves as a second
  // origin); `pki` shares another fake's certificates, so that one test CA
  // vouches for both.
  FakeAppliance(std::string appID, std::string appKeyHex,
                ServerCertificate certificate = ServerCertificate::Trusted,
                std::string address = "127.0.0.1", std::shared_ptr<const TestPki> pki = nullptr)
      : appID_(std::move(appID)),
        appKey_(decodeHex(appKeyHex)),
        address_(std::move(address)),
        pki_(pki ? std::move(pki) : std::make_shared<const TestPki>(certificate)),
        server_([this](SSL_CTX& ctx) { return pki_->setUpServer(ctx); }) {
    if (!server_.is_valid()) throw std::runtime_error("fake appliance: TLS server not valid");
    // Method handlers, not a pre-routing one: those run before the body is read.
    const auto handler = [this](const httplib::Request& req, httplib::Response& res) {
      handle(req, res);
    };
    server_.Get(".*", handler);
    server_.Post(".*", handler);
    server_.Put(".*", handler);
    server_.Patch(".*", handler);
    server_.Delete(".*", handler);
    // Without it every answer waits for the client's delayed ACK (Nagle).
    server_.set_tcp_nodelay(true);
    port_ = server_.bind_to_any_port(address_);
    if (port_ <= 0) throw std::runtime_error("fake appliance: cannot bind");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    for (int i = 0; i < 400 && !server_.is_running(); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
  ~FakeAppliance() {
    {
      std::lock_guard lock(mu_);
      stopping_ = true;
    }
    wake_.notify_all();
    server_.stop();
    thread_.join();
  }
  FakeAppliance(const FakeAppliance&) = delete;
  FakeAppliance& operator=(const FakeAppliance&) = delete;

  // The default script answers 200 with "{}".
  void setScript(Script script) {
    std::lock_guard lock(mu_);
    script_ = std::move(script);
  }

  // Headers sent with every answer besides Content-Type ("Location" for a
  // redirect).
  void setAnswerHeaders(std::vector<std::pair<std::string, std::string>> headers) {
    std::lock_guard lock(mu_);
    answerHeaders_ = std::move(headers);
  }

  std::string host() const { return address_; }
  int port() const { return port_; }
  std::string baseURL() const { return "https://" + address_ + ":" + std::to_string(port_); }
  // The test CA that issued the server's certificate (PEM).
  std::string caFile() const { return pki_->caFile(); }
  std::shared_ptr<const TestPki> pki() const { return pki_; }

  std::vector<Received> received() const {
    std::lock_guard lock(mu_);
    return received_;
  }
  std::size_t count() const {
    std::lock_guard lock(mu_);
    return received_.size();
  }
  Received last() const {
    std::lock_guard lock(mu_);
    if (received_.empty()) throw std::runtime_error("fake appliance: no request arrived");
    return received_.back();
  }

  // The value of an Authorization header for these inputs, computed here with
  // OpenSSL's one-shot HMAC and Base64, apart from the client's code.
  static std::string expectedAuthorization(std::string_view appID, const std::string& key,
                                           const std::string& stringToSign) {
    unsigned char mac[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    static const unsigned char kNoKey = 0;
    HMAC(EVP_sha256(), key.empty() ? &kNoKey : reinterpret_cast<const unsigned char*>(key.data()),
         static_cast<int>(key.size()), reinterpret_cast<const unsigned char*>(stringToSign.data()),
         stringToSign.size(), mac, &length);
    const std::string credentials =
        std::string(appID) + ":" + base64(std::string(reinterpret_cast<char*>(mac), length));
    return "Basic " + base64(credentials);
  }

  static std::string base64(const std::string& bytes) {
    std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
    const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                  reinterpret_cast<const unsigned char*>(bytes.data()),
                                  static_cast<int>(bytes.size()));
    out.resize(static_cast<std::size_t>(n));
    return out;
  }

 private:
  static std::string decodeHex(const std::string& hex) {
    std::string out;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
      out += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    }
    return out;
  }

  void check(Received& r) const {
    const auto problem = [&r](std::string text) { r.problems.push_back(std::move(text)); };
    const auto ext = r.header("X-VQ-Ext-Date");
    const auto legacy = r.header("X-VQ-Date");
    if (ext.has_value() == legacy.has_value()) {
      problem("exactly one of X-VQ-Ext-Date and X-VQ-Date must be sent");
    }
    const std::string date = ext.value_or(legacy.value_or(""));
    static const std::regex kDate(
        "(Mon|Tue|Wed|Thu|Fri|Sat|Sun), [0-3][0-9] (Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|"
        "Dec) [0-9]{4} [0-2][0-9]:[0-5][0-9]:[0-5][0-9]\\.[0-9]{3} GMT");
    if (date.size() != 33 || !std::regex_match(date, kDate)) problem("bad date: " + date);
    static const std::regex kRequestID(
        "[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");
    if (!std::regex_match(r.header("X-Request-ID").value_or(""), kRequestID)) {
      problem("bad X-Request-ID: " + r.header("X-Request-ID").value_or("(none)"));
    }
    if (r.header("Content-Type") != "application/json") problem("Content-Type is not JSON");
    if (r.header("Accept") != "application/json") problem("Accept is not JSON");

    const auto first = r.path.find_first_not_of('/');
    const std::string canonical = "/" + (first == r.path.npos ? "" : r.path.substr(first));
    r.stringToSign = r.method + "\n" + date + "\n" + appID_ + "\n" + canonical;
    if (!r.body.empty()) r.stringToSign += "\n" + r.body;
    if (r.header("Authorization") != expectedAuthorization(appID_, appKey_, r.stringToSign)) {
      problem("signature does not verify: " + r.header("Authorization").value_or("(none)"));
    }
  }

  void handle(const httplib::Request& req, httplib::Response& res) {
    Received r;
    r.method = req.method;
    r.target = req.target;
    r.path = req.target.substr(0, req.target.find('?'));
    for (const auto& [name, value] : req.headers) {
      if (name != "REMOTE_ADDR" && name != "REMOTE_PORT" && name != "LOCAL_ADDR" &&
          name != "LOCAL_PORT") {
        r.headers.emplace_back(name, value);
      }
    }
    r.body = req.body;
    check(r);

    Script script;
    std::vector<std::pair<std::string, std::string>> headers;
    {
      std::lock_guard lock(mu_);
      received_.push_back(r);
      script = script_;
      headers = answerHeaders_;
    }
    Reply reply = script ? script(r) : Reply{200, "{}"};
    if (reply.delay.count() > 0) {
      std::unique_lock lock(mu_);
      wake_.wait_for(lock, reply.delay, [this] { return stopping_; });
    }
    res.status = reply.status;
    for (const auto& [name, value] : headers) res.set_header(name, value);
    if (!reply.body.empty() || reply.status != 204) res.set_content(reply.body, reply.contentType);
  }

  std::string appID_;
  std::string appKey_;
  std::string address_;
  std::shared_ptr<const TestPki> pki_;
  httplib::SSLServer server_;
  int port_ = 0;
  std::thread thread_;
  mutable std::mutex mu_;
  std::condition_variable wake_;
  bool stopping_ = false;
  Script script_;
  std::vector<std::pair<std::string, std::string>> answerHeaders_;
  std::vector<Received> received_;
};

}  // namespace talvane::testkit
