/*
 * Exercises the HTTP client, the address parser and the encoders with real exchanges inside the
 * test process. Tests that need a peer start a loopback server on a free port, register handlers
 * that record what arrived or answer in a chosen way, and then compare what the server saw with
 * what the client returned. Recording handlers run on server threads and write to locals of the
 * test, which are read after send() has returned. Handlers that must outlast a client's time limit
 * block in hold() until release(). The remaining tests call the parsing, escaping and
 * reason-phrase functions directly with fixed inputs.
 */
#include "idpsdk/http/http.hpp"

#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "common/testing/environment.hpp"

namespace talvane::http {
namespace {

using namespace std::chrono_literals;

// Leaving out the timeout passes zero, which the client takes as its default limit, so just the
// time-out tests give a value.
Request makeRequest(std::string method, std::string url,
                    std::chrono::milliseconds timeout = std::chrono::milliseconds(0)) {
  Request request;
  request.method = std::move(method);
  request.url = std::move(url);
  request.timeout = timeout;
  return request;
}

// A plain-HTTP loopback server for the transport behaviour; TLS is covered by
// the IdP client's tests against the fake appliance.
class LoopbackServer {
 public:
  // Binding happens on the calling thread, so port_ is known before the listener thread starts and
  // url() can be used once the constructor returns. The loop then polls for up to 200 x 5 ms, one
  // second, until the server reports that it is running.
  explicit LoopbackServer(std::string address = "127.0.0.1") : address_(std::move(address)) {
    port_ = server_.bind_to_any_port(address_);
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    for (int i = 0; i < 200 && !server_.is_running(); ++i) std::this_thread::sleep_for(5ms);
  }
  // The order matters: release() first wakes a handler still blocked in hold(), which would
  // otherwise delay the join by up to 5 seconds, and the thread must be joined before its
  // std::thread is destroyed. Locals declared after the server are gone by the time this runs, so
  // a handler that may still be running must not touch them.
  ~LoopbackServer() {
    release();
    server_.stop();
    thread_.join();
  }
  // Register handlers before sending the first request, since the listener thread is already
  // running.
  httplib::Server& server() { return server_; }
  // The path must begin with "/". An empty one gives the bare origin, which the redirect test uses
  // for error texts and to cut out the port.
  std::string url(std::string_view path) const {
    return "http://" + address_ + ":" + std::to_string(port_) + std::string(path);
  }
  // Blocks a handler until the test ends (or 5 seconds pass).
  void hold() {
    std::unique_lock lock(mu_);
    // The predicate covers spurious wake-ups and a release() that came before the wait, which then
    // returns at once.
    cv_.wait_for(lock, 5s, [this] { return released_; });
  }
  void release() {
    std::lock_guard lock(mu_);
    released_ = true;
    cv_.notify_all();
  }

 private:
  std::string address_;
  httplib::Server server_;
  int port_ = 0;
  std::thread thread_;
  std::mutex mu_;
  std::condition_variable cv_;
  // Guarded by mu_ and never reset, so a second release(), such as the destructor's after a test's
  // own, changes nothing.
  bool released_ = false;
};

TEST(HttpClient, SendsMethodHeadersAndBodyAsGivenAndReadsTheAnswer) {
  LoopbackServer peer;
  httplib::Request seen;
  peer.server().Post("/echo", [&](const httplib::Request& req, httplib::Response& res) {
    seen = req;
    res.status = 201;
    res.set_header("X-Answer", "yes");
    res.set_content("{\"ok\":true}", "application/json");
  });
  Client client;
  Request request;
  request.method = "POST";
  request.url = peer.url("/echo");
  request.headers = {{"X-One", "1"}, {"Content-Type", "application/json"}};
  // Ten bytes including a raw newline and a 0x01 byte, so the comparison on the server side shows
  // that the body is passed on unaltered; the Content-Length check below expects the same 10.
  request.body = std::string("{\"a\":\"\n\x01\"}", 10);
  auto response = client.send(request);
  ASSERT_TRUE(response) << response.error().text();
  EXPECT_EQ(response->status, 201);
  EXPECT_EQ(response->reason, "Created");
  EXPECT_EQ(response->statusText(), "201 Created");
  EXPECT_EQ(response->body, "{\"ok\":true}");
  // The lower-case name also checks that the lookup ignores case, as the server set "X-Answer".
  EXPECT_EQ(findHeader(response->headers, "x-answer"), "yes");
  EXPECT_FALSE(response->bodyError);

  EXPECT_EQ(seen.method, "POST");
  EXPECT_EQ(seen.body, request.body);
  EXPECT_EQ(seen.get_header_value("X-One"), "1");
  EXPECT_EQ(seen.get_header_value("Content-Type"), "application/json");
  // Nothing curl would add on its own.
  EXPECT_FALSE(seen.has_header("Accept"));
  EXPECT_FALSE(seen.has_header("Expect"));
  EXPECT_EQ(seen.get_header_value("Content-Length"), "10");
}

TEST(HttpClient, GetSendsNoBodyAndOtherMethodsSendAnEmptyOne) {
  LoopbackServer peer;
  std::vector<std::string> lines;
  auto record = [&](const httplib::Request& req, httplib::Response& res) {
    // A missing Content-Length reads as an empty string, which keeps "no header" apart from "0":
    // GET gives "GET /x" and two blanks, POST gives "POST /x 0 ".
    lines.push_back(req.method + " " + req.path + " " + req.get_header_value("Content-Length") +
                    " " + req.body);
    res.status = 204;
  };
  peer.server().Get("/x", record);
  peer.server().Post("/x", record);
  peer.server().Delete("/x", record);
  Client client;
  for (const char* method : {"GET", "POST", "DELETE"}) {
    auto response = client.send(makeRequest(method, peer.url("/x")));
    ASSERT_TRUE(response) << response.error().text();
    EXPECT_EQ(response->status, 204);
    EXPECT_EQ(response->statusText(), "204 No Content");
  }
  EXPECT_EQ(lines, (std::vector<std::string>{"GET /x  ", "POST /x 0 ", "DELETE /x 0 "}));
}

TEST(HttpClient, SendsThePathAsGivenWithDotSegments) {
  LoopbackServer peer;
  std::string target;
  // The pattern accepts whatever path arrives, and the raw request target is recorded because a
  // decoded path would hide a changed "%2F".
  peer.server().Get(".*",
                    [&](const httplib::Request& req, httplib::Response&) { target = req.target; });
  auto response = Client().send(makeRequest("GET", peer.url("/a/../b/./c%2Fd?q=1")));
  ASSERT_TRUE(response) << response.error().text();
  EXPECT_EQ(target, "/a/../b/./c%2Fd?q=1");
}

TEST(HttpClient, IgnoresTheEnvironmentsProxy) {
  LoopbackServer peer;
  peer.server().Get("/", [](const httplib::Request&, httplib::Response& res) {
    res.set_content("direct", "text/plain");
  });
  // A client that obeyed these variables would go to port 9 on loopback, where no proxy is
  // expected, and not get "direct" back.
  talvane::testing::setEnvironment("http_proxy", "http://127.0.0.1:9");
  talvane::testing::setEnvironment("HTTP_PROXY", "http://127.0.0.1:9");
  auto response = Client().send(makeRequest("GET", peer.url("/")));
  // Unset before the first ASSERT, which returns from the test on failure and would leave the
  // variables set for later tests in the process.
  talvane::testing::unsetEnvironment("http_proxy");
  talvane::testing::unsetEnvironment("HTTP_PROXY");
  ASSERT_TRUE(response) << response.error().text();
  EXPECT_EQ(response->body, "direct");
}

TEST(HttpClient, FollowsUpToTenRedirects) {
  LoopbackServer peer;
  // The number in the path is the count of redirects still to come: /hop/10 takes exactly ten to
  // reach /hop/0, and /hop/11 needs one more than allowed.
  peer.server().Get(R"(/hop/(\d+))", [&](const httplib::Request& req, httplib::Response& res) {
    const int n = std::stoi(req.matches[1]);
    if (n == 0) {
      res.set_content("arrived", "text/plain");
      return;
    }
    res.set_redirect("/hop/" + std::to_string(n - 1));
  });
  Client client;
  auto ten = client.send(makeRequest("GET", peer.url("/hop/10")));
  ASSERT_TRUE(ten) << ten.error().text();
  EXPECT_EQ(ten->status, 200);
  EXPECT_EQ(ten->body, "arrived");
  EXPECT_EQ(ten->effectiveUrl, peer.url("/hop/0"));
  // The headers must come from the final answer alone; each hop before it carried a Location.
  EXPECT_FALSE(findHeader(ten->headers, "Location"));

  auto eleven = client.send(makeRequest("GET", peer.url("/hop/11")));
  ASSERT_FALSE(eleven);
  // The error names the address first asked for, not the hop where the client gave up.
  EXPECT_TRUE(eleven.error().text().starts_with("Get \"" + peer.url("/hop/11") + "\": "))
      << eleven.error().text();
}

TEST(HttpClient, RedirectsStayWithinTheOriginAndChangeTheMethodAsCurlDoes) {
  LoopbackServer peer;
  LoopbackServer other("127.0.0.2");
  // Both servers append here, so a request that reached the other origin would show up as an extra
  // entry.
  std::vector<std::string> arrived;
  const auto record = [&](const httplib::Request& req, httplib::Response& res) {
    arrived.push_back(req.method + " " + req.path + " [" + req.body + "] " +
                      req.get_header_value("Content-Length"));
    // The request's own headers tell /start which status and Location to answer, so one handler
    // serves every case. Other paths answer 200.
    if (req.path == "/start") {
      res.status = std::stoi(req.get_header_value("X-Status"));
      res.set_header("Location", req.get_header_value("X-Location"));
    }
  };
  for (auto* server : {&peer.server(), &other.server()}) {
    server->Get(".*", record);
    server->Post(".*", record);
    server->Put(".*", record);
  }
  struct Case {
    const char* method;
    int status;
    std::string location;
    std::vector<std::string> arrived;  // at the first server; none may reach the other
    std::string refused;               // part of the error; empty: the redirect was followed
  };
  const std::string start = "[secret=1] 8";
  const std::string elsewhere = other.url("/catch");
  const std::string port = other.url("").substr(other.url("").rfind(':'));  // ":52557"
  // Same host as the first server but the second one's port, so the origins differ in the port
  // alone.
  const std::string otherPort = "http://127.0.0.1" + port;
  const Case cases[] = {
      {"POST", 307, "/next", {"POST /start " + start, "POST /next " + start}, ""},
      {"POST", 308, peer.url("/next"), {"POST /start " + start, "POST /next " + start}, ""},
      {"PUT", 302, "/next", {"PUT /start " + start, "PUT /next " + start}, ""},
      {"POST", 302, "/next", {"POST /start " + start, "GET /next [] "}, ""},
      {"POST", 301, "/next", {"POST /start " + start, "GET /next [] "}, ""},
      {"PUT", 303, "/next", {"PUT /start " + start, "GET /next [] "}, ""},
      {"POST",
       307,
       elsewhere,
       {"POST /start " + start},
       "redirect to \"" + elsewhere + "\" refused: another origin than " + peer.url("")},
      {"POST",
       307,
       "//127.0.0.2" + port + "/catch",
       {"POST /start " + start},
       "redirect to \"" + elsewhere + "\" refused"},
      {"POST", 307, otherPort + "/catch", {"POST /start " + start}, "refused"},
      {"GET", 302, "ftp://127.0.0.1/x", {"GET /start [] "}, "refused"},
  };
  // Gives the method as error texts spell it: "POST" becomes "Post".
  const auto operation = [](std::string method) {
    for (std::size_t i = 1; i < method.size(); ++i)
      method[i] = static_cast<char>(std::tolower(method[i]));
    return method;
  };
  Client client;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.method) + " " + std::to_string(c.status) + " " + c.location);
    arrived.clear();
    Request request = makeRequest(c.method, peer.url("/start"));
    request.headers = {{"X-Status", std::to_string(c.status)}, {"X-Location", c.location}};
    if (std::string_view(c.method) != "GET") {
      request.body = "secret=1";
      // Set by hand so that the cases ending in GET prove it is dropped with the body; a leftover
      // "8" would announce bytes that never come.
      request.headers.push_back({"Content-Length", "8"});
    }
    auto response = client.send(request);
    if (c.refused.empty()) {
      ASSERT_TRUE(response) << response.error().text();
      EXPECT_EQ(response->status, 200);
      EXPECT_EQ(response->effectiveUrl, peer.url("/next"));
    } else {
      ASSERT_FALSE(response);
      // The "redirect to" part tells a refusal apart from an attempted connection that failed,
      // which matters where nothing may be listening at the target.
      EXPECT_TRUE(response.error().text().starts_with(operation(c.method) + " \"" + request.url +
                                                      "\": redirect to "))
          << response.error().text();
      EXPECT_NE(response.error().text().find(c.refused), std::string::npos)
          << response.error().text();
    }
    // Checked for refused cases too: the one entry for /start shows that neither the body nor a
    // bare request went further.
    EXPECT_EQ(arrived, c.arrived);
  }
}

TEST(HttpClient, ATimeOutWhileAwaitingHeadersIsATimeoutError) {
  LoopbackServer peer;
  peer.server().Get("/slow", [&](const httplib::Request&, httplib::Response& res) {
    peer.hold();
    res.set_content("late", "text/plain");
  });
  const auto start = std::chrono::steady_clock::now();
  auto response = Client().send(makeRequest("GET", peer.url("/slow"), 300ms));
  const auto elapsed = std::chrono::steady_clock::now() - start;
  peer.release();
  ASSERT_FALSE(response);
  EXPECT_TRUE(response.error().is(kTimeout));
  EXPECT_EQ(response.error().text(),
            "Get \"" + peer.url("/slow") +
                "\": context deadline exceeded (Client.Timeout exceeded while awaiting headers)");
  // One second of slack over the 300 ms limit, yet well below the 5 seconds of hold(), so the
  // client's own limit must have ended the wait.
  EXPECT_LT(elapsed, 1300ms);
}

TEST(HttpClient, ATimeOutWhileReadingTheBodyKeepsTheStatus) {
  LoopbackServer peer;
  peer.server().Get("/trickle", [&](const httplib::Request&, httplib::Response& res) {
    // The headers and the first four bytes go out before the handler blocks, so the limit expires
    // while the body is being read. That is why send() succeeds here and the time-out is found in
    // bodyError.
    res.set_chunked_content_provider("text/plain", [&](size_t, httplib::DataSink& sink) {
      sink.write("part", 4);
      peer.hold();
      sink.done();
      return true;
    });
  });
  auto response = Client().send(makeRequest("GET", peer.url("/trickle"), 300ms));
  peer.release();
  ASSERT_TRUE(response) << response.error().text();
  EXPECT_EQ(response->status, 200);
  ASSERT_TRUE(response->bodyError);
  EXPECT_TRUE(response->bodyError->is(kTimeout));
  EXPECT_NE(response->bodyError->text().find("context deadline exceeded"), std::string::npos);
}

TEST(HttpClient, ALongerBodyThanAllowedFailsTheRead) {
  LoopbackServer peer;
  peer.server().Get("/big", [](const httplib::Request&, httplib::Response& res) {
    res.set_content(std::string(4096, 'x'), "text/plain");
  });
  Request request = makeRequest("GET", peer.url("/big"));
  // The 4096-byte answer exceeds this limit after its headers have arrived, so the failure belongs
  // in bodyError and not in the result itself.
  request.maxBodyBytes = 1000;
  auto response = Client().send(request);
  ASSERT_TRUE(response) << response.error().text();
  ASSERT_TRUE(response->bodyError);
  EXPECT_EQ(response->bodyError->text(), "response body longer than 1000 bytes");
}

TEST(HttpClient, UnreachableAndMalformedAddressesFailWithTheAddress) {
  Client client;
  // Nothing is expected to listen on port 1, so the connection is refused at once, which must not
  // be reported as a time-out.
  auto refused = client.send(makeRequest("POST", "http://127.0.0.1:1/x"));
  ASSERT_FALSE(refused);
  EXPECT_TRUE(refused.error().text().starts_with("Post \"http://127.0.0.1:1/x\": "));
  EXPECT_FALSE(refused.error().is(kTimeout));

  auto negative = client.send(makeRequest("GET", "https://host:-1/x"));
  ASSERT_FALSE(negative);
  // The parser's own error is nested behind the usual method and address prefix.
  EXPECT_TRUE(negative.error().text().starts_with("Get \"https://host:-1/x\": parse "))
      << negative.error().text();
  auto scheme = client.send(makeRequest("GET", "ftp://127.0.0.1/x"));
  ASSERT_FALSE(scheme);
}

TEST(HttpUrl, ParsesPartsAndRejectsBadAddresses) {
  auto url = parseUrl("https://[::1]:8443/a%2Fb/c?x=1");
  ASSERT_TRUE(url) << url.error().text();
  EXPECT_EQ(url->scheme, "https");
  EXPECT_EQ(url->host, "[::1]");
  EXPECT_EQ(url->port, "8443");
  // "%2F" must stay encoded, as decoding it would split one segment into two.
  EXPECT_EQ(url->path, "/a%2Fb/c");
  EXPECT_EQ(url->query, "x=1");
  EXPECT_EQ(parseUrl("http://h")->path, "/");
  // In turn: a negative port, no scheme, no host, and a raw blank in the path.
  for (const char* bad : {"https://h:-1/x", "no scheme", "https://", "https://h/a b"}) {
    auto r = parseUrl(bad);
    ASSERT_FALSE(r) << bad;
    EXPECT_TRUE(r.error().text().starts_with(std::string("parse \"") + bad + "\": "));
  }
}

TEST(HttpEscape, PathSegmentsAndQueryComponentsKeepDifferentSets) {
  struct Case {
    std::string_view in, segment, query;
  };
  // The sets differ for "$&+:=@", which a path segment keeps, and for the blank, which becomes
  // "%20" in a path and "+" in a query. Encoding works byte by byte, so the two UTF-8 bytes of one
  // letter give "%C3%B6". The NUL row needs its explicit length, because a view built from the
  // literal alone would end at the first byte and be empty.
  const Case cases[] = {
      {"abcXYZ019-._~", "abcXYZ019-._~", "abcXYZ019-._~"},
      {"$&+:=@", "$&+:=@", "%24%26%2B%3A%3D%40"},
      {"a/b?c#d%e;f,g h", "a%2Fb%3Fc%23d%25e%3Bf%2Cg%20h", "a%2Fb%3Fc%23d%25e%3Bf%2Cg+h"},
      {"J\xc3\xb6rg", "J%C3%B6rg", "J%C3%B6rg"},
      {std::string_view("\0\x7f", 2), "%00%7F", "%00%7F"},
      {"", "", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(escapePathSegment(c.in), c.segment) << c.in;
    EXPECT_EQ(escapeQueryComponent(c.in), c.query) << c.in;
  }
  // Listed out of order on purpose of the check: "grant_type" must come out before "scope".
  EXPECT_EQ(encodeForm({{"scope", {"a b"}}, {"grant_type", {"client_credentials"}}}),
            "grant_type=client_credentials&scope=a+b");
  EXPECT_EQ(encodeForm({}), "");
}

TEST(HttpReason, StandardPhrases) {
  EXPECT_EQ(reasonPhrase(200), "OK");
  EXPECT_EQ(reasonPhrase(401), "Unauthorized");
  EXPECT_EQ(reasonPhrase(418), "I'm a teapot");
  EXPECT_EQ(reasonPhrase(511), "Network Authentication Required");
  // A code without a standard phrase gives an empty text, even inside the 2xx range.
  EXPECT_EQ(reasonPhrase(299), "");
  EXPECT_EQ(reasonPhrase(0), "");
}

}  // namespace
}  // namespace talvane::http
