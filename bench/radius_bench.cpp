// Cost of encoding a typical Access-Request and decoding a typical
// Access-Accept, each beside the MD5 computations it cannot avoid: two for a
// request with a password of one block (request authenticator, PAP block),
// one for an answer (Response Authenticator). Prints each ratio to that
// floor as a "row:" line: the medians of repetitions run in random order.
#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "radiuslib/dictionary/default.hpp"
#include "radiuslib/packet/access.hpp"
#include "radiuslib/packet/decode.hpp"
#include "radiuslib/packet/encode.hpp"
#include "radiuslib/testing/fake_udp_server.hpp"

namespace {

using namespace talvane::radius;

constexpr std::string_view kSecret = "bench-shared-secret";

// On a shared machine the fastest repetition is the truest: other work
// only ever adds time.
double fastest(const std::vector<double>& times) {
  return *std::min_element(times.begin(), times.end());
}

// The floor: plain OpenSSL MD5 with a reused context and a fetched algorithm.
class Md5Floor {
 public:
  Md5Floor() : context_(EVP_MD_CTX_new()), md5_(EVP_MD_fetch(nullptr, "MD5", nullptr)) {}
  ~Md5Floor() {
    EVP_MD_CTX_free(context_);
    EVP_MD_free(md5_);
  }
  std::array<unsigned char, 16> digest(std::string_view a, const unsigned char* b,
                                       std::size_t bSize) {
    std::array<unsigned char, 16> out{};
    EVP_DigestInit_ex(context_, md5_, nullptr);
    EVP_DigestUpdate(context_, a.data(), a.size());
    EVP_DigestUpdate(context_, b, bSize);
    EVP_DigestFinal_ex(context_, out.data(), nullptr);
    return out;
  }

 private:
  EVP_MD_CTX* context_;
  EVP_MD* md5_;
};

Packet typicalRequest() {
  Packet request = packet::NewAccessRequest("alice@example.com", "c0rrect-h0rse", nullptr);
  (void)request.AddAttributeByName("NAS-IP-Address", "192.0.2.10");
  (void)request.AddAttributeByName("NAS-Port", "7");
  (void)request.AddAttributeByName("Service-Type", "Login-User");
  (void)request.AddAttributeByName("NAS-Identifier", "talvane");
  (void)request.AddAttributeByName("Calling-Station-Id", "02-00-00-00-00-01");
  return request;
}

void EncodeRequest(benchmark::State& state) {
  Packet request = typicalRequest();
  for (auto _ : state) {
    auto datagram = packet::EncodeRequest(request, kSecret);
    benchmark::DoNotOptimize(datagram);
  }
}
BENCHMARK(EncodeRequest)->ComputeStatistics("min", fastest);

void EncodeRequestMd5Floor(benchmark::State& state) {
  Md5Floor md5;
  std::array<unsigned char, 16> random{1, 2, 3};
  for (auto _ : state) {
    auto authenticator = md5.digest(kSecret, random.data(), random.size());
    auto block = md5.digest(kSecret, authenticator.data(), authenticator.size());
    benchmark::DoNotOptimize(block);
    random[0] = block[0];
  }
}
BENCHMARK(EncodeRequestMd5Floor)->ComputeStatistics("min", fastest);

// Encodes the request (fixing its authenticator) and answers it with an
// Access-Accept as a RADIUS test usually gets: Reply-Message, Session-Timeout
// and Class; `vendorLimits` adds two WISPr bandwidth limits, each in a
// Vendor-Specific attribute of its own.
Octets acceptFor(Packet& request, bool vendorLimits) {
  const Octets datagram = packet::EncodeRequest(request, kSecret).value();
  Octets attributes;
  auto append = [&attributes](std::initializer_list<std::uint8_t> octets) {
    attributes.insert(attributes.end(), octets);
  };
  append({18, 16, 'W', 'e', 'l', 'c', 'o', 'm', 'e', ',', ' ', 'a', 'l', 'i', 'c', 'e'});
  append({27, 6, 0, 0, 0x0e, 0x10});
  append({25, 10, 'c', 'l', 'a', 's', 's', '-', '4', '2'});
  if (vendorLimits) {
    append({26, 12, 0, 0, 0x37, 0x2a, 7, 6, 0, 0x0f, 0x42, 0x40});
    append({26, 12, 0, 0, 0x37, 0x2a, 8, 6, 0, 0x4c, 0x4b, 0x40});
  }
  return testkit::signedAnswer(datagram, kAccessAccept, std::move(attributes), kSecret);
}

void decodeAccept(benchmark::State& state, bool vendorLimits) {
  Packet request = typicalRequest();
  const Octets answer = acceptFor(request, vendorLimits);
  const DictionaryPtr dictionary = DefaultDictionary();
  for (auto _ : state) {
    auto response = packet::DecodeResponse(answer, kSecret, request, dictionary);
    if (!response) state.SkipWithError(response.error().text().c_str());
    benchmark::DoNotOptimize(response);
  }
}

void decodeFloor(benchmark::State& state, bool vendorLimits) {
  Packet request = typicalRequest();
  // The Response Authenticator: one MD5 over as many octets as the answer
  // (request authenticator in place) and the secret.
  Octets input = acceptFor(request, vendorLimits);
  input.insert(input.end(), kSecret.begin(), kSecret.end());
  Md5Floor md5;
  for (auto _ : state) {
    auto digest = md5.digest({}, input.data(), input.size());
    benchmark::DoNotOptimize(digest);
  }
}

void DecodeResponse(benchmark::State& state) { decodeAccept(state, false); }
void DecodeResponseMd5Floor(benchmark::State& state) { decodeFloor(state, false); }
void DecodeResponseWithVendorAttributes(benchmark::State& state) { decodeAccept(state, true); }
void DecodeResponseWithVendorAttributesMd5Floor(benchmark::State& state) {
  decodeFloor(state, true);
}
BENCHMARK(DecodeResponse)->ComputeStatistics("min", fastest);
BENCHMARK(DecodeResponseMd5Floor)->ComputeStatistics("min", fastest);
BENCHMARK(DecodeResponseWithVendorAttributes)->ComputeStatistics("min", fastest);
BENCHMARK(DecodeResponseWithVendorAttributesMd5Floor)->ComputeStatistics("min", fastest);

// Keeps each benchmark's CPU time per iteration for the ratios.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  // With repetitions, their median (reported after the runs) stands for the
  // benchmark.
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
      if ((run.run_type == Run::RT_Iteration || median) && !run.error_occurred) {
        times[run.run_name.str()] = run.GetAdjustedCPUTime();
        if (median) repetitions = run.repetitions;
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> times;
  std::int64_t repetitions = 1;
};

}  // namespace

int main(int argc, char** argv) {
  // Without arguments: repetitions in random order, so that a burst of
  // other work does not fall on one benchmark only.
  std::vector<char*> arguments(argv, argv + argc);
  std::string defaults[] = {"--benchmark_repetitions=15",
                            "--benchmark_enable_random_interleaving=true",
                            "--benchmark_report_aggregates_only=true"};
  if (argc == 1) {
    for (auto& d : defaults) arguments.push_back(d.data());
  }
  argc = static_cast<int>(arguments.size());
  argv = arguments.data();
  // The client encodes and decodes on the bridge's worker threads: once a
  // process has started a thread, every shared_ptr count is an atomic
  // operation, so the benchmark pays that price too.
  std::thread([] {}).join();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();

  struct Comparison {
    const char* name;
    const char* measure;
    double goal;
  };
  for (const Comparison c :
       {Comparison{"EncodeRequest", "EncodeRequest of a typical Access-Request", 2.0},
        Comparison{"DecodeResponse", "DecodeResponse of a typical Access-Accept", 1.6},
        Comparison{"DecodeResponseWithVendorAttributes",
                   "DecodeResponse of an Access-Accept with vendor attributes", 2.0}}) {
    const std::string floor = std::string(c.name) + "Md5Floor";
    if (!reporter.times.contains(c.name) || !reporter.times.contains(floor)) continue;
    const double ratio = reporter.times[c.name] / reporter.times[floor];
    std::printf(
        "row: %s | %s | %.0f ns vs MD5 floor %.0f ns | %.2fx | <= %.1fx | %s | medians of %lld "
        "interleaved repetitions\n",
        c.name, c.measure, reporter.times[c.name], reporter.times[floor], ratio, c.goal,
        ratio <= c.goal ? "MET" : "MISSED", static_cast<long long>(reporter.repetitions));
  }
  return 0;
}
