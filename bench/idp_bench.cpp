// ValidateUser per request against the fake appliance on loopback (HTTPS, its
// test CA named as the preset's private CA), through the bridge's worker pool
// as the window calls it, against the anchor: a fresh curl connection per
// request to the same fake, posting the same body, with the system's trust
// store and the test CA (curl reads the whole bundle for each, as any fresh
// client does). The two alternate; each round gives a time per request for
// each, and the ratio is the median of the rounds' ratios.
//
//   idp_bench [ROUNDS [REQUESTS]]     (defaults 15 and 40)
//
// Prints a "row:" line with the ratio and the verdict against the goal (at
// most 1.2x), or "idp: skipped: WHY".
#include <curl/curl.h>
#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "backend/app.hpp"
#include "bench/bench_support.hpp"
#include "bridge/bridge.hpp"
#include "idpsdk/testing/access_for_fake.hpp"
#include "idpsdk/testing/fake_appliance.hpp"

namespace {

using talvane::bench::Clock;
using talvane::bench::median;
constexpr double kGoal = 1.2;
constexpr const char* kBody = R"({"user_id":"alice","type":"user_id"})";

double oursPerRequest(const talvane::bridge::Bridge& bridge, const std::string& arguments,
                      int requests, std::string& failure) {
  const auto start = Clock::now();
  for (int i = 0; i < requests && failure.empty(); ++i) {
    auto result = bridge.callAndWait("ValidateUser", arguments);
    if (!result) failure = result.error();
  }
  return std::chrono::duration<double, std::micro>(Clock::now() - start).count() / requests;
}

std::size_t discard(char*, std::size_t size, std::size_t count, void*) { return size * count; }

double curlPerRequest(const std::string& url, const std::string& caBundle, int requests,
                      std::string& failure) {
  const auto start = Clock::now();
  for (int i = 0; i < requests && failure.empty(); ++i) {
    CURL* easy = curl_easy_init();
    curl_slist* headers = curl_slist_append(nullptr, "Content-Type: application/json");
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy, CURLOPT_POSTFIELDS, kBody);
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(easy, CURLOPT_CAINFO, caBundle.c_str());
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, discard);
    const CURLcode code = curl_easy_perform(easy);
    long status = 0;
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
    if (code != CURLE_OK || status != 200) {
      failure = fmt::format("curl: {} (status {})", curl_easy_strerror(code), status);
    }
    curl_slist_free_all(headers);
    curl_easy_cleanup(easy);
  }
  return std::chrono::duration<double, std::micro>(Clock::now() - start).count() / requests;
}

// The system's bundle (curl's built-in one) followed by the test CA.
std::string combinedBundle(const std::filesystem::path& home, const std::string& testCa,
                           std::string& failure) {
  CURL* probe = curl_easy_init();
  char* system = nullptr;
  curl_easy_getinfo(probe, CURLINFO_CAINFO, &system);
  const std::string systemFile = system != nullptr ? system : "";
  curl_easy_cleanup(probe);
  std::ifstream bundle(systemFile);
  if (systemFile.empty() || !bundle) {
    failure = "no system trust store";
    return {};
  }
  const auto path = home / "bundle.pem";
  std::ofstream out(path);
  out << bundle.rdbuf() << std::ifstream(testCa).rdbuf();
  return path.string();
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;
  const int requests = argc > 2 ? std::max(1, std::atoi(argv[2])) : 40;
  curl_global_init(CURL_GLOBAL_DEFAULT);
  talvane::testkit::FakeAppliance fake(talvane::testkit::kFakeAppID, talvane::testkit::kFakeAppKey);
  const talvane::bench::ScratchFolder home("idp");
  std::string failure;
  const std::string bundle = combinedBundle(home.path(), fake.caFile(), failure);
  if (!failure.empty()) {
    std::printf("idp: skipped: %s\n", failure.c_str());
    return 0;
  }

  talvane::App app(home.path() / "configurations.json");
  talvane::bridge::Bridge bridge;
  talvane::bindOperations(app, bridge);
  const talvane::json::Json form = {
      {"applianceHost", fmt::format("127.0.0.1:{}", fake.port())},
      {"realm", "corp"},
      {"appId", talvane::testkit::kFakeAppID},
      {"appKey", talvane::testkit::kFakeAppKey},
      {"timeout", "5"},
      {"username", "alice"},
      {"caFile", fake.caFile()},
  };
  const std::string arguments = talvane::json::Json::array({form}).dump();
  const std::string url = fake.baseURL() + "/corp/api/v1/auth";

  std::vector<double> ours, anchor;
  for (int round = 0; round < rounds && failure.empty(); ++round) {
    const std::function<void()> steps[] = {
        [&] { ours.push_back(oursPerRequest(bridge, arguments, requests, failure)); },
        [&] { anchor.push_back(curlPerRequest(url, bundle, requests, failure)); },
    };
    talvane::bench::runRotated(round, steps, failure);
  }
  if (!failure.empty()) {
    std::printf("idp: failed: %s\n", failure.c_str());
    return 1;
  }
  std::vector<double> ratios;
  for (std::size_t i = 0; i < ours.size(); ++i) ratios.push_back(ours[i] / anchor[i]);
  const double ratio = median(ratios);
  std::printf(
      "row: idp | ValidateUser against the fake appliance through the bridge's workers | %.0f us "
      "vs a fresh curl connection with the system trust store %.0f us | %.2fx | <= %.1fx | %s | "
      "median ratio of %d alternating rounds of %d requests (ratios ranged %.2fx-%.2fx)\n",
      median(ours), median(anchor), ratio, kGoal, ratio <= kGoal ? "MET" : "MISSED", rounds,
      requests, *std::min_element(ratios.begin(), ratios.end()),
      *std::max_element(ratios.begin(), ratios.end()));
  return 0;
}
