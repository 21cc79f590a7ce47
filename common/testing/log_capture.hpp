// Test support: collects what both loggers write while it lives, safe to use
// from the threads of the code under test.
#pragma once

#include <algorithm>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "common/log.hpp"

namespace talvane::testing {

class LogCapture {
 public:
  LogCapture()
      : capture_([this](std::string_view line) {
          std::lock_guard lock(mu_);
          lines_.emplace_back(line);
        }) {}

  // Every line as written, time prefix and line feed included.
  std::vector<std::string> lines() const {
    std::lock_guard lock(mu_);
    return lines_;
  }

  // Standard-logger messages: the lines without their "YYYY/MM/DD HH:MM:SS "
  // prefix and final line feed.
  std::vector<std::string> messages() const {
    constexpr size_t kPrefix = std::string_view("YYYY/MM/DD HH:MM:SS ").size();
    std::vector<std::string> out;
    for (const auto& line : lines()) {
      std::string message = line.substr(std::min(kPrefix, line.size()));
      if (!message.empty() && message.back() == '\n') message.pop_back();
      out.push_back(std::move(message));
    }
    return out;
  }

  // True when some line holds `text`.
  bool contains(std::string_view text) const {
    std::lock_guard lock(mu_);
    return std::ranges::any_of(
        lines_, [text](const std::string& line) { return line.find(text) != std::string::npos; });
  }

  void clear() {
    std::lock_guard lock(mu_);
    lines_.clear();
  }

 private:
  mutable std::mutex mu_;
  std::vector<std::string> lines_;
  log::ScopedCapture capture_;  // last: stops capturing before the lines go
};

}  // namespace talvane::testing
