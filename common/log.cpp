#include "common/log.hpp"

#include <cstdio>
#include <ctime>
#include <mutex>

#include "common/quote.hpp"

namespace talvane::log {
namespace {

std::mutex sinkMu;
Sink currentSink;  // empty: standard error

void emit(std::string_view line) {
  std::lock_guard lock(sinkMu);
  if (currentSink) {
    currentSink(line);
    return;
  }
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

std::string_view levelName(Level level) {
  switch (level) {
    case Level::Debug:
      return "DEBUG";
    case Level::Info:
      return "INFO";
    case Level::Warn:
      return "WARN";
    case Level::Error:
      return "ERROR";
  }
  return "INFO";
}

// A value bare when it is a plain word, else quoted.
std::string fieldValue(std::string_view value) {
  bool plain = !value.empty();
  for (char c : value) {
    if (c <= ' ' || c == '"' || c == '=' || c == '\\' || static_cast<unsigned char>(c) >= 0x7F) {
      plain = false;
    }
  }
  return plain ? std::string(value) : quote(value);
}

// "YYYY/MM/DD HH:MM:SS " for the current local time.
std::string timestampPrefix() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
#ifdef _WIN32
  localtime_s(&local, &now);
#else
  localtime_r(&now, &local);
#endif
  char buffer[32];
  std::strftime(buffer, sizeof buffer, "%Y/%m/%d %H:%M:%S ", &local);
  return buffer;
}

}  // namespace

void print(std::string_view message) {
  // The line feed that ends the line is the logger's; a caller may still end
  // the message with one of its own.
  if (message.ends_with('\n')) message.remove_suffix(1);
  std::string line = timestampPrefix();
  line += escapeControls(message);
  line += '\n';
  emit(line);
}

void Logger::log(Level level, std::string_view message, std::initializer_list<Field> fields) const {
  if (!enabled(level)) return;
  std::string time = timestampPrefix();
  time.pop_back();  // the prefix's trailing space
  std::string line = fmt::format("time={} level={} msg={}", fieldValue(time), levelName(level),
                                 fieldValue(message));
  for (const auto& [key, value] : fields) {
    line += fmt::format(" {}={}", key, fieldValue(value));
  }
  line += '\n';
  emit(line);
}

Logger& defaultLogger() {
  static Logger logger(Level::Info);
  return logger;
}

ScopedCapture::ScopedCapture(Sink sink) {
  std::lock_guard lock(sinkMu);
  previous_ = std::exchange(currentSink, std::move(sink));
}

ScopedCapture::~ScopedCapture() {
  std::lock_guard lock(sinkMu);
  currentSink = std::move(previous_);
}

}  // namespace talvane::log
