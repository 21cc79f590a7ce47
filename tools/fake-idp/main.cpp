// The loopback fake IdP appliance as a process, for the page's browser tests
// and the window test. It serves HTTPS with a certificate from a test CA made
// at start, checks every request's signature, and prints one line per
// received request so a test can compare what was signed:
//
//   listening on https://127.0.0.1:PORT
//   ca FILE
//   received {"method":...,"path":...,"body":...,"stringToSign":...,"problems":[...]}
//
// A request whose user ID is "slow" is answered after 30 seconds; the factors
// endpoint answers an empty message and two factors; every other request
// answers status "success" and a message naming the method and path. Serves
// until its standard input closes.
//
//   talvane-fake-idp --app-id ID --app-key-hex HEX
#include <cstdio>
#include <iostream>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "idpsdk/testing/fake_appliance.hpp"

namespace {

using talvane::testkit::Received;
using talvane::testkit::Reply;

Reply answer(const Received& r) {
  Reply reply;
  if (r.path.ends_with("/users/slow") || r.path.find("/users/slow/") != std::string::npos ||
      r.body.find("\"user_id\":\"slow\"") != std::string::npos) {
    reply.delay = std::chrono::seconds(30);
  }
  if (r.path.ends_with("/factors")) {
    reply.body =
        nlohmann::json{{"status", "success"},
                       {"message", ""},
                       {"factors",
                        {{{"type", "otp"}, {"id", "f-1"}, {"value", "Authenticator"}},
                         {{"type", "push"}, {"id", "f-2"}, {"capabilities", {"approve", "deny"}}}}}}
            .dump();
  } else {
    reply.body = nlohmann::json{{"status", "success"}, {"message", r.method + " " + r.path}}.dump();
  }
  return reply;
}

}  // namespace

int main(int argc, char** argv) {
  std::string appID;
  std::string appKeyHex;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string_view flag = argv[i];
    if (flag == "--app-id") {
      appID = argv[i + 1];
    } else if (flag == "--app-key-hex") {
      appKeyHex = argv[i + 1];
    }
  }
  if (appID.empty() || appKeyHex.empty()) {
    std::fprintf(stderr, "usage: talvane-fake-idp --app-id ID --app-key-hex HEX\n");
    return 2;
  }
  talvane::testkit::FakeAppliance fake(appID, appKeyHex);
  std::mutex out;
  fake.setScript([&out](const Received& r) {
    const nlohmann::json line = {{"method", r.method},
                                 {"path", r.path},
                                 {"body", r.body},
                                 {"stringToSign", r.stringToSign},
                                 {"problems", r.problems}};
    {
      std::lock_guard lock(out);
      std::printf("received %s\n", line.dump().c_str());
      std::fflush(stdout);
    }
    return answer(r);
  });
  std::printf("listening on %s\nca %s\n", fake.baseURL().c_str(), fake.caFile().c_str());
  std::fflush(stdout);
  std::string line;
  while (std::getline(std::cin, line)) {
  }
  return 0;
}
