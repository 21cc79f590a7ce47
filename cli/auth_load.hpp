// A load of Access-Requests: N requests, P at a time, as radclient -c N -p P
// sends them; each answer's latency, and the rate over the whole run.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "backend/radius/models.hpp"
#include "common/json.hpp"

namespace talvane::cli {

inline constexpr std::int64_t kMaxLoadCount = 1'000'000;
inline constexpr std::int64_t kMaxLoadParallel = 256;

struct LoadPlan {
  AuthRequestForm form;  // sent as it is by every request
  std::int64_t count = 1;
  std::int64_t parallel = 1;
  // No request starts after this; those under way end within their time-outs.
  std::chrono::seconds timeLimit{600};
};

// Nearest-rank percentiles of the answered requests' latencies, in milliseconds.
struct Latencies {
  double P50 = 0;
  double P90 = 0;
  double P99 = 0;
  double Max = 0;
};

template <class Fields>
void describe(Latencies& r, Fields& f) {
  f("p50", r.P50);
  f("p90", r.P90);
  f("p99", r.P99);
  f("max", r.Max);
}

// All zero for no latencies.
Latencies percentiles(std::vector<double> latenciesMs);

struct LoadReport {
  std::string Server;
  std::int64_t Requests = 0;  // asked for
  std::int64_t Parallel = 0;
  std::int64_t Sent = 0;  // fewer than asked for when the time limit ended the run
  std::map<std::string, std::int64_t> Answers;  // by answer type
  std::int64_t Unanswered = 0;
  std::string Error;  // the error of one unanswered request, "" when all were answered
  double ElapsedS = 0;
  double RatePerS = 0;  // requests ended per second of the run
  Latencies LatencyMs;  // of the answered requests
  bool TimeLimitReached = false;
};

template <class Fields>
void describe(LoadReport& r, Fields& f) {
  f("server", r.Server);
  f("requests", r.Requests);
  f("parallel", r.Parallel);
  f("sent", r.Sent);
  f("answers", r.Answers);
  f("unanswered", r.Unanswered);
  f("error", r.Error);
  f("elapsedS", r.ElapsedS);
  f("ratePerS", r.RatePerS);
  f("latencyMs", r.LatencyMs);
  f("timeLimitReached", r.TimeLimitReached);
}

LoadReport runAuthLoad(const LoadPlan& plan);

}  // namespace talvane::cli
