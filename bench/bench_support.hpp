// What the benchmarks share: the median of their rounds, the rotation of a
// round's steps, a scratch folder of their own, and FreeRADIUS on loopback for
// the rows beside radclient.
#pragma once

#include <chrono>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "backend/radius/testing/freeradius.hpp"

namespace talvane::bench {

using Clock = std::chrono::steady_clock;

double median(std::vector<double> values);

// Runs a round's steps one after another, the round's own step first, so that
// each step leads in turn and a spell of other work on the host falls on all
// alike. Stops once `failure` is set.
void runRotated(int round, std::span<const std::function<void()>> steps,
                const std::string& failure);

// A folder of the benchmark's own in the temporary directory,
// talvane-NAME-bench-PID, removed with all it holds when done with.
class ScratchFolder {
 public:
  explicit ScratchFolder(std::string_view name);
  ~ScratchFolder();
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// FreeRADIUS on loopback with the lab policy, its clients sharing `secret`,
// running as in production: in debug mode its logging would dominate every
// request's time. It is for rows beside radclient, so a missing radclient is
// a reason to skip as much as a server that does not start: the error is why.
std::expected<std::unique_ptr<testing::FreeRadiusServer>, std::string> startServerForRadclient(
    const std::string& secret);

}  // namespace talvane::bench
