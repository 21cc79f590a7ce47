// Cost of encoding a typical Access-Request and decoding a typical
// Access-Accept, each beside the MD5 computations it cannot avoid: two for a
// request with a password of one block (request authenticator, PAP block),
// one for an answer (Response Authenticator). Each benchmark times the
// operation and its floor in alternating slices of a few dozen calls, so that
// a spell of other work on the host slows both sides of a pair alike; every
// repetition gives a ratio. Prints each row as a "row:" line: the medians of
// repetitions run in random order, the ratio being the repetitions' median
// ratio.
#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench/radius_samples.hpp"
#include "radiuslib/dictionary/default.hpp"
#include "radiuslib/packet/decode.hpp"
#include "radiuslib/packet/encode.hpp"

namespace {

using namespace talvane::radius;

using talvane::bench::acceptFor;
using talvane::bench::typicalRequest;
constexpr std::string_view kSecret = talvane::bench::kRadiusSecret;

using Clock = std::chrono::steady_clock;

// Calls per slice: enough that reading the clock costs nothing measurable,
// few enough that both slices of a pair run within some tens of microseconds.
constexpr int kSlice = 64;

// Times `operation` and `floor` in alternating slices and reports each one's
// time per call ("ns", "floor_ns") and their ratio as counters. Which one goes
// first alternates too, so that neither always runs on the other's caches.
template <class Operation, class Floor>
void paired(benchmark::State& state, Operation operation, Floor floor) {
  const auto slice = [](auto& call) {
    const auto start = Clock::now();
    for (int i = 0; i < kSlice; ++i) call();
    return Clock::now() - start;
  };
  Clock::duration operationTime{};
  Clock::duration floorTime{};
  bool floorFirst = false;
  for (auto _ : state) {
    if (floorFirst) floorTime += slice(floor);
    operationTime += slice(operation);
    if (!floorFirst) floorTime += slice(floor);
    floorFirst = !floorFirst;
  }
  const double calls = static_cast<double>(state.iterations()) * kSlice;
  const auto nanoseconds = [](Clock::duration d) {
    return std::chrono::duration<double, std::nano>(d).count();
  };
  state.counters["ns"] = nanoseconds(operationTime) / calls;
  state.counters["floor_ns"] = nanoseconds(floorTime) / calls;
  state.counters["ratio"] = nanoseconds(operationTime) / nanoseconds(floorTime);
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

void EncodeRequest(benchmark::State& state) {
  Packet request = typicalRequest();
  Md5Floor md5;
  std::array<unsigned char, 16> random{1, 2, 3};
  paired(
      state,
      [&request] {
        auto datagram = packet::EncodeRequest(request, kSecret);
        benchmark::DoNotOptimize(datagram);
      },
      [&md5, &random] {
        auto authenticator = md5.digest(kSecret, random.data(), random.size());
        auto block = md5.digest(kSecret, authenticator.data(), authenticator.size());
        benchmark::DoNotOptimize(block);
        random[0] = block[0];
      });
}
BENCHMARK(EncodeRequest);

void decodeAccept(benchmark::State& state, bool vendorLimits) {
  Packet request = typicalRequest();
  const Octets answer = acceptFor(request, vendorLimits);
  const DictionaryPtr dictionary = DefaultDictionary();
  if (auto response = packet::DecodeResponse(answer, kSecret, request, dictionary); !response) {
    state.SkipWithError(response.error().text().c_str());
    return;
  }
  // The Response Authenticator: one MD5 over as many octets as the answer
  // (request authenticator in place) and the secret.
  Octets floorInput = answer;
  floorInput.insert(floorInput.end(), kSecret.begin(), kSecret.end());
  Md5Floor md5;
  paired(
      state,
      [&] {
        auto response = packet::DecodeResponse(answer, kSecret, request, dictionary);
        benchmark::DoNotOptimize(response);
      },
      [&md5, &floorInput] {
        auto digest = md5.digest({}, floorInput.data(), floorInput.size());
        benchmark::DoNotOptimize(digest);
      });
}

void DecodeResponse(benchmark::State& state) { decodeAccept(state, false); }
void DecodeResponseWithVendorAttributes(benchmark::State& state) { decodeAccept(state, true); }
BENCHMARK(DecodeResponse);
BENCHMARK(DecodeResponseWithVendorAttributes);

// Keeps each benchmark's counters for the rows.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  struct Row {
    double nanoseconds;
    double floorNanoseconds;
    double ratio;
  };

  // With repetitions, their median (reported after the runs) stands for the
  // benchmark.
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
      if ((run.run_type == Run::RT_Iteration || median) && !run.error_occurred &&
          run.counters.contains("ratio")) {
        rows[run.run_name.str()] = {run.counters.at("ns"), run.counters.at("floor_ns"),
                                    run.counters.at("ratio")};
        if (median) repetitions = run.repetitions;
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, Row> rows;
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
    const auto found = reporter.rows.find(c.name);
    if (found == reporter.rows.end()) continue;
    const auto& [nanoseconds, floorNanoseconds, ratio] = found->second;
    std::printf(
        "row: %s | %s | %.0f ns vs MD5 floor %.0f ns | %.2fx | <= %.1fx | %s | medians of %lld "
        "repetitions in random order, each timing both in alternating slices\n",
        c.name, c.measure, nanoseconds, floorNanoseconds, ratio, c.goal,
        ratio <= c.goal ? "MET" : "MISSED", static_cast<long long>(reporter.repetitions));
  }
  return 0;
}
