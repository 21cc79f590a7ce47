#include "cli/auth_load.hpp"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <mutex>
#include <thread>

#include "backend/radius/radius_operations.hpp"

namespace talvane::cli {
namespace {

using Clock = std::chrono::steady_clock;

double millisecondsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// What one worker saw; merged once it is done.
struct WorkerTally {
  std::vector<double> latenciesMs;
  std::map<std::string, std::int64_t> answers;
  std::int64_t unanswered = 0;
  std::string error;
};

}  // namespace

Latencies percentiles(std::vector<double> latenciesMs) {
  if (latenciesMs.empty()) return {};
  std::ranges::sort(latenciesMs);
  const auto rank = [&latenciesMs](double fraction) {
    const auto n = static_cast<double>(latenciesMs.size());
    const auto index = static_cast<std::size_t>(std::max(1.0, std::ceil(fraction * n))) - 1;
    return latenciesMs[index];
  };
  return {rank(0.50), rank(0.90), rank(0.99), latenciesMs.back()};
}

LoadReport runAuthLoad(const LoadPlan& plan) {
  const std::int64_t workers = std::clamp<std::int64_t>(plan.parallel, 1, plan.count);
  std::atomic<std::int64_t> next{0};
  std::atomic<bool> timeUp{false};
  std::vector<WorkerTally> tallies(static_cast<std::size_t>(workers));
  const Clock::time_point start = Clock::now();
  const Clock::time_point deadline = start + plan.timeLimit;

  const auto work = [&](WorkerTally& tally) {
    // Each worker has its own operations: no challenge memory is shared.
    RadiusOperations radius;
    while (next.fetch_add(1) < plan.count) {
      const Clock::time_point sent = Clock::now();
      if (sent >= deadline) {
        timeUp = true;
        next.fetch_sub(1);
        return;
      }
      auto answer = radius.Auth(plan.form);
      const double latency = millisecondsSince(sent);
      if (answer) {
        tally.latenciesMs.push_back(latency);
        ++tally.answers[answer->Response];
      } else {
        ++tally.unanswered;
        if (tally.error.empty()) tally.error = answer.error().text();
      }
    }
  };
  {
    std::vector<std::jthread> threads;
    for (auto& tally : tallies) threads.emplace_back(work, std::ref(tally));
  }

  LoadReport report;
  report.Requests = plan.count;
  report.Parallel = workers;
  report.ElapsedS = millisecondsSince(start) / 1000;
  report.TimeLimitReached = timeUp;
  std::vector<double> latencies;
  for (auto& tally : tallies) {
    latencies.insert(latencies.end(), tally.latenciesMs.begin(), tally.latenciesMs.end());
    for (const auto& [type, n] : tally.answers) report.Answers[type] += n;
    report.Unanswered += tally.unanswered;
    if (report.Error.empty()) report.Error = tally.error;
  }
  report.Sent = static_cast<std::int64_t>(latencies.size()) + report.Unanswered;
  if (report.ElapsedS > 0) report.RatePerS = static_cast<double>(report.Sent) / report.ElapsedS;
  report.LatencyMs = percentiles(std::move(latencies));
  return report;
}

}  // namespace talvane::cli
