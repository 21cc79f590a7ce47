#include "bench/bench_support.hpp"

#include <fmt/format.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <system_error>

namespace talvane::bench {

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

void runRotated(int round, std::span<const std::function<void()>> steps,
                const std::string& failure) {
  for (std::size_t step = 0; step < steps.size() && failure.empty(); ++step) {
    steps[(round + step) % steps.size()]();
  }
}

ScratchFolder::ScratchFolder(std::string_view name)
    : path_(std::filesystem::temp_directory_path() /
            fmt::format("talvane-{}-bench-{}", name, ::getpid())) {
  std::filesystem::create_directories(path_);
}

ScratchFolder::~ScratchFolder() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

std::expected<std::unique_ptr<testing::FreeRadiusServer>, std::string> startServerForRadclient(
    const std::string& secret) {
  if (std::system("command -v radclient >/dev/null 2>&1") != 0) {
    return std::unexpected("radclient not installed (Debian package freeradius-utils)");
  }
  testing::FreeRadiusServer::Options options;
  options.debugLog = false;
  auto server = testing::FreeRadiusServer::start(secret, testing::kLabPolicy, options);
  if (!server) return std::unexpected(server.error().text());
  return std::move(*server);
}

}  // namespace talvane::bench
