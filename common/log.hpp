// The process's two loggers:
//  - the standard logger: one line per message on standard error, prefixed with
//    the local "YYYY/MM/DD HH:MM:SS ";
//  - a structured logger with levels whose default threshold (Info) hides
//    debug records.
// Never pass a secret to either of them.
#pragma once

#include <fmt/format.h>

#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>

namespace talvane::log {

// Where finished lines go (standard error unless a test captures them).
using Sink = std::function<void(std::string_view line)>;

// Writes one standard-logger line: prefix + message + line feed.
void print(std::string_view message);

template <class... Args>
void printf(fmt::format_string<Args...> format, Args&&... args) {
  print(fmt::format(format, std::forward<Args>(args)...));
}

enum class Level { Debug = -4, Info = 0, Warn = 4, Error = 8 };

using Field = std::pair<std::string_view, std::string>;

// Records as "time=... level=DEBUG msg=\"...\" key=value ...".
class Logger {
 public:
  explicit Logger(Level threshold = Level::Info) : threshold_(threshold) {}

  bool enabled(Level level) const { return level >= threshold_; }
  void setThreshold(Level level) { threshold_ = level; }
  void log(Level level, std::string_view message, std::initializer_list<Field> fields = {}) const;
  void debug(std::string_view message, std::initializer_list<Field> fields = {}) const {
    log(Level::Debug, message, fields);
  }
  void info(std::string_view message, std::initializer_list<Field> fields = {}) const {
    log(Level::Info, message, fields);
  }

 private:
  Level threshold_;
};

// The process-wide default structured logger (threshold Info).
Logger& defaultLogger();

// Replaces the sink of both loggers until destroyed (tests read log lines).
class ScopedCapture {
 public:
  explicit ScopedCapture(Sink sink);
  ~ScopedCapture();
  ScopedCapture(const ScopedCapture&) = delete;
  ScopedCapture& operator=(const ScopedCapture&) = delete;

 private:
  Sink previous_;
};

}  // namespace talvane::log
